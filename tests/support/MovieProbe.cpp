/*
 * Opens a movie file with FFmpeg's libraries, records facts about its container, counts its audio
 * streams, and decodes its first video stream to the end, keeping the number of frames and the
 * last one as an image. Each FFmpeg object sits in a unique_ptr with its own deleter, so the early
 * returns free whatever was made. A failure sets `error` and returns what was gathered up to that
 * point; `opened` is set only once stream info is found.
 */
#include "support/MovieProbe.h"

#include <QFile>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {
// The library's free functions take the pointer's address, which these deleters supply.
struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

QImage toRgb(const AVFrame* frame)
{
    SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                        frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    // As the movie is tagged; untagged is read as BT.601, as players do.
    const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                                                                                       : SWS_CS_SMPTE170M);
    // JPEG range means full-range input; any other value is treated as limited range.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    // The output is full range, with brightness 0 and contrast and saturation at 1 << 16, which is
    // 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    // swscale may write a few pixels past the end of a row; spare rows keep
    // that inside the buffer.
    QImage image(frame->width, frame->height + 2, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    // The copy leaves out the two spare rows.
    return image.copy(0, 0, frame->width, frame->height);
}
} // namespace

MovieProbe probeMovie(const QString& path)
{
    MovieProbe probe;
    AVFormatContext* rawInput = nullptr;
    if (avformat_open_input(&rawInput, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        probe.error = QStringLiteral("cannot open");
        return probe;
    }
    std::unique_ptr<AVFormatContext, InputDeleter> input(rawInput);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        probe.error = QStringLiteral("no stream info");
        return probe;
    }
    probe.opened = true;
    probe.formatName = QString::fromUtf8(input->iformat->name);
    probe.streamCount = int(input->nb_streams);
    // The duration is in AV_TIME_BASE units, so 2500000 becomes 2.5 seconds; an unknown or zero
    // duration leaves 0.
    if (input->duration > 0)
        probe.durationSeconds = double(input->duration) / AV_TIME_BASE;
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        // Only the first video stream is taken, and later video streams are not counted anywhere.
        if (type == AVMEDIA_TYPE_VIDEO && videoIndex < 0)
            videoIndex = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            ++probe.audioStreams;
    }
    // A file with no video stream still counts as opened, with an empty error.
    if (videoIndex < 0)
        return probe;
    const AVStream* stream = input->streams[videoIndex];
    probe.codecName = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
    probe.width = stream->codecpar->width;
    probe.height = stream->codecpar->height;

    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!decoder || !codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        probe.error = QStringLiteral("no decoder");
        return probe;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // Takes every frame the decoder has ready; since each frame replaces `lastFrame`, only the
    // final one remains.
    auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            ++probe.decodedFrames;
            probe.lastFrame = toRgb(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets from other streams, and packets the decoder refuses, are skipped, but they are
        // still unreferenced.
        if (packet->stream_index == videoIndex && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet starts draining, so the frames the decoder held back come out in the last
    // drain.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return probe;
}
