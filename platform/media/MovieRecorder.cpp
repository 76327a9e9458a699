/*
 * Frames from any thread go through a mutex-guarded bounded deque to one worker thread. The worker
 * opens the writer with the first frame, writes each frame, then finishes the file or aborts it.
 * It stores an Outcome tagged with a generation number and queues deliverOutcome to the main
 * thread. Because of the generation, startRecording() or finishNow() can take an outcome first,
 * and the queued delivery then finds nothing, so no recording is reported twice. The one
 * FrameQueue lives as long as the recorder, and open() resets it for each recording.
 */
#include "platform/media/MovieRecorder.h"

#include <QFile>
#include <atomic>
#include <condition_variable>
#include <deque>

#include "platform/media/RecorderModule.h"

// frameSink() hands out this same shared object, so a camera pushing into it goes through push()
// like pushFrame() does.
class MovieRecorder::FrameQueue final : public FrameSink {
public:
    struct Item {
        CameraFrame frame;
        qint64 timestampUs = 0;
    };

    void pushFrame(const CameraFrame& frame, qint64 timestampUs) override { push(frame, timestampUs); }

    bool push(const CameraFrame& frame, qint64 timestampUs)
    {
        if (frame.isNull())
            return false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_accepting)
                return false;
            // A full queue refuses the new frame and keeps the older ones: with capacity 6 and 6
            // waiting, the seventh push returns false and dropped becomes 1.
            if (int(m_items.size()) >= m_capacity) {
                ++m_dropped;
                return false;
            }
            m_items.push_back(Item{frame, timestampUs});
        }
        m_ready.notify_one();
        return true;
    }

    // Waits for the next frame; false once closed and empty.
    bool pop(Item& item)
    {
        std::unique_lock lock(m_mutex);
        // Wakes on a frame or on close; after close the items left still come out one by one
        // before false is returned.
        m_ready.wait(lock, [this] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

    void open(int capacity)
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
        // The counters are reset here, so the dropped and written counts describe the current or
        // last recording.
        m_capacity = std::max(capacity, 1);
        m_accepting = true;
        m_closed = false;
        m_dropped = 0;
        m_written = 0;
    }

    // No more frames; what is queued still gets written.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_accepting = false;
            m_closed = true;
        }
        m_ready.notify_all();
    }

    // After a failure: nothing more is taken and the queue is emptied.
    void abandon()
    {
        {
            std::lock_guard lock(m_mutex);
            m_accepting = false;
            m_closed = true;
            m_items.clear();
        }
        m_ready.notify_all();
    }

    void countWritten() { ++m_written; }
    qint64 dropped() const { return m_dropped.load(); }
    qint64 written() const { return m_written.load(); }
    int size() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_items.size());
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_items;
    int m_capacity = MovieRecorder::defaultQueueCapacity;
    bool m_accepting = false;
    // Starts closed and not accepting, so frames pushed before the first startRecording() are
    // refused.
    bool m_closed = true;
    std::atomic<qint64> m_dropped{0};
    std::atomic<qint64> m_written{0};
};

MovieRecorder::MovieRecorder(QObject* parent)
    : QObject(parent)
    , m_queue(std::make_shared<FrameQueue>())
{
}

MovieRecorder::~MovieRecorder()
{
    // Closing first lets a worker blocked in pop() return; without it the join below would wait
    // for good.
    m_queue->close();
    joinWorker();
    // Nobody hears this any more: no signal from a half-destroyed object.
    m_state = State::Idle;
}

void MovieRecorder::setWriterFactory(WriterFactory factory)
{
    m_writerFactory = std::move(factory);
}

void MovieRecorder::setQueueCapacity(int frames)
{
    m_queueCapacity = std::max(frames, 1);
}

void MovieRecorder::setFrameRate(int framesPerSecond)
{
    m_frameRate = std::max(framesPerSecond, 1);
}

bool MovieRecorder::startRecording(const QString& path)
{
    if (m_state == State::Recording || path.isEmpty())
        return false;
    if (m_worker.joinable()) {
        // The previous file is still being finished: complete it and tell
        // about it now, so its report cannot arrive after this start.
        joinWorker();
        deliverOutcome(m_generation);
    }

    QFile::remove(path);
    m_path = path;
    // Each recording gets a new generation, so an earlier worker's late report never moves the
    // current recording to Idle.
    const quint64 generation = ++m_generation;
    m_queue->open(m_queueCapacity);

    std::unique_ptr<FrameWriter> writer;
    if (m_writerFactory) {
        writer = m_writerFactory();
    } else {
        VideoWriter::Options options;
        options.frameRate = m_frameRate;
        writer = makeVideoWriter(options);
    }
    // The path is captured by value and the writer is moved in, so the worker never reads m_path
    // or the factory again.
    m_worker = std::thread([this, generation, path, writer = std::move(writer)]() mutable {
        runWorker(generation, path, std::move(writer));
    });
    setState(State::Recording);
    return true;
}

void MovieRecorder::stopRecording()
{
    if (m_state != State::Recording)
        return;
    // Only closes the queue; the state becomes Idle when deliverOutcome() hands over the worker's
    // report.
    m_queue->close();
    setState(State::Finishing);
}

bool MovieRecorder::finishNow(QString* error)
{
    // Callable in any state: close then join guarantees the worker has stored its outcome before
    // it is taken below.
    m_queue->close();
    joinWorker();
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(m_outcomeMutex);
        outcome = std::move(m_outcome);
        m_outcome.reset();
    }
    // Idle once the file is really finished, so whoever hears it finds it so.
    setState(State::Idle);
    // The report the worker queued finds nothing left to deliver.
    if (!outcome || outcome->success)
        return true;
    if (error)
        *error = outcome->error;
    return false;
}

bool MovieRecorder::pushFrame(const CameraFrame& frame, qint64 timestampUs)
{
    return m_queue->push(frame, timestampUs);
}

std::shared_ptr<FrameSink> MovieRecorder::frameSink() const
{
    return m_queue;
}

qint64 MovieRecorder::droppedFrameCount() const
{
    return m_queue->dropped();
}

qint64 MovieRecorder::writtenFrameCount() const
{
    return m_queue->written();
}

int MovieRecorder::queuedFrameCount() const
{
    return m_queue->size();
}

void MovieRecorder::runWorker(quint64 generation, QString path, std::unique_ptr<FrameWriter> writer)
{
    QString error;
    // The writer is opened lazily with the first frame's size, and a recording that ends with no
    // frames counts as a failure.
    bool ok = writer != nullptr;
    if (!ok)
        error = QStringLiteral("No movie writer");
    bool opened = false;
    FrameQueue::Item item;
    // Ends at the first failed open or write, or once pop() reports the queue closed and empty.
    while (ok && m_queue->pop(item)) {
        if (!opened) {
            ok = writer->open(path, item.frame.size(), &error);
            opened = ok;
            if (!ok)
                break;
        }
        ok = writer->writeFrame(item.frame, item.timestampUs, &error);
        if (ok)
            m_queue->countWritten();
    }
    if (ok && !opened) {
        ok = false;
        error = QStringLiteral("No frames were recorded");
    }
    if (ok)
        ok = writer->finish(&error);
    if (!ok) {
        // Abandoning refuses any frame pushed from now on and drops those still queued.
        m_queue->abandon();
        if (writer)
            writer->abort();
        // Whatever the writer did, a failed recording leaves no file.
        QFile::remove(path);
    }
    writer.reset();

    {
        std::lock_guard lock(m_outcomeMutex);
        m_outcome = Outcome{generation, ok, path, error};
    }
    // The report reaches the main thread through its event loop, tagged with this recording's
    // generation.
    QMetaObject::invokeMethod(
        this, [this, generation] { deliverOutcome(generation); }, Qt::QueuedConnection);
}

void MovieRecorder::deliverOutcome(quint64 generation)
{
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(m_outcomeMutex);
        // No outcome, or one of another generation, means startRecording() or finishNow() already
        // took it.
        if (!m_outcome || m_outcome->generation != generation)
            return;
        outcome = std::move(m_outcome);
        m_outcome.reset();
    }
    // The worker may still be returning from runWorker; joining here lets the next start find no
    // joinable thread.
    joinWorker();
    // A failure ends the recording even before anyone asked it to stop.
    if (generation == m_generation)
        setState(State::Idle);
    if (outcome->success)
        emit finished(outcome->path);
    else
        emit failed(outcome->path, outcome->error);
}

void MovieRecorder::setState(State state)
{
    // Setting the current state again emits nothing, so stateChanged() marks only real changes.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void MovieRecorder::joinWorker()
{
    // The id check skips a join from the worker's own thread, which std::thread refuses.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
}
