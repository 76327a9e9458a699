#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

#include "platform/media/MovieRecorder.h"
#include "platform/media/VideoWriter.h"
#include "support/MovieProbe.h"
#include "support/Wait.h"

// Every report of one recorder, with the thread it came on.
struct RecorderReports {
    explicit RecorderReports(MovieRecorder& recorder);
    int finishedCount = 0;
    int failedCount = 0;
    QString path;
    QString error;
    bool allOnMainThread = true;
    int total() const { return finishedCount + failedCount; }
};

// Hands everything to a real VideoWriter, optionally holding the first frame
// until released, or failing after a given number of frames.
class InstrumentedWriter final : public FrameWriter {
public:
    struct Controls {
        bool holdFirstFrame = false;
        int failAfterFrames = -1;
        QSemaphore firstFrameEntered;
        QSemaphore release;
        bool fileExistedAtFailure = false;
    };

    explicit InstrumentedWriter(std::shared_ptr<Controls> controls);
    // Makes the recorder write through instrumented writers with a queue of
    // `queueCapacity` frames; the controls steer every one of them.
    static std::shared_ptr<Controls> installIn(MovieRecorder& recorder, int queueCapacity);
    bool open(const QString& path, QSize frameSize, QString* error) override;
    bool writeFrame(const CameraFrame& frame, qint64 timestampUs, QString* error) override;
    bool finish(QString* error) override;
    void abort() override;

private:
    std::shared_ptr<Controls> m_controls;
    VideoWriter m_writer;
    QString m_path;
    int m_frames = 0;
};

// Distance between two colours, the largest of the channel differences.
int colourDistance(QColor a, QColor b);
