// The swipe from the left edge pops the top screen, and a drag down closes
// the default sheet; both driven by the mouse the way a user drags (press,
// move, release).
#include <gtest/gtest.h>

#include <QPushButton>

#include "ScreenTestSupport.h"

namespace {

// Navigation stack of A under B, with a full-size child widget on B so mouse events land on a
// widget the way they do for a user.
class SwipeBack : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        a = new LoggingScreen("A", &log, Qt::red);
        nav = new NavigationController(a);
        window->setRootViewController(nav);
        b = new LoggingScreen("B", &log, Qt::blue);
        // A child widget under the pointer, as on a real screen.
        content = new QWidget(b);
        content->setGeometry(b->rect());
        content->show();
        // Pushed without animation so the stack is settled before the log is cleared and the
        // gesture starts.
        nav->pushViewController(b, false);
        log.clear();
    }

    // Drags from x = 5 to `toX` across the middle of the screen.
    void drag(int toX)
    {
        // The press at x = 5 lands in the left edge strip. Moves follow every 40 points from 25;
        // for toX = 300 that is 25, 65, …, 265, then 300.
        const int y = window->height() / 2;
        sendMouse(content, QEvent::MouseButtonPress, {5, y});
        for (int x = 25; x < toX; x += 40)
            sendMouse(content, QEvent::MouseMove, {x, y});
        sendMouse(content, QEvent::MouseMove, {toX, y});
        sendMouse(content, QEvent::MouseButtonRelease, {toX, y});
    }

    NavigationController* nav = nullptr;
    LoggingScreen* a = nullptr;
    QPointer<LoggingScreen> b;
    QWidget* content = nullptr;
};

TEST_F(SwipeBack, ALongDragPopsTheTopScreen)
{
    // Three quarters of the width counts as a pop. The "will" callbacks arrive during the drag,
    // and the "did" callbacks only once the finishing animation has run.
    drag(window->width() * 3 / 4);
    EXPECT_EQ(log, QStringList({"B.viewWillDisappear", "A.viewWillAppear"}));
    EXPECT_TRUE(nav->isTransitioning());
    clock.advance(NavigationController::kPushDuration);
    EXPECT_EQ(log, QStringList({"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers(), QList<ViewController*>({a}));
    // The popped screen B is freed by a deferred delete, not during the pop.
    runDeferredDeletes();
    EXPECT_TRUE(b.isNull());
}

TEST_F(SwipeBack, AShortDragSettlesBackAndTheTopStays)
{
    // A quarter of the width is too short. The log shows the pop starting and then reversing, with
    // A going away again and B coming back.
    drag(window->width() / 4);
    clock.advance(NavigationController::kPushDuration);
    EXPECT_EQ(log,
              QStringList({"B.viewWillDisappear", "A.viewWillAppear", "A.viewWillDisappear", "B.viewWillAppear",
                           "A.viewDidDisappear", "B.viewDidAppear"}));
    EXPECT_EQ(nav->topViewController(), b.data());
    EXPECT_EQ(b->appearanceState(), ViewController::AppearanceState::Appeared);
    EXPECT_EQ(a->appearanceState(), ViewController::AppearanceState::Disappeared);
    // After settling back, A is hidden again and the controller is no longer in a transition.
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(nav->isTransitioning());
}

TEST_F(SwipeBack, ADragThatStartsAwayFromTheEdgeDoesNothing)
{
    const int y = window->height() / 2;
    // The press at x = 60 is outside the edge strip that x = 5 falls in, so the drag never starts
    // the gesture.
    sendMouse(content, QEvent::MouseButtonPress, {60, y});
    sendMouse(content, QEvent::MouseMove, {300, y});
    sendMouse(content, QEvent::MouseButtonRelease, {300, y});
    clock.advance(1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(nav->viewControllers().size(), 2);
}

TEST_F(SwipeBack, IsOffWhenDisabledOrAtTheRoot)
{
    nav->setInteractivePopGestureEnabled(false);
    drag(300);
    clock.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2);

    nav->setInteractivePopGestureEnabled(true);
    // Popping without animation leaves A alone as the root, where an edge drag has nothing to pop.
    nav->popViewController(false);
    log.clear();
    auto* onRoot = new QWidget(a);
    onRoot->setGeometry(a->rect());
    onRoot->show();
    sendMouse(onRoot, QEvent::MouseButtonPress, {5, 400});
    sendMouse(onRoot, QEvent::MouseMove, {300, 400});
    sendMouse(onRoot, QEvent::MouseButtonRelease, {300, 400});
    clock.advance(1);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SwipeBack, ATapInTheEdgeStripStillReachesTheButtonThere)
{
    auto* button = new QPushButton("Back", content);
    // The button spans x 0–60, so a press at x 5 inside it is also inside the edge strip. A tap
    // with no move must still click it.
    button->setGeometry(0, 50, 60, 44);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    sendMouse(button, QEvent::MouseButtonPress, {5, 20});
    sendMouse(button, QEvent::MouseButtonRelease, {5, 20});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SwipeBack, AVerticalDragInTheEdgeStripIsLeftToTheWidget)
{
    int presses = 0;
    struct PressCounter : QObject {
        int* count;
        explicit PressCounter(int* c)
            : count(c)
        {
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            // Returning false counts the press without consuming it, so the widget still receives
            // it.
            return false;
        }
    } counter(&presses);
    content->installEventFilter(&counter);
    sendMouse(content, QEvent::MouseButtonPress, {5, 300});
    EXPECT_EQ(presses, 0) << "the press waits while the gesture decides";
    // The move is 1 point sideways and 60 down, so the gesture gives up and releases the held
    // press.
    sendMouse(content, QEvent::MouseMove, {6, 360});
    EXPECT_EQ(presses, 1) << "the held press goes to the widget once the drag is not a swipe";
    sendMouse(content, QEvent::MouseButtonRelease, {6, 360});
    clock.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2);
    // The filter is removed before counter, a local object, goes out of scope.
    content->removeEventFilter(&counter);
}

} // namespace

// --- dragging the default sheet down ---

namespace {

// A presents the sheet P without animation. P's full-size child receives the drag as a user's
// mouse would.
class SheetDrag : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        a = new LoggingScreen("A", &log, Qt::red);
        window->setRootViewController(a);
        p = new LoggingScreen("P", &log, Qt::green);
        content = new QWidget(p);
        content->setGeometry(0, 0, window->width(), window->height());
        content->show();
        a->present(p, false);
        log.clear();
    }

    // Drags down from `fromY` (sheet coordinates) by `distance`.
    void drag(int fromY, int distance)
    {
        sendMouse(content, QEvent::MouseButtonPress, {100, fromY});
        // For example, a distance of 80 moves to fromY + 20, fromY + 60 and then fromY + 80.
        for (int d = 20; d < distance; d += 40)
            sendMouse(content, QEvent::MouseMove, {100, fromY + d});
        sendMouse(content, QEvent::MouseMove, {100, fromY + distance});
        sendMouse(content, QEvent::MouseButtonRelease, {100, fromY + distance});
    }

    LoggingScreen* a = nullptr;
    QPointer<LoggingScreen> p;
    QWidget* content = nullptr;
};

TEST_F(SheetDrag, AFarDragFromTheTopDismissesTheSheet)
{
    // Starting 10 points from the top and dragging half the window's height is far enough to
    // dismiss.
    drag(10, window->height() / 2);
    EXPECT_EQ(log, QStringList({"P.viewWillDisappear", "A.viewWillAppear"}));
    clock.advance(ViewController::kDismissDuration);
    EXPECT_EQ(log, QStringList({"P.viewWillDisappear", "A.viewWillAppear", "P.viewDidDisappear", "A.viewDidAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(p.isNull());
}

TEST_F(SheetDrag, AShortDragSettlesBackAndTheSheetStays)
{
    // 80 points is too short. The log shows the dismissal reversing, and settling back takes the
    // present duration.
    drag(10, 80);
    clock.advance(ViewController::kPresentDuration);
    EXPECT_EQ(log,
              QStringList({"P.viewWillDisappear", "A.viewWillAppear", "A.viewWillDisappear", "P.viewWillAppear",
                           "A.viewDidDisappear", "P.viewDidAppear"}));
    EXPECT_EQ(a->presentedViewController(), p.data());
    EXPECT_FALSE(p->isHidden());
    // Besides P itself, its parent widget holding the sheet must still be visible after settling
    // back.
    EXPECT_TRUE(p->parentWidget()->isVisible());
}

TEST_F(SheetDrag, ADragFromLowerInTheSheetIsLeftToItsContent)
{
    // A drag starting 300 points down is outside the top area that starts the sheet gesture, so
    // nothing is logged.
    drag(300, 300);
    clock.advance(1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(a->presentedViewController(), p.data());
}

TEST_F(SheetDrag, ATapNearTheTopStillReachesTheButtonThere)
{
    auto* close = new QPushButton("Close", content);
    // The button spans y 5–45, inside the top area where a drag would start the gesture. A tap
    // there must still click it.
    close->setGeometry(10, 5, 60, 40);
    close->show();
    int clicks = 0;
    QObject::connect(close, &QPushButton::clicked, [&] { ++clicks; });
    sendMouse(close, QEvent::MouseButtonPress, {10, 10});
    sendMouse(close, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(a->presentedViewController(), p.data());
}

} // namespace
