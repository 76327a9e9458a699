#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/media/CameraSource.h"
#include "platform/media/VideoWriter.h"

// The movie-file output: frames go through a bounded queue to a worker
// thread that encodes them and finishes the file; the main thread only hears
// finished() or failed(), queued. When encoding falls behind, new frames are
// dropped (and counted), never buffered without end.
//
// Add frameSink() to a camera to record it (CaptureSession does), or push
// frames directly. The file goes to the given path; the writer opens it with
// the first frame's size. A failed recording leaves no file behind.
//
// A recording's life is one State, changed on the main thread only:
//   Idle      --startRecording()-->                Recording
//   Recording --stopRecording()-->                 Finishing
//   Finishing --the worker's outcome delivered-->  Idle (finished() or failed())
//   Recording --a failure delivered-->             Idle (failed(); frames are
//                                                  refused from the failure on)
//   Finishing --startRecording()-->                Idle (the previous outcome
//                                                  delivered first) --> Recording
//   Recording, Finishing --finishNow()-->          Idle (no report)
// stateChanged() comes after each change, before the report it goes with.
// Going away finishes the file like finishNow(), without signals.
class MovieRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Recording, Finishing };
    Q_ENUM(State)

    using WriterFactory = std::function<std::unique_ptr<FrameWriter>()>;
    static constexpr int defaultQueueCapacity = 6;

    explicit MovieRecorder(QObject* parent = nullptr);
    // Finishes a recording still under way (without reporting it).
    ~MovieRecorder() override;

    // Tests replace the encoder; the default is a VideoWriter at frameRate().
    void setWriterFactory(WriterFactory factory);
    // Both take effect from the next recording.
    void setQueueCapacity(int frames);
    int queueCapacity() const { return m_queueCapacity; }
    void setFrameRate(int framesPerSecond);
    int frameRate() const { return m_frameRate; }

    // Removes any file at `path` (a failed removal is ignored) and starts
    // taking frames. False while a recording is under way. A previous
    // recording still finishing is completed (and reported) first.
    [[nodiscard]] bool startRecording(const QString& path);
    // Takes no more frames; the rest of the queue is written and the file
    // finished on the worker, then finished() or failed() arrives.
    void stopRecording();
    // For an ending that cannot wait for the event loop (the screen or the
    // app going away): takes no more frames and waits here until the file is
    // finished, a recording already stopped included. Its outcome is the
    // answer (with the reason in `error`) instead of finished() or failed().
    // True when nothing was left to finish.
    [[nodiscard]] bool finishNow(QString* error = nullptr);
    State state() const { return m_state; }
    // True in Recording only: from start until stop, finishNow() or a
    // delivered failure.
    bool isRecording() const { return m_state == State::Recording; }
    QString outputPath() const { return m_path; }

    // Any thread. False when the frame was not taken (not recording, or
    // dropped because the queue is full).
    [[nodiscard]] bool pushFrame(const CameraFrame& frame, qint64 timestampUs);
    // The same queue as a camera frame sink; one object for the recorder's life.
    std::shared_ptr<FrameSink> frameSink() const;

    // Of the current or last recording.
    qint64 droppedFrameCount() const;
    qint64 writtenFrameCount() const;
    int queuedFrameCount() const;

signals:
    void stateChanged(MovieRecorder::State state);
    void finished(const QString& path);
    void failed(const QString& path, const QString& error);

private:
    class FrameQueue;
    struct Outcome {
        quint64 generation = 0;
        bool success = false;
        QString path;
        QString error;
    };

    void runWorker(quint64 generation, QString path, std::unique_ptr<FrameWriter> writer);
    void deliverOutcome(quint64 generation);
    void joinWorker();
    void setState(State state);

    std::shared_ptr<FrameQueue> m_queue;
    WriterFactory m_writerFactory;
    int m_queueCapacity = defaultQueueCapacity;
    int m_frameRate = 30;
    State m_state = State::Idle;
    QString m_path;
    quint64 m_generation = 0;
    std::thread m_worker;

    std::mutex m_outcomeMutex;
    std::optional<Outcome> m_outcome;
};
