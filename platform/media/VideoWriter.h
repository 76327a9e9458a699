#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

#include "platform/media/CameraSource.h"

// Turns frames into one movie file. The recorder drives one writer per
// recording on its worker thread; tests put a slow or failing one in its
// place. A writer that fails, or is destroyed before finish(), leaves no file.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // Creates the file for frames of `frameSize`.
    [[nodiscard]] virtual bool open(const QString& path, QSize frameSize, QString* error) = 0;
    // Timestamps are microseconds on any clock; the movie starts at the first.
    // A camera's YUV frame is taken as it is; an image is converted.
    [[nodiscard]] virtual bool writeFrame(const CameraFrame& frame, qint64 timestampUs, QString* error) = 0;
    // Completes and closes the file.
    [[nodiscard]] virtual bool finish(QString* error) = 0;
    // Closes and removes whatever was written.
    virtual void abort() = 0;
};

// H.264 (libx264, yuv420p BT.601, no audio) in an MP4 through FFmpeg's
// libraries, written in fragments of about a second that reach the disk as
// they close, so a file cut short still plays up to its last fragment. The
// file is readable by its owner only. Frames of another size than the opened
// one are scaled to it.
class VideoWriter final : public FrameWriter {
public:
    struct Options {
        int frameRate = 30; // rate control, fragment length, last frame's duration
        QString preset = QStringLiteral("veryfast");
        int crf = 23;
        int threads = 0; // 0: as many as the encoder likes
    };

    VideoWriter();
    explicit VideoWriter(Options options);
    ~VideoWriter() override;

    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    [[nodiscard]] bool open(const QString& path, QSize frameSize, QString* error) override;
    [[nodiscard]] bool writeFrame(const CameraFrame& frame, qint64 timestampUs, QString* error) override;
    [[nodiscard]] bool finish(QString* error) override;
    void abort() override;

    // yuv420p needs even sides: odd ones are rounded down.
    static QSize encodedSize(QSize frameSize);
    // Of the last file opened (also after finish()).
    QSize frameSize() const { return m_size; }
    qint64 framesWritten() const { return m_framesWritten; }

private:
    struct State;
    Options m_options;
    std::unique_ptr<State> m_state;
    QSize m_size;
    qint64 m_framesWritten = 0;
};
