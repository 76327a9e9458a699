/*
 * Runs timed animations parented to a context QObject. Each Animation calls its step with eased
 * progress, starting at 0 and ending at 1 when it finishes. It then calls its completion once,
 * saying whether it finished or was cancelled, and deletes itself later. Frames come either from a
 * 16 ms precise QTimer measured by a QElapsedTimer, or, when MainQueue has a manual clock, from
 * MainQueue::asyncAfter calls measured against that clock. finish, cancel, a zero duration and the
 * last frame all leave through end. SnapshotView grabs a widget into a pixmap and paints through
 * an optional callback.
 */
#include "platform/ui/Animation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/base/MainQueue.h"

namespace {
// Used only on the real-timer path; manual frames are spaced by kFrameInterval.
constexpr int kRealFrameMs = 16;

qint64 toMs(double seconds)
{
    // Rounds to the nearest millisecond and treats non-positive values as 0: 0.0166 s gives 17 ms.
    return seconds <= 0 ? 0 : qint64(std::llround(seconds * 1000.0));
}

// Weak handles first: a completion may end or delete its siblings.
QList<QPointer<Animation>> runningChildren(QObject* context)
{
    QList<QPointer<Animation>> handles;
    for (Animation* a : context->findChildren<Animation*>(QString(), Qt::FindDirectChildrenOnly))
        if (a->isRunning())
            handles << a;
    return handles;
}

qint64 manualNowMs()
{
    ManualClock* clock = MainQueue::manualClock();
    // Gives 0 without a manual clock; start uses it only when a manual clock is set.
    return clock ? qint64(std::llround(clock->elapsed() * 1000.0)) : 0;
}
} // namespace

Animation::Animation(QObject* context, double seconds, Easing easing, Step step, Completion completion)
    : QObject(context)
    , m_duration(seconds)
    , m_easing(easing)
    , m_step(std::move(step))
    , m_completion(std::move(completion))
{
}

QPointer<Animation> Animation::run(QObject* context, double seconds, Easing easing, Step step, Completion completion)
{
    // Without a context the application object becomes the parent, so the animation still has an
    // owner and finishAll on that object reaches it.
    auto* animation = new Animation(context ? context : QCoreApplication::instance(), seconds, easing, std::move(step),
                                    std::move(completion));
    // The handle becomes null once the animation deletes itself after ending.
    QPointer<Animation> handle(animation);
    animation->start();
    return handle;
}

QPointer<Animation> Animation::run(QObject* context, double seconds, Easing easing, Step step,
                                   std::function<void()> completion)
{
    Completion wrapped;
    // An empty completion stays empty instead of being wrapped.
    if (completion)
        wrapped = [completion = std::move(completion)](bool) { completion(); };
    return run(context, seconds, easing, std::move(step), std::move(wrapped));
}

void Animation::start()
{
    m_running = true;
    m_progress = 0;
    if (m_step)
        m_step(0);
    // The step is called synchronously with 0, and it may already cancel or finish the animation.
    if (!m_running)
        return; // the first step already ended it
    if (m_duration <= 0) {
        // A zero or negative duration finishes on a later main-queue turn, so run returns its
        // handle before the completion runs.
        MainQueue::async(this, [this] { end(true); });
        return;
    }
    if (MainQueue::manualClock()) {
        m_startMs = manualNowMs();
        scheduleManualFrame();
        return;
    }
    m_elapsed = new QElapsedTimer;
    m_elapsed->start();
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kRealFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] { frame(); });
    m_timer->start();
}

double Animation::elapsedSeconds() const
{
    if (m_elapsed)
        return double(m_elapsed->elapsed()) / 1000.0;
    return double(manualNowMs() - m_startMs) / 1000.0;
}

void Animation::scheduleManualFrame()
{
    const qint64 remaining = toMs(m_duration) - (manualNowMs() - m_startMs);
    // The delay is the time left, capped at one frame interval, so the last frame lands on the
    // end. With 10 ms left, and a frame interval longer than that, the next frame comes in 10 ms.
    const qint64 delay = std::clamp<qint64>(remaining, 0, toMs(kFrameInterval));
    MainQueue::asyncAfter(double(delay) / 1000.0, this, [this] { frame(); });
}

void Animation::frame()
{
    if (!m_running)
        return;
    const bool manual = m_elapsed == nullptr;
    // On the manual clock the check uses whole milliseconds, the same units the delay was
    // scheduled in, so the frame scheduled for the end counts as done.
    const bool done = manual ? (manualNowMs() - m_startMs) >= toMs(m_duration) : elapsedSeconds() >= m_duration;
    if (done) {
        end(true);
        return;
    }
    // Steps here only ever see progress before the end; the final 1 is sent by end.
    m_progress = ease(m_easing, std::clamp(elapsedSeconds() / m_duration, 0.0, 1.0));
    if (m_step)
        m_step(m_progress);
    // The step may have ended the animation. The real timer repeats by itself, so only the manual
    // path reschedules.
    if (m_running && manual)
        scheduleManualFrame();
}

void Animation::finish()
{
    end(true);
}

void Animation::cancel()
{
    end(false);
}

void Animation::end(bool finished)
{
    // A second call does nothing. Finishing sends step(1) before the completion; cancelling leaves
    // the last progress and sends no extra step.
    if (!m_running)
        return;
    m_running = false;
    if (m_timer)
        m_timer->stop();
    delete m_elapsed;
    m_elapsed = nullptr;
    if (finished) {
        m_progress = 1;
        if (m_step)
            m_step(1);
    }
    // Moved out first: whatever the completion does (even finishing this
    // animation again), it runs once.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    m_step = nullptr;
    // deleteLater defers the deletion, so the object is still alive while the completion runs
    // below.
    deleteLater();
    if (completion)
        completion(finished);
}

void Animation::finishAll(QObject* context)
{
    if (!context)
        return;
    // Only direct children that were running at the time of the scan are affected. One deleted by
    // a sibling's completion turns its pointer null, and one already ended makes finish do
    // nothing.
    for (const QPointer<Animation>& a : runningChildren(context))
        if (a)
            a->finish();
}

void Animation::cancelAll(QObject* context)
{
    if (!context)
        return;
    for (const QPointer<Animation>& a : runningChildren(context))
        if (a)
            a->cancel();
}

double Animation::ease(Easing easing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (easing) {
    case Easing::Linear:
        return t;
    case Easing::EaseIn:
        return t * t * t;
    case Easing::EaseOut: {
        const double u = 1.0 - t;
        return 1.0 - u * u * u;
    }
    case Easing::EaseInOut:
        // A cubic in, then a mirrored cubic out: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
        return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3) / 2.0;
    }
    return t;
}

SnapshotView::SnapshotView(QWidget* parent, bool opaque)
    : QWidget(parent)
{
    // WA_OpaquePaintEvent, when opaque, tells Qt every pixel is painted; the system background is
    // never filled either way.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

QPixmap SnapshotView::snapshot(QWidget* widget, bool withBackground)
{
    if (!widget)
        return {};
    // Without a background the grab keeps the widget's own transparency. With one, the pixmap is
    // first filled with the palette's window color at the widget's device pixel ratio.
    if (!withBackground)
        return widget->grab();
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap pixmap(widget->size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(widget->palette().color(QPalette::Window));
    widget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return pixmap;
}

void SnapshotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a painter callback nothing is drawn.
    if (m_painter)
        m_painter(painter, rect());
}
