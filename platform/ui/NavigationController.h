#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>

#include "platform/ui/EdgeDrag.h"
#include "platform/ui/ViewController.h"

class Animation;
class SnapshotView;

// A stack of screens, one shown at a time. Pushes slide the new screen in
// from the right over the old one; pops slide it back out. A drag from the
// left edge (mouse or touch) pops interactively. There is no visible bar:
// screens draw their own headers.
//
// The controller owns its screens; popped and replaced screens are deleted
// (later) once their motion has ended.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController* vc, bool animated);
    // Returns the popped screen (deleted later), or nullptr at the root.
    ViewController* popViewController(bool animated);
    void popToRootViewController(bool animated);
    // Pops down to `vc`, which must be on the stack.
    void popToViewController(ViewController* vc, bool animated);
    // Replaces the whole stack; screens not in `screens` are deleted.
    void setViewControllers(const QList<ViewController*>& screens, bool animated);

    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    // The top screen, or the screen it presents when there is one.
    ViewController* visibleViewController() const;

    // The swipe from the left edge; on by default, active from two screens.
    void setInteractivePopGestureEnabled(bool enabled) { m_popGestureEnabled = enabled; }
    bool isInteractivePopGestureEnabled() const { return m_popGestureEnabled; }
    // True while a push, pop or swipe is moving.
    bool isTransitioning() const;

    // Kept for screens that hide the bar; the bar is never drawn anyway.
    void setNavigationBarHidden(bool hidden, bool animated = false) { m_barHidden = hidden; }
    bool isNavigationBarHidden() const { return m_barHidden; }

    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

    // Keys go to the top screen; while screens move they do nothing.
    bool pressEscape() override;
    bool pressEnter() override;

    // The controller's own appearance reaches its top screen only.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Width of the strip at the left edge where a swipe back may start.
    static constexpr int kEdgeWidth = 20;
    static constexpr double kPushDuration = 0.35;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Direction { Forward, Back };
    void finishRunningTransition();
    // Moves from the current top to `newStack`'s top, deleting screens that
    // are no longer on the stack once the motion ends.
    void transition(const QList<ViewController*>& newStack, Direction direction, bool animated);
    void adopt(ViewController* vc);
    void layoutScreen(ViewController* vc);
    void updateGestureFilter();

    // Swipe back.
    bool pointerPressed(QWidget* receiver, QPoint globalPos, bool isTouch);
    bool pointerMoved(QPoint globalPos);
    bool pointerReleased(QPoint globalPos);
    void beginInteractivePop();
    void updateInteractivePop(double progress);
    void endInteractivePop(bool complete);

    QList<QPointer<ViewController>> m_stack;
    QPointer<Animation> m_transition;
    QPointer<SnapshotView> m_transitionView;
    bool m_popGestureEnabled = true;
    bool m_barHidden = false;
    bool m_filterInstalled = false;

    struct Swipe : EdgeDrag {
        QPoint lastGlobal;
        double progress = 0;
        double velocity = 0; // points per second, positive to the right
        qint64 lastMs = 0;
        QPointer<ViewController> leaving;
        QPointer<ViewController> arriving;
    } m_swipe;
};
