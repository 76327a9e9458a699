#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <functional>
#include <map>
#include <memory>

// Main-queue work and delayed steps. Every step is bound to a context object:
// when the context is destroyed before the step runs, the step is dropped, so
// a screen that has gone away is never touched.
//
// Tests install a ManualClock; delays then run only when the test advances
// the clock, and "now" is the clock's time.
class ManualClock;

namespace MainQueue {

void async(QObject* context, std::function<void()> work);
void asyncAfter(double seconds, QObject* context, std::function<void()> work);

// Current wall-clock time (the manual clock's time while one is installed).
QDateTime now();

// The installed manual clock, or nullptr when real time is used.
ManualClock* manualClock();

} // namespace MainQueue

// A repeating timer on the main queue (recording clock, auto-sliding pager).
// Stops itself when its context dies; follows the manual clock in tests.
class RepeatingTimer : public QObject {
    Q_OBJECT
public:
    explicit RepeatingTimer(QObject* parent = nullptr);
    ~RepeatingTimer() override;

    void start(double intervalSeconds, std::function<void()> tick);
    void stop();
    bool isActive() const { return m_active; }
    double interval() const { return m_interval; }

private:
    void scheduleNext();
    std::function<void()> m_tick;
    double m_interval = 0;
    bool m_active = false;
    quint64 m_generation = 0;
    class QTimer* m_timer = nullptr;
};

// Deterministic time for tests: install it, then advance(). Steps due at the
// same moment run in the order they were queued; steps queued while advancing
// run in the same advance when they fall due within it.
class ManualClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 1, 5), QTime(13, 7), Qt::UTC));
    ~ManualClock();

    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(double seconds);
    void runPending() { advance(0); }
    void setNow(const QDateTime& now) { m_now = now; }
    QDateTime now() const { return m_now; }
    double elapsed() const { return m_elapsed; }
    size_t pendingCount() const { return m_queue.size(); }

    // Used by MainQueue and RepeatingTimer.
    void schedule(double seconds, QObject* context, std::function<void()> work);

private:
    struct Step {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> work;
    };
    QDateTime m_now;
    double m_elapsed = 0;
    quint64 m_sequence = 0;
    // key: (due time in ms from clock start, sequence)
    std::multimap<std::pair<qint64, quint64>, Step> m_queue;
};
