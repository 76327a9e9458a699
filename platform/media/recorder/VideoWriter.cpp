#include "platform/media/VideoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {
// The movie is the user's own: nobody else on the machine may read it,
// whatever the process's file-creation mask.
constexpr mode_t movieFileMode = S_IRUSR | S_IWUSR;
constexpr int outputBufferSize = 64 * 1024;

// The movie goes out in self-contained fragments that start at a key frame,
// one a second: a file cut short by a kill or a power loss still plays up to
// its last whole fragment, and the index-free header means nothing has to be
// patched at the end.
constexpr const char* fragmentFlags = "+frag_keyframe+empty_moov+default_base_moof";
constexpr int keyFrameSecondsApart = 1;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using OutputBytes = const uint8_t*;
#else
using OutputBytes = uint8_t*;
#endif

struct FormatContextDeleter {
    // The file is the writer's own (custom output), so only the context goes.
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct OutputContextDeleter {
    void operator()(AVIOContext* output) const
    {
        if (!output)
            return;
        av_freep(&output->buffer);
        avio_context_free(&output);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVIOContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Fine enough for any camera clock, and what MP4 players expect.
constexpr AVRational movieTimeBase{1, 90000};
constexpr AVRational microseconds{1, 1000000};

QString describe(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return QString::fromUtf8(text);
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString describeErrno(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// The file under the movie: a descriptor the writer opened itself, so it
// chooses the file's mode and can push finished fragments to the disk.
struct MovieFile {
    int descriptor = -1;
    // The first failure; FFmpeg only hears that a write failed.
    int error = 0;

    ~MovieFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    static int write(void* opaque, OutputBytes bytes, int size)
    {
        auto* file = static_cast<MovieFile*>(opaque);
        int written = 0;
        while (written < size) {
            const ssize_t result = ::write(file->descriptor, bytes + written, size_t(size - written));
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                file->error = errno;
                return AVERROR(errno);
            }
            written += int(result);
        }
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* file = static_cast<MovieFile*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat status {};
            if (::fstat(file->descriptor, &status) < 0)
                return AVERROR(errno);
            return status.st_size;
        }
        const off_t position = ::lseek(file->descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : int64_t(position);
    }

    // What has been written so far reaches the disk.
    bool sync()
    {
        if (::fdatasync(descriptor) == 0)
            return true;
        error = errno;
        return false;
    }
};

// The new file's name reaches the disk with it.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

struct VideoWriter::State {
    QString path;
    bool fileCreated = false;
    // Declared before the format context, which writes through them.
    MovieFile file;
    OutputContextPtr output;
    FormatContextPtr format;
    CodecContextPtr codec;
    AVStream* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    QSize size;
    qint64 firstTimestampUs = 0;
    int64_t lastPts = AV_NOPTS_VALUE;

    // Sends one frame (or the end, with nullptr) and writes every packet the
    // encoder hands back.
    bool encode(AVFrame* input, QString* error)
    {
        int result = avcodec_send_frame(codec.get(), input);
        if (result < 0)
            return fail(error, QStringLiteral("Could not encode a frame: %1").arg(describe(result)));
        const int64_t frameDuration = av_rescale_q(1, av_inv_q(codec->framerate), stream->time_base);
        while (true) {
            result = avcodec_receive_packet(codec.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(error, QStringLiteral("Could not encode a frame: %1").arg(describe(result)));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The encoder does not know how long a frame lasts; without it the
            // last frame would add nothing to the movie's length.
            if (packet->duration <= 0)
                packet->duration = std::max<int64_t>(frameDuration, 1);
            // A key frame closes the fragment before it; that one goes to
            // the disk now, so a kill or a power cut loses at most the
            // fragment under way.
            const bool closesFragment = (packet->flags & AV_PKT_FLAG_KEY) && packetsWritten > 0;
            result = av_interleaved_write_frame(format.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0)
                return failWriting(error, result);
            ++packetsWritten;
            if (closesFragment && (result = flushToDisk()) < 0)
                return failWriting(error, result);
        }
    }

    // 0, or the FFmpeg error code of what failed.
    int flushToDisk()
    {
        avio_flush(output.get());
        if (output->error < 0)
            return output->error;
        return file.sync() ? 0 : AVERROR(file.error);
    }

    bool failWriting(QString* error, int result)
    {
        const QString reason = file.error ? describeErrno(file.error) : describe(result);
        return fail(error, QStringLiteral("Could not write to %1: %2").arg(path, reason));
    }

    int64_t packetsWritten = 0;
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
    abort();
}

QSize VideoWriter::encodedSize(QSize frameSize)
{
    return QSize(frameSize.width() & ~1, frameSize.height() & ~1);
}

bool VideoWriter::open(const QString& path, QSize frameSize, QString* error)
{
    // The encoder's statistics would otherwise end every recording with a
    // screenful of console lines; failures are still written.
    static std::once_flag quietLibraries;
    std::call_once(quietLibraries, [] { av_log_set_level(AV_LOG_ERROR); });

    abort();
    const QSize size = encodedSize(frameSize);
    if (size.width() < 2 || size.height() < 2)
        return fail(error,
                    QStringLiteral("Cannot record frames of %1x%2").arg(frameSize.width()).arg(frameSize.height()));

    m_size = size;
    m_framesWritten = 0;
    auto state = std::make_unique<State>();
    state->path = path;
    state->size = size;
    const QByteArray pathBytes = QFile::encodeName(path);

    AVFormatContext* rawFormat = nullptr;
    int result = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", pathBytes.constData());
    state->format.reset(rawFormat);
    if (result < 0 || !rawFormat)
        return fail(error, QStringLiteral("Could not prepare a movie file: %1").arg(describe(result)));

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder)
        return fail(error, QStringLiteral("No H.264 encoder is available"));

    state->stream = avformat_new_stream(state->format.get(), nullptr);
    state->codec.reset(avcodec_alloc_context3(encoder));
    if (!state->stream || !state->codec)
        return fail(error, QStringLiteral("Out of memory"));

    const int frameRate = std::max(m_options.frameRate, 1);
    AVCodecContext* codec = state->codec.get();
    codec->width = size.width();
    codec->height = size.height();
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = movieTimeBase;
    codec->framerate = AVRational{frameRate, 1};
    codec->gop_size = frameRate * keyFrameSecondsApart;
    codec->thread_count = std::max(m_options.threads, 0);
    codec->color_range = AVCOL_RANGE_MPEG;
    // BT.601 (SMPTE 170M): the one matrix every player converts alike; Qt
    // Multimedia's own software conversion shows BT.709 colours wrongly.
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* rawOptions = nullptr;
    if (!m_options.preset.isEmpty())
        av_dict_set(&rawOptions, "preset", m_options.preset.toUtf8().constData(), 0);
    av_dict_set(&rawOptions, "crf", QByteArray::number(m_options.crf).constData(), 0);
    result = avcodec_open2(codec, encoder, &rawOptions);
    std::unique_ptr<AVDictionary, DictionaryDeleter> leftoverOptions(rawOptions);
    if (result < 0)
        return fail(error, QStringLiteral("Could not start the H.264 encoder: %1").arg(describe(result)));

    result = avcodec_parameters_from_context(state->stream->codecpar, codec);
    if (result < 0)
        return fail(error, QStringLiteral("Could not prepare a movie file: %1").arg(describe(result)));
    state->stream->time_base = codec->time_base;
    state->stream->avg_frame_rate = codec->framerate;

    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->frame || !state->packet)
        return fail(error, QStringLiteral("Out of memory"));
    state->frame->format = codec->pix_fmt;
    state->frame->width = codec->width;
    state->frame->height = codec->height;
    result = av_frame_get_buffer(state->frame.get(), 0);
    if (result < 0)
        return fail(error, QStringLiteral("Out of memory"));

    state->file.descriptor = ::open(pathBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, movieFileMode);
    if (state->file.descriptor < 0)
        return fail(error, QStringLiteral("Could not open %1: %2").arg(path, describeErrno(errno)));
    state->fileCreated = true;
    // A file that was already there keeps its old mode through O_TRUNC.
    if (::fchmod(state->file.descriptor, movieFileMode) < 0) {
        const int reason = errno;
        m_state = std::move(state);
        abort();
        return fail(error, QStringLiteral("Could not open %1: %2").arg(path, describeErrno(reason)));
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(outputBufferSize));
    state->output.reset(buffer ? avio_alloc_context(buffer, outputBufferSize, 1, &state->file, nullptr,
                                                    &MovieFile::write, &MovieFile::seek)
                               : nullptr);
    if (!state->output) {
        av_free(buffer);
        m_state = std::move(state);
        abort();
        return fail(error, QStringLiteral("Out of memory"));
    }
    state->format->pb = state->output.get();
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_state = std::move(state);

    AVDictionary* rawMuxerOptions = nullptr;
    av_dict_set(&rawMuxerOptions, "movflags", fragmentFlags, 0);
    result = avformat_write_header(m_state->format.get(), &rawMuxerOptions);
    std::unique_ptr<AVDictionary, DictionaryDeleter> leftoverMuxerOptions(rawMuxerOptions);
    if (result >= 0)
        result = m_state->flushToDisk();
    if (result < 0) {
        QString reason;
        m_state->failWriting(&reason, result);
        abort();
        return fail(error, reason);
    }
    syncFolderOf(path);
    return true;
}

bool VideoWriter::writeFrame(const CameraFrame& frame, qint64 timestampUs, QString* error)
{
    if (!m_state)
        return fail(error, QStringLiteral("The movie file is not open"));
    if (frame.isNull())
        return fail(error, QStringLiteral("Empty frame"));
    State& state = *m_state;

    int result = av_frame_make_writable(state.frame.get());
    if (result < 0) {
        abort();
        return fail(error, QStringLiteral("Out of memory"));
    }
    // A camera's BT.601 planes are copied as they are; images are converted
    // with libyuv (several times faster than swscale), to the movie's
    // BT.601 limited range either way.
    uchar* const planes[3] = {state.frame->data[0], state.frame->data[1], state.frame->data[2]};
    const int strides[3] = {state.frame->linesize[0], state.frame->linesize[1], state.frame->linesize[2]};
    if (!frame.writeI420(state.size, planes, strides)) {
        abort();
        return fail(error, QStringLiteral("Cannot convert frames of this kind"));
    }

    if (state.lastPts == AV_NOPTS_VALUE)
        state.firstTimestampUs = timestampUs;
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
    ++m_framesWritten;
    return true;
}

bool VideoWriter::finish(QString* error)
{
    if (!m_state)
        return fail(error, QStringLiteral("The movie file is not open"));
    State& state = *m_state;
    if (!state.encode(nullptr, error)) {
        abort();
        return false;
    }
    int result = av_write_trailer(state.format.get());
    if (result >= 0)
        result = state.flushToDisk();
    if (result >= 0 && ::close(std::exchange(state.file.descriptor, -1)) < 0)
        result = AVERROR(errno);
    if (result < 0) {
        const QString reason = state.file.error ? describeErrno(state.file.error) : describe(result);
        abort();
        return fail(error, QStringLiteral("Could not finish %1: %2").arg(state.path, reason));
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
    const bool remove = m_state->fileCreated;
    const QString path = m_state->path;
    m_state.reset();
    if (remove)
        QFile::remove(path);
}
