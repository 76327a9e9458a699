/*
 * Encodes a sequence of QImages into an H.264 MP4 file through FFmpeg. open builds the muxer,
 * encoder, frame and packet into a State, creates the file and writes the header. writeFrame
 * converts each image to YUV 4:2:0 at the opened size, stamps it from the caller's microsecond
 * clock and encodes it. finish drains the encoder, writes the trailer and keeps the file. A
 * failure after the file exists, or destruction of an unfinished writer, goes through abort, which
 * drops the State and deletes the partial file. The calls must come in order: open, then any
 * number of writeFrame, then finish; writeFrame and finish fail while no file is open.
 */
#include "platform/VideoWriter.h"

#include <QFile>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {
// Closes the output only when the muxer did not flag AVFMT_NOFILE, that is, when an AVIO handle
// was opened for it, then frees the context together with its streams.
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const
    {
        if (!context)
            return;
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
// These wrappers take the pointer by value so they can hand its address to FFmpeg free functions
// that take a pointer-to-pointer.
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextDeleter>;

// Fine enough for any camera clock, and what MP4 players expect.
constexpr AVRational movieTimeBase{1, 90000};
// The unit of the caller's timestamps, used to rescale them into the codec's time base.
constexpr AVRational microseconds{1, 1000000};

// Turns an FFmpeg error code into readable text for the messages below.
QString describe(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return QString::fromUtf8(text);
}

// Lets every failure path set the optional message and return false in one statement.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The pixel layout FFmpeg can read straight from a QImage of this format.
AVPixelFormat pixelFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // A 32-bit 0xAARRGGBB pixel lies in little-endian memory as B, G, R, A, hence BGRA there
        // and ARGB on big-endian machines. Straight and premultiplied alpha map alike because YUV
        // 4:2:0 has no alpha plane.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return AV_PIX_FMT_RGBA;
    case QImage::Format_RGB888:
        return AV_PIX_FMT_RGB24;
    case QImage::Format_BGR888:
        return AV_PIX_FMT_BGR24;
    case QImage::Format_Grayscale8:
        return AV_PIX_FMT_GRAY8;
    default:
        // writeFrame answers NONE by converting the image to RGB32 first.
        return AV_PIX_FMT_NONE;
    }
}
} // namespace

// Members are destroyed in reverse order, so the packet, frame and encoder go before the format
// context that owns the stream.
struct VideoWriter::State {
    QString path;
    // Set once the file exists. abort deletes the file only when this flag is set.
    bool fileCreated = false;
    FormatContextPtr format;
    CodecContextPtr codec;
    AVStream* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    ScaleContextPtr scaler;
    // The scaler the colour matrix was last applied to; sws_getCachedContext may return a new
    // context, which then needs the matrix again.
    SwsContext* colourSetFor = nullptr;
    QSize size;
    // Caller timestamp of the first frame; presentation times count from it, so the movie starts
    // at zero.
    qint64 firstTimestampUs = 0;
    // Stays AV_NOPTS_VALUE until the first frame, which is how writeFrame recognises that frame.
    int64_t lastPts = AV_NOPTS_VALUE;

    // Sends one frame (or the end, with nullptr) and writes every packet the
    // encoder hands back.
    bool encode(AVFrame* input, QString* error)
    {
        int result = avcodec_send_frame(codec.get(), input);
        if (result < 0)
            return fail(error, QStringLiteral("Could not encode a frame: %1").arg(describe(result)));
        // One frame expressed in the stream's base; at 30 fps in a 1/90000 base this is 3000
        // ticks.
        const int64_t frameDuration = av_rescale_q(1, av_inv_q(codec->framerate), stream->time_base);
        while (true) {
            result = avcodec_receive_packet(codec.get(), packet.get());
            // EAGAIN means the encoder wants more input, and EOF means it is fully drained after
            // the nullptr flush; both end this call successfully.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(error, QStringLiteral("Could not encode a frame: %1").arg(describe(result)));
            // The stream's time base is rescaled to here rather than assumed equal to the codec's,
            // because avformat_write_header may have changed it from the value set in open.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The encoder does not know how long a frame lasts; without it the
            // last frame would add nothing to the movie's length.
            if (packet->duration <= 0)
                packet->duration = std::max<int64_t>(frameDuration, 1);
            result = av_interleaved_write_frame(format.get(), packet.get());
            // The same packet object is reused for every receive, so it is emptied after each
            // write.
            av_packet_unref(packet.get());
            if (result < 0)
                return fail(error, QStringLiteral("Could not write to %1: %2").arg(path, describe(result)));
        }
    }
};

VideoWriter::VideoWriter()
    : VideoWriter(Options{})
{
}

VideoWriter::VideoWriter(Options options)
    : m_options(std::move(options))
{
}

VideoWriter::~VideoWriter()
{
    // Destroying an unfinished writer deletes its partial file; after finish no State remains, so
    // nothing happens.
    abort();
}

QSize VideoWriter::encodedSize(QSize frameSize)
{
    // Clears the lowest bit of each side, because 4:2:0 chroma halves both dimensions: 641x481
    // becomes 640x480.
    return QSize(frameSize.width() & ~1, frameSize.height() & ~1);
}

bool VideoWriter::open(const QString& path, QSize frameSize, QString* error)
{
    // The encoder's statistics would otherwise end every recording with a
    // screenful of console lines; failures are still written.
    static std::once_flag quietLibraries;
    // The log level is process-wide, so it is set once for all writers.
    std::call_once(quietLibraries, [] { av_log_set_level(AV_LOG_ERROR); });

    // Any unfinished earlier recording is discarded, file included, before a new one starts.
    abort();
    const QSize size = encodedSize(frameSize);
    // A 1x100 frame becomes 0x100 and is refused.
    if (size.width() < 2 || size.height() < 2)
        return fail(error, QStringLiteral("Cannot record frames of %1x%2").arg(frameSize.width()).arg(frameSize.height()));

    m_size = size;
    m_framesWritten = 0;
    // The State is built locally and moved into m_state only once the file exists, so early
    // failures just destroy the local and leave no file behind.
    auto state = std::make_unique<State>();
    state->path = path;
    state->size = size;
    const QByteArray pathBytes = QFile::encodeName(path);

    AVFormatContext* rawFormat = nullptr;
    // The container is mp4 whatever the path's extension.
    int result = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", pathBytes.constData());
    state->format.reset(rawFormat);
    if (result < 0 || !rawFormat)
        return fail(error, QStringLiteral("Could not prepare a movie file: %1").arg(describe(result)));

    // Prefers libx264 by name and falls back to any registered H.264 encoder.
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder)
        return fail(error, QStringLiteral("No H.264 encoder is available"));

    state->stream = avformat_new_stream(state->format.get(), nullptr);
    state->codec.reset(avcodec_alloc_context3(encoder));
    if (!state->stream || !state->codec)
        return fail(error, QStringLiteral("Out of memory"));

    // The rate is clamped to at least 1 to avoid a zero rate; the keyframe interval is two
    // seconds, so at 30 fps a keyframe comes every 60 frames.
    const int frameRate = std::max(m_options.frameRate, 1);
    AVCodecContext* codec = state->codec.get();
    codec->width = size.width();
    codec->height = size.height();
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = movieTimeBase;
    codec->framerate = AVRational{frameRate, 1};
    codec->gop_size = frameRate * 2;
    // A negative thread option is clamped to 0, which lets the codec choose.
    codec->thread_count = std::max(m_options.threads, 0);
    codec->color_range = AVCOL_RANGE_MPEG;
    // BT.601 (SMPTE 170M): the one matrix every player converts alike; Qt
    // Multimedia's own software conversion shows BT.709 colours wrongly.
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    // MP4 stores the codec headers once in the container, so the encoder must put them in
    // extradata instead of the stream.
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* rawOptions = nullptr;
    if (!m_options.preset.isEmpty())
        av_dict_set(&rawOptions, "preset", m_options.preset.toUtf8().constData(), 0);
    // crf is always passed, and preset only when it is set; any entries the encoder did not
    // consume stay in rawOptions and are freed by the wrapper below.
    av_dict_set(&rawOptions, "crf", QByteArray::number(m_options.crf).constData(), 0);
    result = avcodec_open2(codec, encoder, &rawOptions);
    std::unique_ptr<AVDictionary, DictionaryDeleter> leftoverOptions(rawOptions);
    if (result < 0)
        return fail(error, QStringLiteral("Could not start the H.264 encoder: %1").arg(describe(result)));

    result = avcodec_parameters_from_context(state->stream->codecpar, codec);
    if (result < 0)
        return fail(error, QStringLiteral("Could not prepare a movie file: %1").arg(describe(result)));
    // This only requests a base; the muxer may adjust it when writing the header, which encode
    // handles by rescaling.
    state->stream->time_base = codec->time_base;
    state->stream->avg_frame_rate = codec->framerate;

    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->frame || !state->packet)
        return fail(error, QStringLiteral("Out of memory"));
    state->frame->format = codec->pix_fmt;
    state->frame->width = codec->width;
    state->frame->height = codec->height;
    // The picture buffer is allocated once at the encoded size and refilled for every image.
    result = av_frame_get_buffer(state->frame.get(), 0);
    if (result < 0)
        return fail(error, QStringLiteral("Out of memory"));

    // From here the file exists on disk, so every later failure must delete it through abort.
    result = avio_open(&state->format->pb, pathBytes.constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        return fail(error, QStringLiteral("Could not open %1: %2").arg(path, describe(result)));
    state->fileCreated = true;
    m_state = std::move(state);

    // m_state is already set, so the abort below removes the just-created file.
    result = avformat_write_header(m_state->format.get(), nullptr);
    if (result < 0) {
        abort();
        return fail(error, QStringLiteral("Could not write to %1: %2").arg(path, describe(result)));
    }
    return true;
}

bool VideoWriter::writeFrame(const QImage& frame, qint64 timestampUs, QString* error)
{
    if (!m_state)
        return fail(error, QStringLiteral("The movie file is not open"));
    if (frame.isNull())
        return fail(error, QStringLiteral("Empty frame"));
    State& state = *m_state;

    QImage source = frame;
    AVPixelFormat sourceFormat = pixelFormatOf(source.format());
    if (sourceFormat == AV_PIX_FMT_NONE) {
        source = frame.convertToFormat(QImage::Format_RGB32);
        sourceFormat = pixelFormatOf(source.format());
    }

    // release hands the old context to sws_getCachedContext, which reuses it when the parameters
    // match and otherwise frees it and returns a new one. Because the scaler maps any source size
    // to the fixed encoded size, a frame of a different size is stretched rather than refused.
    state.scaler.reset(sws_getCachedContext(state.scaler.release(), source.width(), source.height(), sourceFormat,
        state.size.width(), state.size.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!state.scaler) {
        abort();
        return fail(error, QStringLiteral("Cannot convert frames of this kind"));
    }
    if (state.colourSetFor != state.scaler.get()) {
        // Tagged BT.601 limited range, so convert with the same matrix.
        const int* coefficients = sws_getCoefficients(SWS_CS_SMPTE170M);
        // Source range 1 is full-range RGB and destination range 0 is limited-range YUV;
        // brightness 0 and contrast and saturation 1 << 16, which is 1.0 in 16.16 fixed point,
        // leave the picture unadjusted.
        sws_setColorspaceDetails(state.scaler.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        state.colourSetFor = state.scaler.get();
    }

    // The encoder may still hold references to the previous picture's buffers; this gives the
    // frame its own copy first so that picture is not overwritten.
    int result = av_frame_make_writable(state.frame.get());
    if (result < 0) {
        abort();
        return fail(error, QStringLiteral("Out of memory"));
    }
    // The packed formats chosen above have a single plane.
    const uint8_t* sourcePlanes[4] = {source.constBits(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(source.bytesPerLine()), 0, 0, 0};
    sws_scale(state.scaler.get(), sourcePlanes, sourceStrides, 0, source.height(), state.frame->data, state.frame->linesize);

    if (state.lastPts == AV_NOPTS_VALUE)
        state.firstTimestampUs = timestampUs;
    // If the first frame arrives at 5000000 µs it gets pts 0; a frame at 5033333 µs gives 33333
    // µs, which in 1/90000 rounds to 3000.
    int64_t pts = av_rescale_q(timestampUs - state.firstTimestampUs, microseconds, state.codec->time_base);
    // A clock that repeats or steps back must not make the muxer refuse the
    // frame: it goes one tick after the previous one.
    if (state.lastPts != AV_NOPTS_VALUE && pts <= state.lastPts)
        pts = state.lastPts + 1;
    state.lastPts = pts;
    state.frame->pts = pts;

    if (!state.encode(state.frame.get(), error)) {
        abort();
        return false;
    }
    // Counts frames accepted by the encoder, which may still be holding their packets.
    ++m_framesWritten;
    return true;
}

bool VideoWriter::finish(QString* error)
{
    if (!m_state)
        return fail(error, QStringLiteral("The movie file is not open"));
    State& state = *m_state;
    // The nullptr flush makes the encoder emit the frames it held back.
    if (!state.encode(nullptr, error)) {
        abort();
        return false;
    }
    int result = av_write_trailer(state.format.get());
    if (result < 0) {
        abort();
        return fail(error, QStringLiteral("Could not finish %1: %2").arg(state.path, describe(result)));
    }
    // Closing here reports write errors that the deleter would silently lose.
    result = avio_closep(&state.format->pb);
    if (result < 0) {
        abort();
        return fail(error, QStringLiteral("Could not finish %1: %2").arg(state.path, describe(result)));
    }
    // Finished: release everything but keep the file.
    m_state->fileCreated = false;
    m_state.reset();
    return true;
}

void VideoWriter::abort()
{
    if (!m_state)
        return;
    // The flag and path are read before the reset destroys State; the file is removed only after
    // the reset has closed it.
    const bool remove = m_state->fileCreated;
    const QString path = m_state->path;
    m_state.reset();
    if (remove)
        QFile::remove(path);
}
