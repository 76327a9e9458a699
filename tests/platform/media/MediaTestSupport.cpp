/*
 * Test helpers for recording. RecorderReports counts a MovieRecorder's finished and failed signals
 * and notes whether each arrived on the application's thread. InstrumentedWriter passes each call
 * to a real VideoWriter, steered by Controls shared with the test: it can hold the first frame on
 * semaphores or fail after a set number of frames.
 */
#include "MediaTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>

RecorderReports::RecorderReports(MovieRecorder& recorder)
{
    // The recorder is the connection's context, so the handlers live as long as the recorder does;
    // allOnMainThread stays false once any report comes on another thread.
    QObject::connect(&recorder, &MovieRecorder::finished, &recorder, [this](const QString& finishedPath) {
        ++finishedCount;
        path = finishedPath;
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&recorder, &MovieRecorder::failed, &recorder,
                     [this](const QString& failedPath, const QString& reason) {
                         ++failedCount;
                         path = failedPath;
                         error = reason;
                         allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
                     });
}

std::shared_ptr<InstrumentedWriter::Controls> InstrumentedWriter::installIn(MovieRecorder& recorder, int queueCapacity)
{
    auto controls = std::make_shared<Controls>();
    recorder.setQueueCapacity(queueCapacity);
    // Every writer the factory makes shares these same controls.
    recorder.setWriterFactory([controls] { return std::make_unique<InstrumentedWriter>(controls); });
    return controls;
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

bool InstrumentedWriter::writeFrame(const CameraFrame& frame, qint64 timestampUs, QString* error)
{
    // Only the first frame is held: the writer signals firstFrameEntered, then blocks until the
    // test releases.
    if (m_frames == 0 && m_controls->holdFirstFrame) {
        m_controls->firstFrameEntered.release();
        m_controls->release.acquire();
    }
    // A value of -1 never fails; with 2, two frames are written and the third fails before
    // reaching the real writer.
    if (m_controls->failAfterFrames >= 0 && m_frames >= m_controls->failAfterFrames) {
        m_controls->fileExistedAtFailure = QFile::exists(m_path);
        if (error)
            *error = QStringLiteral("disk full");
        return false;
    }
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

int colourDistance(QColor a, QColor b)
{
    // For example, (10,200,30) against (20,190,90) gives max(10,10,60) = 60.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
