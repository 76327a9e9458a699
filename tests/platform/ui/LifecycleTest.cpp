// The order of appearance steps around every kind of screen change, and
// when the "did" steps come (at the end of the motion, not before).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ScreenTestSupport.h"

namespace {

using Style = ViewController::ModalPresentationStyle;
using Transition = ViewController::ModalTransitionStyle;

// The screens of one case, made on first mention.
struct Stage {
    // The window every case builds into; it must be set before stack() is called, since stack()
    // makes the navigation controller its root.
    Window* window = nullptr;
    QStringList* log = nullptr;
    NavigationController* nav = nullptr;
    // Keyed by screen name. QPointer turns null once its screen is deleted, so a name asked for
    // after its screen is gone gets a new screen under the same name.
    std::map<QString, QPointer<LoggingScreen>> screens;

    LoggingScreen* screen(const QString& name)
    {
        // operator[] inserts a null pointer for a name not seen before, so the null check below
        // covers both a first mention and a deleted screen.
        QPointer<LoggingScreen>& s = screens[name];
        if (!s)
            s = new LoggingScreen(name, log);
        return s;
    }
    // A navigation controller as the window's root, holding `names`.
    void stack(const QStringList& names)
    {
        // names must not be empty, since first() on an empty list is undefined.
        nav = new NavigationController(screen(names.first()));
        for (int i = 1; i < names.size(); ++i)
            nav->pushViewController(screen(names[i]), false);
        // The root is set only after every push, so only the top screen is shown and loaded.
        // Screens below it load later, when they first appear, which is why the pop cases log
        // A.viewDidLoad.
        window->setRootViewController(nav);
    }
    // Sets style and transition on the screen before it is handed to present(); cases that give no
    // transition get CoverVertical.
    LoggingScreen* modal(const QString& name, Style style, Transition transition = Transition::CoverVertical)
    {
        LoggingScreen* s = screen(name);
        s->setModalPresentationStyle(style);
        s->setModalTransitionStyle(transition);
        return s;
    }
};

struct LifecycleCase {
    const char* name;
    // arrange runs before the log is cleared, so its steps are never compared; only the steps of
    // act are.
    std::function<void(Stage&)> arrange;
    std::function<void(Stage&)> act;
    QStringList atOnce;      // written by the call itself
    QStringList afterMotion; // written when the motion ends
    // In every case with 0 here, afterMotion is empty and all steps are expected from the call
    // itself.
    double motion;           // seconds; 0 = no motion
};

// gtest prints a failing parameter with this, so the case name appears instead of the raw bytes of
// the struct.
void PrintTo(const LifecycleCase& c, std::ostream* os)
{
    *os << c.name;
}

// The durations come from the classes themselves, so the timing checks follow any change to them.
const double kPush = NavigationController::kPushDuration;
const double kPresent = ViewController::kPresentDuration;
const double kDismiss = ViewController::kDismissDuration;
const double kDissolve = ViewController::kDissolveDuration;

const std::vector<LifecycleCase> kCases = {
    {"push, animated",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.nav->pushViewController(s.screen("B"), true); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"},
     {"A.viewDidDisappear", "B.viewDidAppear"},
     kPush},
    {"push, not animated",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.nav->pushViewController(s.screen("B"), false); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"},
     {},
     0},
    // A was never on screen yet: it loads only now, when it first appears.
    {"pop: the screen underneath appears again",
     [](Stage& s) {
         s.stack({"A", "B"});
     },
     [](Stage& s) { s.nav->popViewController(true); },
     {"A.viewDidLoad", "B.viewWillDisappear", "A.viewWillAppear"},
     {"B.viewDidDisappear", "A.viewDidAppear"},
     kPush},
    {"pop to root: the middle screen is not told",
     [](Stage& s) {
         s.stack({"A", "B", "C"});
     },
     [](Stage& s) { s.nav->popToRootViewController(true); },
     {"A.viewDidLoad", "C.viewWillDisappear", "A.viewWillAppear"},
     {"C.viewDidDisappear", "A.viewDidAppear"},
     kPush},
    {"set the stack to a new top",
     [](Stage& s) {
         s.stack({"A", "B"});
     },
     [](Stage& s) {
         // A stays at the bottom and C replaces B on top, so only B and C are told anything.
         s.nav->setViewControllers({s.screen("A"), s.screen("C")}, true);
     },
     {"C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear"},
     {"B.viewDidDisappear", "C.viewDidAppear"},
     kPush},
    {"set the stack keeping the top: nothing appears",
     [](Stage& s) {
         s.stack({"A", "B"});
     },
     [](Stage& s) {
         // B stays on top, so no screen changes visibility. C is never logged: it is not loaded
         // until it would first appear.
         s.nav->setViewControllers({s.screen("C"), s.screen("B")}, true);
     },
     {},
     {},
     0},
    {"present full screen from a pushed screen",
     [](Stage& s) {
         s.stack({"A", "B"});
     },
     [](Stage& s) { s.screen("B")->present(s.modal("P", Style::FullScreen), true); },
     {"P.viewDidLoad", "B.viewWillDisappear", "P.viewWillAppear"},
     {"B.viewDidDisappear", "P.viewDidAppear"},
     kPresent},
    {"present the default sheet",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.screen("A")->present(s.modal("P", Style::Automatic), true); },
     {"P.viewDidLoad", "A.viewWillDisappear", "P.viewWillAppear"},
     {"A.viewDidDisappear", "P.viewDidAppear"},
     kPresent},
    {"present over full screen: the presenter stays",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.screen("A")->present(s.modal("P", Style::OverFullScreen, Transition::CrossDissolve), true); },
     {"P.viewDidLoad", "P.viewWillAppear"},
     {"P.viewDidAppear"},
     kDissolve},
    {"present, not animated",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.screen("A")->present(s.modal("P", Style::FullScreen), false); },
     {"P.viewDidLoad", "A.viewWillDisappear", "P.viewWillAppear", "A.viewDidDisappear", "P.viewDidAppear"},
     {},
     0},
    {"dismiss full screen: the presenter's top appears again",
     [](Stage& s) {
         s.stack({"A", "B"});
         // Presented without motion, so the set-up ends with P fully shown and B already told it
         // disappeared.
         s.screen("B")->present(s.modal("P", Style::FullScreen), false);
     },
     [](Stage& s) { s.screen("P")->dismiss(true); },
     {"P.viewWillDisappear", "B.viewWillAppear"},
     {"P.viewDidDisappear", "B.viewDidAppear"},
     kDismiss},
    {"dismiss the sheet from the presenter",
     [](Stage& s) {
         s.stack({"A"});
         s.screen("A")->present(s.modal("P", Style::Automatic), false);
     },
     [](Stage& s) { s.screen("A")->dismiss(true); },
     {"P.viewWillDisappear", "A.viewWillAppear"},
     {"P.viewDidDisappear", "A.viewDidAppear"},
     kDismiss},
    {"dismiss over full screen: the presenter is not told",
     [](Stage& s) {
         s.stack({"A"});
         s.screen("A")->present(s.modal("P", Style::OverFullScreen, Transition::CrossDissolve), false);
     },
     [](Stage& s) { s.screen("P")->dismiss(true); },
     {"P.viewWillDisappear"},
     {"P.viewDidDisappear"},
     kDissolve},
    {"dismiss from the bottom takes the whole chain",
     [](Stage& s) {
         s.stack({"A"});
         s.screen("A")->present(s.modal("P", Style::FullScreen), false);
         // Dismissing from A removes Q and P both. Their steps run top first, Q then P, and only A
         // is told it appears again.
         s.screen("P")->present(s.modal("Q", Style::OverFullScreen), false);
     },
     [](Stage& s) { s.screen("A")->dismiss(true); },
     {"Q.viewWillDisappear", "P.viewWillDisappear", "A.viewWillAppear"},
     {"Q.viewDidDisappear", "P.viewDidDisappear", "A.viewDidAppear"},
     kDismiss},
    {"replace the window's root",
     [](Stage& s) { s.stack({"A"}); },
     [](Stage& s) { s.window->setRootViewController(s.screen("R")); },
     {"R.viewDidLoad", "A.viewWillDisappear", "R.viewWillAppear", "A.viewDidDisappear", "R.viewDidAppear"},
     {},
     0},
    {"replace the root while it presents: the presented screen goes too",
     [](Stage& s) {
         s.stack({"A"});
         // A is absent from the expected list because it already disappeared when P covered it in
         // the set-up. P's steps all come before R's.
         s.screen("A")->present(s.modal("P", Style::FullScreen), false);
     },
     [](Stage& s) { s.window->setRootViewController(s.screen("R")); },
     {"P.viewWillDisappear", "P.viewDidDisappear", "R.viewDidLoad", "R.viewWillAppear", "R.viewDidAppear"},
     {},
     0},
};

// ScreenTest supplies the window, log, clock and runDeferredDeletes used by these tests.
class LifecycleOrder : public ScreenTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(LifecycleOrder, StepsComeInOrderAndDidStepsWaitForTheMotion)
{
    const LifecycleCase& c = GetParam();
    // nav stays null until arrange calls stack().
    Stage stage{window, &log};
    c.arrange(stage);
    // One second outlasts every motion here, so nothing from arrange can log during act.
    clock.advance(1); // nothing from the set-up is left moving
    log.clear();

    c.act(stage);
    EXPECT_EQ(log, c.atOnce);
    if (c.motion > 0) {
        // Stops 0.02 s short of the end of the motion, so every motion must be longer than 0.02 s.
        // No did-step may be logged yet at this point.
        clock.advance(c.motion - 0.02);
        EXPECT_EQ(log, c.atOnce) << "a did-step came before the motion ended";
        // The remaining 0.02 s lands exactly on the end of the motion, where the did-steps must
        // all have been logged.
        clock.advance(0.02);
    }
    // For a case with no motion, afterMotion is empty and this repeats the check of atOnce.
    EXPECT_EQ(log, c.atOnce + c.afterMotion);
    // One more second shows whether any step is logged a second time.
    clock.advance(1);
    EXPECT_EQ(log, c.atOnce + c.afterMotion) << "a step came twice";
}

// gtest accepts only letters, digits and underscores in test names, so every other character is
// dropped. "push, animated" becomes "pushanimated". The results must stay distinct.
INSTANTIATE_TEST_SUITE_P(Changes, LifecycleOrder, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
});

// --- loading and visibility ---

class ScreenLifecycle : public ScreenTest {};

TEST_F(ScreenLifecycle, ViewDidLoadRunsOnceBeforeTheFirstAppearance)
{
    auto* a = new LoggingScreen("A", &log);
    auto* nav = new NavigationController(a);
    window->setRootViewController(nav);
    auto* b = new LoggingScreen("B", &log);
    nav->pushViewController(b, false);
    // A reappears after the pop, but its load must not run again.
    nav->popViewController(false);
    auto* c = new LoggingScreen("C", &log);
    nav->pushViewController(c, false);
    EXPECT_EQ(log.count("A.viewDidLoad"), 1);
    // Index 0 means A's load comes before every other step, including B's.
    EXPECT_EQ(log.indexOf("A.viewDidLoad"), 0);
    EXPECT_LT(log.indexOf("C.viewDidLoad"), log.indexOf("C.viewWillAppear"));
}

TEST_F(ScreenLifecycle, ScreensOffScreenAreNotToldTheyAppear)
{
    // A navigation controller not yet in the window: pushing loads the
    // screen but nothing appears until the controller itself does.
    auto* nav = new NavigationController(new LoggingScreen("A", &log));
    // The push is animated, but nothing appears while the controller is outside the window; only
    // B's load is logged.
    nav->pushViewController(new LoggingScreen("B", &log), true);
    EXPECT_EQ(log, QStringList({"B.viewDidLoad"}));
    window->setRootViewController(nav);
    // B appears at once and without motion. A is never logged, since it was never on top.
    EXPECT_EQ(log, QStringList({"B.viewDidLoad", "B.viewWillAppear", "B.viewDidAppear"}));
}

TEST_F(ScreenLifecycle, WindowShowsItsRootWhenItIsShown)
{
    // A separate window not yet shown, unlike the fixture's window.
    Window hidden(DeviceProfile::phone());
    hidden.setRootViewController(new LoggingScreen("A", &log));
    EXPECT_EQ(log, QStringList({"A.viewDidLoad"}));
    hidden.show();
    EXPECT_EQ(log, QStringList({"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}));
}

TEST_F(ScreenLifecycle, PoppedAndDismissedScreensAreDeletedAfterTheirMotion)
{
    auto* nav = new NavigationController(new LoggingScreen("A", &log));
    window->setRootViewController(nav);
    QPointer<ViewController> b = new LoggingScreen("B", &log);
    nav->pushViewController(b, false);
    nav->popViewController(true);
    // Flushes deferred deletions while the pop is still moving; B must survive this.
    runDeferredDeletes();
    EXPECT_FALSE(b.isNull()) << "deleted while it was still moving";
    clock.advance(NavigationController::kPushDuration);
    runDeferredDeletes();
    EXPECT_TRUE(b.isNull());

    QPointer<ViewController> p = new LoggingScreen("P", &log);
    nav->present(p, true);
    // Lets the presentation finish before dismissing.
    clock.advance(1);
    p->dismiss(true);
    runDeferredDeletes();
    EXPECT_FALSE(p.isNull());
    clock.advance(ViewController::kDismissDuration);
    runDeferredDeletes();
    EXPECT_TRUE(p.isNull());
    // The presented link is cleared along with the deletion.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ScreenLifecycle, APushDuringAPushFinishesTheFirstOne)
{
    auto* nav = new NavigationController(new LoggingScreen("A", &log));
    window->setRootViewController(nav);
    log.clear();
    nav->pushViewController(new LoggingScreen("B", &log), true);
    nav->pushViewController(new LoggingScreen("C", &log), true);
    clock.advance(1);
    // B's did-steps come before C's load, so the second push finishes the first one at once
    // instead of waiting for its motion.
    EXPECT_EQ(log,
              QStringList({"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                           "B.viewDidAppear", "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear",
                           "B.viewDidDisappear", "C.viewDidAppear"}));
    ASSERT_EQ(nav->viewControllers().size(), 3);
    EXPECT_EQ(nav->topViewController()->objectName(), "C");
    // Only the top screen stays visible; the middle screen is hidden.
    EXPECT_FALSE(nav->topViewController()->isHidden());
    EXPECT_TRUE(nav->viewControllers().at(1)->isHidden());
}

TEST_F(ScreenLifecycle, FullScreenHidesThePresenterOnlyOnceItIsCovered)
{
    struct Row {
        Style style;
        bool presenterHiddenAfter;
    };
    for (const Row& row :
         {Row{Style::FullScreen, true}, Row{Style::Automatic, false}, Row{Style::OverFullScreen, false}}) {
        // The style is traced as a number, so a failure names its row.
        SCOPED_TRACE(int(row.style));
        auto* root = new LoggingScreen("A", &log);
        // Each row uses a new root, so rows do not share screens.
        window->setRootViewController(root);
        auto* p = new LoggingScreen("P", &log);
        p->setModalPresentationStyle(row.style);
        root->present(p, true);
        EXPECT_FALSE(root->isHidden()) << "hidden while the presented screen slides in";
        clock.advance(ViewController::kPresentDuration);
        EXPECT_EQ(root->isHidden(), row.presenterHiddenAfter);
        EXPECT_FALSE(p->isHidden());
        p->dismiss(true);
        EXPECT_FALSE(root->isHidden()) << "the presenter must be back under the leaving screen";
        // Waits out the dismissal before the next row begins.
        clock.advance(1);
    }
}

TEST_F(ScreenLifecycle, PresentationRelationsGoThroughTheContainer)
{
    auto* a = new LoggingScreen("A", &log);
    auto* nav = new NavigationController(a);
    window->setRootViewController(nav);
    auto* innerRoot = new LoggingScreen("I", &log);
    auto* presentedNav = new NavigationController(innerRoot);
    a->present(presentedNav, false);

    // The presentation is held by the container: A and its navigation controller report the same
    // presented screen.
    EXPECT_EQ(nav->presentedViewController(), presentedNav);
    EXPECT_EQ(a->presentedViewController(), presentedNav);
    // The presenting side is the navigation controller, not A, and the presented container's inner
    // root reports it as well.
    EXPECT_EQ(presentedNav->presentingViewController(), nav);
    EXPECT_EQ(innerRoot->presentingViewController(), nav);
    EXPECT_EQ(innerRoot->navigationController(), presentedNav);
    EXPECT_EQ(window->topViewController(), presentedNav);

    // The inner screen dismisses its whole presented container.
    innerRoot->dismiss(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(window->topViewController(), nav);
}

TEST_F(ScreenLifecycle, PresentingTwiceIsRefused)
{
    auto* a = new LoggingScreen("A", &log);
    window->setRootViewController(a);
    auto* first = new LoggingScreen("P", &log);
    a->present(first, false);
    QPointer<ViewController> second = new LoggingScreen("Q", &log);
    int completions = 0;
    // The completion of a refused presentation must never run.
    a->present(second, false, [&] { ++completions; });
    // Flushes deferred deletions so the refused screen's deletion can be observed.
    runDeferredDeletes();
    EXPECT_TRUE(second.isNull()) << "the refused screen is owned and must not leak";
    EXPECT_EQ(completions, 0);
    // The first presentation stays in place.
    EXPECT_EQ(a->presentedViewController(), first);
}

// --- completions ---

struct CompletionCase {
    const char* name;
    bool animated;
    Style style;
    Transition transition;
};

class PresentationCompletion : public ScreenTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(PresentationCompletion, RunsOnceAfterTheMotion)
{
    const CompletionCase& c = GetParam();
    auto* root = new LoggingScreen("A", &log);
    window->setRootViewController(root);
    auto* p = new LoggingScreen("P", &log);
    p->setModalPresentationStyle(c.style);
    p->setModalTransitionStyle(c.transition);

    int presented = 0;
    root->present(p, c.animated, [&] {
        ++presented;
        // The completion runs only once P has fully appeared.
        EXPECT_EQ(p->appearanceState(), ViewController::AppearanceState::Appeared);
    });
    // Without motion, the completion runs inside present() itself; with motion, it waits for the
    // clock.
    EXPECT_EQ(presented, c.animated ? 0 : 1);
    clock.advance(1);
    EXPECT_EQ(presented, 1);

    int dismissed = 0;
    root->dismiss(c.animated, [&] {
        ++dismissed;
        // The dismissal completion runs after the presented link is cleared.
        EXPECT_EQ(root->presentedViewController(), nullptr);
    });
    EXPECT_EQ(dismissed, c.animated ? 0 : 1);
    clock.advance(1);
    EXPECT_EQ(dismissed, 1);
    // Dismissing does not run the presentation's completion again.
    EXPECT_EQ(presented, 1);
}

// Case names are used unchanged as test names, so each must already be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(
    Styles, PresentationCompletion,
    ::testing::Values(CompletionCase{"SheetAnimated", true, Style::Automatic, Transition::CoverVertical},
                      CompletionCase{"FullScreenCoverVertical", true, Style::FullScreen, Transition::CoverVertical},
                      CompletionCase{"OverFullScreenDissolve", true, Style::OverFullScreen, Transition::CrossDissolve},
                      CompletionCase{"FullScreenNotAnimated", false, Style::FullScreen, Transition::CoverVertical},
                      CompletionCase{"OverFullScreenNotAnimated", false, Style::OverFullScreen,
                                     Transition::CrossDissolve}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenLifecycle, DismissWithNothingPresentedStillCompletes)
{
    auto* root = new LoggingScreen("A", &log);
    window->setRootViewController(root);
    int completions = 0;
    root->dismiss(true, [&] { ++completions; });
    // With nothing presented, the completion runs inside the call even when motion is asked for.
    EXPECT_EQ(completions, 1);
}

TEST_F(ScreenLifecycle, DismissDuringThePresentMotionFinishesItFirst)
{
    auto* root = new LoggingScreen("A", &log);
    window->setRootViewController(root);
    auto* p = new LoggingScreen("P", &log);
    p->setModalPresentationStyle(Style::FullScreen);
    int presented = 0, dismissed = 0;
    root->present(p, true, [&] { ++presented; });
    // 0.1 s into the presentation motion.
    clock.advance(0.1);
    p->dismiss(true, [&] { ++dismissed; });
    // The dismissal first completes the pending presentation, so its completion has run by the
    // time dismiss() returns.
    EXPECT_EQ(presented, 1);
    clock.advance(1);
    EXPECT_EQ(dismissed, 1);
    // After both motions end, the root has appeared again and is no longer hidden.
    EXPECT_EQ(root->appearanceState(), ViewController::AppearanceState::Appeared);
    EXPECT_FALSE(root->isHidden());
}

} // namespace
