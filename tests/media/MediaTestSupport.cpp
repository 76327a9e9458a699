/*
 * Helpers for the media tests: a wait that polls a condition while the Qt event loop runs, a probe
 * that opens a finished movie with FFmpeg and decodes its first stream, a listener that counts a
 * recorder's finished and failed reports, and a frame writer that wraps a real one and can stall
 * or fail on command. probeMovie passes each decoded frame through toRgb, so lastFrame ends up as
 * the last decoded frame as an image. InstrumentedWriter reads its shared Controls on every
 * writeFrame, so a test can change them while a recording runs.
 */
#include "MediaTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Checks once before building a loop, so a condition that already holds returns at once. Otherwise
// it polls every 2 ms inside a local event loop, so that queued signals, such as a recorder's
// reports, are still delivered.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Quits on success or once the timeout has passed. The result asks done() again, so a
        // timeout that lands together with success still returns true.
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

namespace {
// Deleters that let unique_ptr free each FFmpeg object with its matching call on every early
// return in probeMovie.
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
    const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_SMPTE170M);
    // Full-range (JPEG) frames use luma 0–255 and the others are read as limited range; the output
    // is always full range, the 1 passed for the destination.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    // Brightness 0, with contrast and saturation at 1<<16, which is 1.0 in swscale's 16.16 fixed
    // point, so the colours are left unchanged.
    sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    // swscale may write a few pixels past the end of a row; spare rows keep
    // that inside the buffer.
    QImage image(frame->width, frame->height + 2, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    // Drops the two spare rows and returns a copy of exactly width × height pixels.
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
    // Owned only after a successful open, because avformat_open_input frees the context itself
    // when it fails.
    std::unique_ptr<AVFormatContext, InputDeleter> input(rawInput);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        probe.error = QStringLiteral("no stream info");
        return probe;
    }
    // Set once stream info is read; a later failure sets error but leaves opened true.
    probe.opened = true;
    probe.streamCount = int(input->nb_streams);
    // The duration is in AV_TIME_BASE units, microseconds: 2500000 becomes 2.5 seconds. An unknown
    // duration leaves the field untouched.
    if (input->duration > 0)
        probe.durationSeconds = double(input->duration) / AV_TIME_BASE;
    if (input->nb_streams < 1)
        return probe;
    // Only the first stream is examined and decoded; packets of every other stream are skipped
    // below.
    const AVStream* stream = input->streams[0];
    probe.codecName = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
    probe.width = stream->codecpar->width;
    probe.height = stream->codecpar->height;

    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    // Allocated before the decoder is checked. The combined test below reports any failure here as
    // "no decoder".
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!decoder || !codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        probe.error = QStringLiteral("no decoder");
        return probe;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // Pulls every frame the decoder has ready. One packet can yield no frame or several, so it
    // loops until receive stops returning 0.
    auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            ++probe.decodedFrames;
            probe.lastFrame = toRgb(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == 0 && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining, which releases the frames it held back, so
    // decodedFrames counts every frame in the file.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return probe;
}

// The recorder is the context object, so both lambdas run in its thread. allOnMainThread turns
// false as soon as any report arrives on a thread other than the application's.
RecorderReports::RecorderReports(MovieRecorder& recorder)
{
    QObject::connect(&recorder, &MovieRecorder::finished, &recorder, [this](const QString& finishedPath) {
        ++finishedCount;
        path = finishedPath;
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&recorder, &MovieRecorder::failed, &recorder, [this](const QString& failedPath, const QString& reason) {
        ++failedCount;
        path = failedPath;
        error = reason;
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
    });
}

InstrumentedWriter::InstrumentedWriter(std::shared_ptr<Controls> controls)
    : m_controls(std::move(controls))
{
}

bool InstrumentedWriter::open(const QString& path, QSize frameSize, QString* error)
{
    m_path = path;
    return m_writer.open(path, frameSize, error);
}

bool InstrumentedWriter::writeFrame(const QImage& frame, qint64 timestampUs, QString* error)
{
    // On the first frame, when asked, it tells the test and blocks until the test releases it, so
    // the test can act while a recording is in progress.
    if (m_frames == 0 && m_controls->holdFirstFrame) {
        m_controls->firstFrameEntered.release();
        m_controls->release.acquire();
    }
    // A negative failAfterFrames never fails. With 2, frames 0 and 1 are written and every later
    // call fails, first noting whether the file already existed.
    if (m_controls->failAfterFrames >= 0 && m_frames >= m_controls->failAfterFrames) {
        m_controls->fileExistedAtFailure = QFile::exists(m_path);
        if (error)
            *error = QStringLiteral("disk full");
        return false;
    }
    // Counted before the real write, so a frame that the wrapped writer rejects still counts.
    ++m_frames;
    return m_writer.writeFrame(frame, timestampUs, error);
}

bool InstrumentedWriter::finish(QString* error)
{
    return m_writer.finish(error);
}

void InstrumentedWriter::abort()
{
    m_writer.abort();
}

// The largest difference of any one channel, with alpha ignored: (10,200,30) against (15,190,30)
// gives 10.
int colourDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
