/*
 * Sends delayed steps to Qt single-shot timers or, while a ManualClock exists, into its queue; the
 * clock installs itself on construction and uninstalls on destruction. Under the manual clock
 * RepeatingTimer re-queues one step per tick, tagged with a generation that stop() bumps to cancel
 * steps already queued.
 */
#include "platform/base/MainQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

namespace {
ManualClock*& installedClock()
{
    static ManualClock* clock = nullptr;
    return clock;
}

qint64 toMs(double seconds)
{
    // Zero or negative delays give 0 ms; 1.2345 s rounds to 1235 ms.
    return seconds <= 0 ? 0 : qint64(std::llround(seconds * 1000.0));
}
} // namespace

namespace MainQueue {

void async(QObject* context, std::function<void()> work)
{
    asyncAfter(0, context, std::move(work));
}

void asyncAfter(double seconds, QObject* context, std::function<void()> work)
{
    if (ManualClock* clock = installedClock()) {
        clock->schedule(seconds, context, std::move(work));
        return;
    }
    if (!context) {
        // Without a context the step runs whatever happens; the application
        // object outlives every step.
        QTimer::singleShot(int(toMs(seconds)), QCoreApplication::instance(), std::move(work));
        return;
    }
    QTimer::singleShot(int(toMs(seconds)), context, std::move(work));
}

QDateTime now()
{
    if (ManualClock* clock = installedClock())
        return clock->now();
    return QDateTime::currentDateTimeUtc();
}

ManualClock* manualClock()
{
    return installedClock();
}

} // namespace MainQueue

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
    installedClock() = this;
}

ManualClock::~ManualClock()
{
    if (installedClock() == this)
        installedClock() = nullptr;
}

void ManualClock::schedule(double seconds, QObject* context, std::function<void()> work)
{
    // Due counts ms from the clock's start: elapsed 1.5 s plus 0.25 s gives 1750; the sequence
    // orders steps due together.
    const qint64 due = qint64(std::llround(m_elapsed * 1000.0)) + toMs(seconds);
    m_queue.emplace(std::make_pair(due, m_sequence++), Step{context, context != nullptr, std::move(work)});
}

void ManualClock::advance(double seconds)
{
    const qint64 startMs = qint64(std::llround(m_elapsed * 1000.0));
    const qint64 endMs = startMs + toMs(seconds);
    // The first entry is re-read each pass, so steps queued by a running step and due by endMs
    // also run.
    while (!m_queue.empty() && m_queue.begin()->first.first <= endMs) {
        auto it = m_queue.begin();
        const qint64 dueMs = it->first.first;
        Step step = std::move(it->second);
        m_queue.erase(it);
        if (dueMs > qint64(std::llround(m_elapsed * 1000.0))) {
            // Time moves to the step's due moment first, so now() inside it reads that moment.
            m_now = m_now.addMSecs(dueMs - qint64(std::llround(m_elapsed * 1000.0)));
            m_elapsed = double(dueMs) / 1000.0;
        }
        if (step.hadContext && !step.context)
            continue;
        if (step.work)
            step.work();
    }
    const qint64 nowMs = qint64(std::llround(m_elapsed * 1000.0));
    // advance(1) from 0 with one step at 0.3 s runs it at 300 ms, then moves 700 ms more.
    if (endMs > nowMs) {
        m_now = m_now.addMSecs(endMs - nowMs);
        m_elapsed = double(endMs) / 1000.0;
    }
}

RepeatingTimer::RepeatingTimer(QObject* parent)
    : QObject(parent)
{
}

RepeatingTimer::~RepeatingTimer() = default;

void RepeatingTimer::start(double intervalSeconds, std::function<void()> tick)
{
    stop();
    m_tick = std::move(tick);
    m_interval = intervalSeconds;
    m_active = true;
    if (MainQueue::manualClock()) {
        scheduleNext();
        return;
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_tick)
                m_tick();
        });
    }
    m_timer->start(int(toMs(intervalSeconds)));
}

void RepeatingTimer::stop()
{
    m_active = false;
    // Cancelled manual-clock steps stay queued, counted by pendingCount, until they fall due.
    ++m_generation;
    if (m_timer)
        m_timer->stop();
}

void RepeatingTimer::scheduleNext()
{
    const quint64 generation = m_generation;
    MainQueue::asyncAfter(m_interval, this, [this, generation] {
        if (!m_active || generation != m_generation)
            return;
        // Queued before the tick runs, so a tick calling stop() cancels it; a 0.5 s interval ticks
        // four times in advance(2).
        scheduleNext();
        if (m_tick)
            m_tick();
    });
}
