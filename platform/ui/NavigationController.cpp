/*
 * A stack of screens in which only the top one is shown and told of appearance. Push, pop and set
 * all build a new list and pass it to transition(), which first ends any running change, adopts
 * the new screens and sends appearance calls. It then swaps the screens at once or slides
 * snapshots of the old and new top across an overlay. An app-wide event filter watches for presses
 * near the left edge. Once a press turns into a rightward drag, the top screen slides off with the
 * pointer, and on release it settles to a completed or cancelled pop. m_stack holds guarded
 * pointers, so deleted screens drop out of every list.
 */
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"

namespace {
// The screen underneath moves a third of the way and darkens a little,
// the moving screen casts a soft shadow on it.
constexpr double kUnderneathShift = 0.3;
constexpr int kUnderneathDimAlpha = 26; // ~10 % black
constexpr int kShadowWidth = 10;
constexpr int kShadowAlpha = 40;
// Swipe back: how far the pointer moves before the gesture decides, and
// what finishes a pop on release.
constexpr int kSwipeSlop = 10;
// On release a swipe completes if it covered at least half the width, or if it was moving right
// fast enough.
constexpr double kSwipeCompleteFraction = 0.5;
constexpr double kSwipeCompleteVelocity = 500; // points per second
// Lower bound on the settle duration, so a release close to either end still animates briefly
// instead of jumping.
constexpr double kSwipeMinimumSettle = 0.1;

// `front` moves over `back`; progress 0 shows only `back`, 1 only `front`.
void paintSlide(QPainter& painter, const QRect& rect, const QPixmap& back, const QPixmap& front, double progress)
{
    // Example with width 400 and progress 0.5: back is drawn at x = -60 and front at x = 200. At
    // progress 1, back sits at -120 and front at 0.
    const double w = rect.width();
    const double backX = -kUnderneathShift * w * progress;
    const double frontX = w * (1.0 - progress);
    painter.drawPixmap(QPointF(backX, 0), back);
    // The dim grows with progress: at 0.5 its alpha is lround(13) = 13.
    painter.fillRect(QRectF(backX, 0, w, rect.height()),
                     QColor(0, 0, 0, int(std::lround(kUnderneathDimAlpha * progress))));
    // The shadow is a strip kShadowWidth wide just left of the front screen's edge, clear on its
    // left and darkest where it meets the front.
    QLinearGradient shadow(frontX - kShadowWidth, 0, frontX, 0);
    shadow.setColorAt(0, QColor(0, 0, 0, 0));
    shadow.setColorAt(1, QColor(0, 0, 0, kShadowAlpha));
    painter.fillRect(QRectF(frontX - kShadowWidth, 0, kShadowWidth, rect.height()), shadow);
    // Front is drawn last so it covers both the back screen and the shadow.
    painter.drawPixmap(QPointF(frontX, 0), front);
}

qint64 nowMs()
{
    return MainQueue::now().toMSecsSinceEpoch();
}
} // namespace

NavigationController::NavigationController(ViewController* root, QWidget* parent)
    : ViewController(parent)
{
    setBackgroundColor(Qt::white);
    if (root) {
        adopt(root);
        m_stack.append(root);
        root->show();
    }
    // Filtering on the application sees presses on any widget, which is how edge swipes over child
    // screens are caught; the destructor removes the filter.
    qApp->installEventFilter(this);
}

NavigationController::~NavigationController()
{
    qApp->removeEventFilter(this);
}

QList<ViewController*> NavigationController::viewControllers() const
{
    // Screens deleted elsewhere leave null entries in m_stack; these are skipped, so the list
    // holds only live screens.
    QList<ViewController*> screens;
    for (const QPointer<ViewController>& vc : m_stack)
        if (vc)
            screens << vc;
    return screens;
}

ViewController* NavigationController::topViewController() const
{
    for (int i = m_stack.size() - 1; i >= 0; --i)
        if (m_stack[i])
            return m_stack[i];
    return nullptr;
}

ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController())
        return presented;
    return topViewController();
}

bool NavigationController::pressEscape()
{
    // Keys are swallowed during an animation or an active swipe, so they cannot start another
    // change halfway through.
    if (isTransitioning())
        return true;
    ViewController* top = topViewController();
    // The top screen handles the key first; Escape then falls back to the base behaviour.
    return (top && top->pressEscape()) || ViewController::pressEscape();
}

bool NavigationController::pressEnter()
{
    if (isTransitioning())
        return true;
    ViewController* top = topViewController();
    return top && top->pressEnter();
}

bool NavigationController::isTransitioning() const
{
    // A swipe still deciding (Possible) does not count; only one that has begun moving screens
    // does.
    return (m_transition && m_transition->isRunning()) || m_swipe.phase == Swipe::Phase::Active;
}

void NavigationController::adopt(ViewController* vc)
{
    // Reparenting happens once, so adopting a screen that is already a child only lays it out
    // again.
    if (vc->parentViewController() != this) {
        addChildViewController(vc);
        vc->setParent(this);
    }
    layoutScreen(vc);
}

void NavigationController::layoutScreen(ViewController* vc)
{
    if (vc)
        vc->setGeometry(rect());
}

void NavigationController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    for (const QPointer<ViewController>& vc : m_stack)
        layoutScreen(vc);
    if (m_transitionView)
        m_transitionView->setGeometry(rect());
}

void NavigationController::pushViewController(ViewController* vc, bool animated)
{
    // Refused: null, already stacked, another navigation controller, a screen owned by a different
    // parent, or one currently presented.
    if (!vc || m_stack.contains(vc) || qobject_cast<NavigationController*>(vc)
        || (vc->parentViewController() && vc->parentViewController() != this) || vc->presentingViewController()) {
        qWarning("NavigationController::push: the screen cannot be pushed");
        return;
    }
    QList<ViewController*> stack = viewControllers();
    stack.append(vc);
    transition(stack, Direction::Forward, animated);
}

ViewController* NavigationController::popViewController(bool animated)
{
    QList<ViewController*> stack = viewControllers();
    if (stack.size() < 2)
        return nullptr;
    // The popped screen is not in the new stack, so transition() hands it to deleteLater. The
    // returned pointer is valid only until the event loop deletes it.
    ViewController* popped = stack.takeLast();
    transition(stack, Direction::Back, animated);
    return popped;
}

void NavigationController::popToRootViewController(bool animated)
{
    QList<ViewController*> stack = viewControllers();
    if (stack.size() < 2)
        return;
    transition({stack.first()}, Direction::Back, animated);
}

void NavigationController::popToViewController(ViewController* vc, bool animated)
{
    QList<ViewController*> stack = viewControllers();
    const int index = stack.indexOf(vc);
    // No-op when the screen is not on the stack or is already on top.
    if (index < 0 || index == stack.size() - 1)
        return;
    transition(stack.mid(0, index + 1), Direction::Back, animated);
}

void NavigationController::setViewControllers(const QList<ViewController*>& screens, bool animated)
{
    QList<ViewController*> stack;
    for (ViewController* vc : screens) {
        // Nulls, duplicates and nested navigation controllers are dropped silently; later
        // duplicates are dropped and the first place is kept.
        if (!vc || stack.contains(vc) || qobject_cast<NavigationController*>(vc))
            continue;
        stack.append(vc);
    }
    const QList<ViewController*> old = viewControllers();
    // The direction follows the new top. Example: old [A,B,C] to new [A,B] is Back, because B was
    // already stacked. Old [A,B,C] to new [A,D] is Forward.
    const bool back = !stack.isEmpty() && old.contains(stack.last());
    transition(stack, back ? Direction::Back : Direction::Forward, animated);
}

void NavigationController::finishRunningTransition()
{
    // A swipe still following the pointer, with no settle running, is cancelled first. Then any
    // running animation, including a settle, is told to finish.
    if (m_swipe.phase == Swipe::Phase::Active && !(m_transition && m_transition->isRunning()))
        endInteractivePop(false);
    if (m_transition)
        m_transition->finish();
}

void NavigationController::transition(const QList<ViewController*>& newStack, Direction direction, bool animated)
{
    // Only one change is in flight at a time, so one overlay and one set of appearance calls.
    finishRunningTransition();

    const QList<ViewController*> oldStack = viewControllers();
    // Guarded so the finishing lambda notices screens deleted before it runs.
    QPointer<ViewController> oldTop = topViewController();
    QPointer<ViewController> newTop = newStack.isEmpty() ? nullptr : newStack.last();

    QList<QPointer<ViewController>> removed;
    for (ViewController* vc : oldStack)
        if (!newStack.contains(vc))
            removed << vc;
    // New screens are parented and sized before they take their place in m_stack.
    for (ViewController* vc : newStack)
        adopt(vc);
    m_stack.clear();
    for (ViewController* vc : newStack)
        m_stack.append(vc);

    // removed is captured by value. A screen is checked against m_stack again at drop time because
    // a later change may have put it back.
    auto dropRemoved = [this, removed] {
        for (const QPointer<ViewController>& vc : removed) {
            if (!vc || m_stack.contains(vc))
                continue;
            vc->hide();
            vc->removeFromParentViewController();
            vc->deleteLater();
        }
    };

    // Same top: only screens below it changed, so there are no appearance calls and no animation.
    if (oldTop == newTop) {
        dropRemoved();
        return;
    }

    const AppearanceState state = appearanceState();
    const bool onScreen = state == AppearanceState::Appeared;
    if (newTop) {
        newTop->loadViewIfNeeded();
        // The third flag is set only on a new top that was not stacked before, and the fourth only
        // on an old top that leaves the stack. finish() clears both.
        newTop->setTransitionFlags(false, false, !oldStack.contains(newTop), false);
    }
    if (oldTop)
        oldTop->setTransitionFlags(false, false, false, removed.contains(oldTop));

    if (state == AppearanceState::Appearing) {
        // Changed while this controller is itself coming on screen: the new
        // top finishes appearing with it.
        if (oldTop) {
            // The old top gets a complete non-animated disappearance at once. The new top's begin
            // call is matched by viewDidAppear's end call.
            oldTop->beginAppearanceTransition(false, false);
            oldTop->endAppearanceTransition();
            oldTop->hide();
        }
        if (newTop) {
            newTop->show();
            newTop->beginAppearanceTransition(true, false);
        }
        dropRemoved();
        return;
    }

    // Example: clearing the stack, or changing it while off screen, never animates.
    animated = animated && onScreen && oldTop && newTop;
    // Appearance calls are sent only while the controller itself is on screen; otherwise screens
    // are just shown and hidden.
    if (onScreen) {
        if (oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (newTop)
            newTop->beginAppearanceTransition(true, animated);
    }
    if (newTop) {
        newTop->show();
        // Raised so the new top covers the old one until the old one is hidden.
        newTop->raise();
    }

    auto finish = [this, oldTop, newTop, onScreen, dropRemoved] {
        if (m_transitionView)
            delete m_transitionView.data();
        // The old top stays visible if a later change has made it the top again.
        if (oldTop && oldTop != topViewController())
            oldTop->hide();
        if (onScreen) {
            if (oldTop)
                oldTop->endAppearanceTransition();
            if (newTop)
                newTop->endAppearanceTransition();
        }
        if (oldTop)
            oldTop->setTransitionFlags(false, false, false, false);
        if (newTop)
            newTop->setTransitionFlags(false, false, false, false);
        dropRemoved();
    };

    if (!animated) {
        finish();
        return;
    }

    // Snapshots are taken once, after the new top is shown and laid out, so the animation moves
    // still pictures rather than live screens.
    const QPixmap oldPicture = SnapshotView::snapshot(oldTop);
    const QPixmap newPicture = SnapshotView::snapshot(newTop);
    // Shared between the painter and the step callback; the shared pointer keeps it alive for as
    // long as either lambda lives.
    auto progress = std::make_shared<double>(0.0);
    auto* view = new SnapshotView(this, true);
    view->setGeometry(rect());
    const bool forward = direction == Direction::Forward;
    // Going back, the new top becomes the screen underneath and progress runs in reverse, so the
    // old top slides off to the right. At t = 0.25, paintSlide receives 0.75.
    view->setPainter([oldPicture, newPicture, progress, forward](QPainter& painter, const QRect& r) {
        if (forward)
            paintSlide(painter, r, oldPicture, newPicture, *progress);
        else
            paintSlide(painter, r, newPicture, oldPicture, 1.0 - *progress);
    });
    view->show();
    view->raise();
    m_transitionView = view;
    // The end callback ignores its flag, so finish() runs the same way however the animation ends.
    m_transition = Animation::run(
        this, kPushDuration, Animation::Easing::EaseOut,
        [this, progress](double t) {
            *progress = t;
            if (m_transitionView)
                m_transitionView->update();
        },
        [finish](bool) { finish(); });
}

// --- appearance of the controller itself: it shows its top screen only ---

void NavigationController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Only the top screen is shown and told; screens beneath it get no appearance calls.
    if (ViewController* top = topViewController()) {
        top->show();
        top->beginAppearanceTransition(true, animated);
    }
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (ViewController* top = topViewController())
        top->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    // Any running change is ended first, so the top screen's calls are settled before it is told
    // it is disappearing.
    finishRunningTransition();
    ViewController::viewWillDisappear(animated);
    if (ViewController* top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (ViewController* top = topViewController())
        top->endAppearanceTransition();
}

// --- swipe back from the left edge ---

bool NavigationController::eventFilter(QObject* watched, QEvent* event)
{
    // While m_swipe.replaying is set, every event goes through unfiltered.
    if (m_swipe.replaying)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        QWidget* widget = EdgeDrag::leftPressReceiver(watched, event);
        // Returning true withholds the mouse press from the widget until the gesture decides.
        return widget && pointerPressed(widget, static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), false);
    }
    case QEvent::MouseMove: {
        if (!m_swipe.follows(watched, false))
            return false;
        return pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_swipe.follows(watched, false) || e->button() != Qt::LeftButton)
            return false;
        return pointerReleased(e->globalPosition().toPoint());
    }
    case QEvent::TouchBegin: {
        auto* e = static_cast<QTouchEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only single-finger touches can start a swipe.
        if (!widget || e->points().size() != 1)
            return false;
        pointerPressed(widget, e->points().first().globalPosition().toPoint(), true);
        return false; // touches go on to the widget until the swipe is sure
    }
    case QEvent::TouchUpdate: {
        auto* e = static_cast<QTouchEvent*>(event);
        if (!m_swipe.follows(watched, true) || e->points().isEmpty())
            return false;
        return pointerMoved(e->points().first().globalPosition().toPoint());
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* e = static_cast<QTouchEvent*>(event);
        if (!m_swipe.follows(watched, true))
            return false;
        // On a cancelled touch, or an end with no points, an active swipe is cancelled and any
        // other state just resets to Idle.
        if (event->type() == QEvent::TouchCancel || e->points().isEmpty()) {
            if (m_swipe.phase == Swipe::Phase::Active)
                endInteractivePop(false);
            m_swipe.phase = Swipe::Phase::Idle;
            return false;
        }
        return pointerReleased(e->points().first().globalPosition().toPoint());
    }
    default:
        return false;
    }
}

bool NavigationController::pointerPressed(QWidget* receiver, QPoint globalPos, bool isTouch)
{
    // One gesture at a time; a press during another one is ignored.
    if (m_swipe.phase != Swipe::Phase::Idle)
        return false;
    if (!m_popGestureEnabled || m_stack.size() < 2 || isTransitioning()
        || appearanceState() != AppearanceState::Appeared || !isVisible())
        return false;
    if (receiver != this && !isAncestorOf(receiver))
        return false;
    const QPoint local = mapFromGlobal(globalPos);
    // Only presses within kEdgeWidth of the controller's left edge, and inside its height, can
    // start a swipe.
    if (local.x() < 0 || local.x() >= kEdgeWidth || local.y() < 0 || local.y() >= height())
        return false;
    m_swipe.hold(receiver, globalPos, isTouch);
    m_swipe.lastGlobal = globalPos;
    m_swipe.progress = 0;
    m_swipe.velocity = 0;
    m_swipe.lastMs = nowMs();
    // A mouse press waits until the pointer shows what it means; a touch is
    // passed on and cancelled if it turns into a swipe.
    return !isTouch;
}

bool NavigationController::pointerMoved(QPoint globalPos)
{
    if (m_transition && m_transition->isRunning())
        return m_swipe.phase == Swipe::Phase::Active; // settling: the pointer no longer steers
    const int dx = globalPos.x() - m_swipe.pressGlobal.x();
    const int dy = globalPos.y() - m_swipe.pressGlobal.y();
    const qint64 ms = nowMs();
    // Velocity is horizontal points per second since the last sample; the time check avoids
    // dividing by zero. Example: 15 points in 20 ms gives 750.
    if (ms > m_swipe.lastMs)
        m_swipe.velocity = double(globalPos.x() - m_swipe.lastGlobal.x()) * 1000.0 / double(ms - m_swipe.lastMs);
    m_swipe.lastMs = ms;
    m_swipe.lastGlobal = globalPos;

    if (m_swipe.phase == Swipe::Phase::Possible) {
        switch (EdgeDrag::read(dx, dy, kSwipeSlop)) {
        case EdgeDrag::Reading::Drag:
            if (m_swipe.isTouch && m_swipe.receiver) {
                QTouchEvent cancel(QEvent::TouchCancel);
                // A touch that has become a swipe is cancelled on its widget, so that widget stops
                // tracking it.
                m_swipe.sendToReceiver(&cancel);
            }
            beginInteractivePop();
            break;
        case EdgeDrag::Reading::NoDrag:
            // Not a swipe: hand the held press to its widget and step aside.
            m_swipe.letGo();
            return false;
        case EdgeDrag::Reading::Undecided:
            // While undecided, mouse moves stay held; touch moves still reach the widget.
            return !m_swipe.isTouch;
        }
    }
    if (m_swipe.phase == Swipe::Phase::Active) {
        // Progress is the horizontal distance over the width, clamped to [0, 1]. Example: dx 100
        // on width 400 gives 0.25. The max(1, …) guards against zero width.
        updateInteractivePop(std::clamp(double(dx) / std::max(1, width()), 0.0, 1.0));
        return true;
    }
    return false;
}

bool NavigationController::pointerReleased(QPoint globalPos)
{
    // A tap in the edge strip goes to the widget.
    if (!m_swipe.endsOnRelease())
        return false;
    // The release position is applied first, so progress and velocity include the last stretch.
    pointerMoved(globalPos);
    // Example: progress 0.6 with no speed completes, and 0.3 at 600 per second completes. A slow
    // drag to 0.3 cancels. Only rightward speed counts.
    const bool complete = m_swipe.progress >= kSwipeCompleteFraction || m_swipe.velocity >= kSwipeCompleteVelocity;
    endInteractivePop(complete);
    return true;
}

void NavigationController::beginInteractivePop()
{
    const QList<ViewController*> stack = viewControllers();
    m_swipe.leaving = stack.last();
    // Leaving is the current top and arriving is the screen beneath it.
    m_swipe.arriving = stack.at(stack.size() - 2);
    m_swipe.phase = Swipe::Phase::Active;
    m_swipe.progress = 0;

    ViewController* leaving = m_swipe.leaving;
    ViewController* arriving = m_swipe.arriving;
    arriving->loadViewIfNeeded();
    layoutScreen(arriving);
    leaving->setTransitionFlags(false, false, false, true);
    // Both screens get animated begin calls now; endInteractivePop sends the ends, or reverses
    // them if the swipe is cancelled.
    leaving->beginAppearanceTransition(false, true);
    arriving->beginAppearanceTransition(true, true);
    arriving->show();

    const QPixmap leavingPicture = SnapshotView::snapshot(leaving);
    const QPixmap arrivingPicture = SnapshotView::snapshot(arriving);
    auto* view = new SnapshotView(this, true);
    view->setGeometry(rect());
    // Unlike transition(), the painter reads m_swipe.progress live, so each update redraws at the
    // pointer's position.
    view->setPainter([this, leavingPicture, arrivingPicture](QPainter& painter, const QRect& r) {
        paintSlide(painter, r, arrivingPicture, leavingPicture, 1.0 - m_swipe.progress);
    });
    view->show();
    view->raise();
    m_transitionView = view;
}

void NavigationController::updateInteractivePop(double progress)
{
    m_swipe.progress = progress;
    if (m_transitionView)
        m_transitionView->update();
}

void NavigationController::endInteractivePop(bool complete)
{
    const double from = m_swipe.progress;
    // The settle animates from wherever the pointer left off to 1 for a pop or 0 for a cancel.
    const double to = complete ? 1.0 : 0.0;
    QPointer<ViewController> leaving = m_swipe.leaving;
    QPointer<ViewController> arriving = m_swipe.arriving;

    auto settle = [this, complete, leaving, arriving] {
        m_swipe.phase = Swipe::Phase::Idle;
        m_swipe.leaving = nullptr;
        m_swipe.arriving = nullptr;
        if (m_transitionView)
            delete m_transitionView.data();
        if (complete) {
            // Only a completed swipe changes the stack; the leaving screen is removed and deleted
            // later.
            m_stack.removeAll(leaving);
            if (leaving) {
                leaving->hide();
                leaving->endAppearanceTransition();
                leaving->setTransitionFlags(false, false, false, false);
                leaving->removeFromParentViewController();
                leaving->deleteLater();
            }
            if (arriving)
                arriving->endAppearanceTransition();
        } else {
            // Cancelled: the screen underneath goes away again, the top stays.
            if (arriving)
                arriving->beginAppearanceTransition(false, true);
            if (leaving) {
                leaving->setTransitionFlags(false, false, false, false);
                leaving->beginAppearanceTransition(true, true);
            }
            if (arriving) {
                arriving->hide();
                arriving->endAppearanceTransition();
            }
            if (leaving)
                leaving->endAppearanceTransition();
        }
    };

    const double remaining = std::abs(to - from);
    // Duration scales with the distance still to go. Example: completing from 0.8 takes 0.2 of
    // kPushDuration, but never less than kSwipeMinimumSettle.
    const double duration = std::max(kSwipeMinimumSettle, kPushDuration * remaining);
    m_transition = Animation::run(
        this, duration, Animation::Easing::EaseOut,
        [this, from, to](double t) { updateInteractivePop(Animation::lerp(from, to, t)); },
        [settle](bool) { settle(); });
}
