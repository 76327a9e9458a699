// Storyboards, the window and the application's launch and state events.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "ScreenTestSupport.h"
#include "platform/ui/Storyboard.h"
#include "support/CaseName.h"

namespace {

// --- storyboards ---

class OtherScreen : public ViewController {
    Q_OBJECT
};

// The storyboard registry is global, so it is cleared on both ends to keep one test's
// registrations out of another.
class StoryboardRegistry : public ::testing::Test {
protected:
    void SetUp() override { Storyboard::clear(); }
    void TearDown() override { Storyboard::clear(); }
};

TEST_F(StoryboardRegistry, MakesANewScreenForEachKnownIdentifier)
{
    // The factory runs on every instantiate call, which is why two calls give two distinct
    // screens.
    Storyboard::registerScreen("Main", "First", [] {
        auto* vc = new ViewController;
        vc->setObjectName("first");
        return vc;
    });
    // The caller owns each instantiated screen, so unique_ptr deletes them when the test ends.
    std::unique_ptr<ViewController> one(Storyboard::instantiate("Main", "First"));
    std::unique_ptr<ViewController> two(Storyboard::instantiate("Main", "First"));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(one->objectName(), "first");

    struct Unknown {
        const char* storyboard;
        const char* identifier;
    };
    // Lookups are exact. An unknown identifier, an unknown storyboard, a storyboard name that
    // differs only in case ("main") and an empty identifier all give nullptr.
    for (const Unknown& u :
         {Unknown{"Main", "Missing"}, Unknown{"Other", "First"}, Unknown{"main", "First"}, Unknown{"Main", ""}}) {
        SCOPED_TRACE(std::string(u.storyboard) + "/" + u.identifier);
        EXPECT_EQ(Storyboard::instantiate(u.storyboard, u.identifier), nullptr);
    }
}

TEST_F(StoryboardRegistry, EachStoryboardHasItsOwnInitialScreen)
{
    EXPECT_EQ(Storyboard::instantiateInitial("Main"), nullptr) << "no initial screen registered";
    // Registered without the initial flag. "Nav" below passes true and becomes Main's initial
    // screen, while Introduction gets its own.
    Storyboard::registerScreen("Main", "Tabs", [] { return new ViewController; });
    Storyboard::registerScreen(
        "Main", "Nav", [] { return new NavigationController(new ViewController); }, true);
    // registerClass uses the class name as the identifier, as initialIdentifier("Introduction")
    // returning "OtherScreen" shows.
    Storyboard::registerClass<OtherScreen>("Introduction", true);

    std::unique_ptr<ViewController> main(Storyboard::instantiateInitial("Main"));
    EXPECT_NE(qobject_cast<NavigationController*>(main.get()), nullptr);
    std::unique_ptr<ViewController> intro(Storyboard::instantiateInitial("Introduction"));
    EXPECT_NE(qobject_cast<OtherScreen*>(intro.get()), nullptr);
    EXPECT_EQ(Storyboard::initialIdentifier("Introduction"), "OtherScreen");
}

TEST_F(StoryboardRegistry, InstantiateAsRefusesAScreenOfAnotherClass)
{
    // An identifier that names OtherScreen but makes a plain screen.
    QPointer<ViewController> made;
    // made is a QPointer so the test can see whether the wrong-class screen was deleted after it
    // was refused.
    Storyboard::registerScreen("Main", "OtherScreen", [&made] {
        made = new ViewController;
        return made.data();
    });
    // instantiateAs<OtherScreen> looks up the identifier "OtherScreen". The factory makes a plain
    // ViewController, so the cast fails and nullptr comes back.
    EXPECT_EQ(Storyboard::instantiateAs<OtherScreen>("Main"), nullptr);
    EXPECT_TRUE(made.isNull()) << "the mismatched screen must not leak";

    // This registers the same identifier again, now with the class itself. The later registration
    // must take over, because the typed instantiation below then succeeds.
    Storyboard::registerClass<OtherScreen>("Main");
    std::unique_ptr<OtherScreen> typed(Storyboard::instantiateAs<OtherScreen>("Main"));
    EXPECT_NE(typed, nullptr);
}

// --- window ---

class WindowTest : public ScreenTest {};

TEST_F(WindowTest, IsFixedToTheDeviceScreen)
{
    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        Window* w = Application::shared().createWindow(device);
        EXPECT_EQ(w->size(), device.screenSize.toSize());
        // Equal minimum and maximum sizes keep the window from being resized away from the
        // device's screen size.
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
    }
}

// One screen to fit a device window into: the room available, the smallest scale allowed there,
// and the scale and interface size the fit must choose.
struct FitCase {
    const char* name;
    DeviceProfile device;
    QSize available;      // the screen's points
    double smallestScale; // 1 at 100 %, a half at 200 %
    double expectedScale;
    QSize expectedSize; // the interface's points
};

// Room for the device: the device's size. Less room: the height there is,
// down to the kind's smallest screen; below that the interface is drawn
// smaller (in whole steps) as far as the screen's pixels allow, and the
// window takes every point of the height it has at that scale.
const FitCase kFitCases[] = {
    {"phone with room to spare", DeviceProfile::phone(), {2560, 1440}, 1, 1.0, {390, 844}},
    {"tablet with room to spare", DeviceProfile::tablet(), {2560, 1600}, 0.5, 1.0, {820, 1180}},
    {"phone exactly fitting, frame included", DeviceProfile::phone(), {406, 892}, 1, 1.0, {390, 844}},
    {"phone on 1366x768", DeviceProfile::phone(), {1366, 768}, 1, 1.0, {390, 720}},
    {"phone on 2560x1600 at 200 percent", DeviceProfile::phone(), {1280, 800}, 0.5, 1.0, {390, 752}},
    {"tablet on 1920x1080", DeviceProfile::tablet(), {1920, 1080}, 1, 1.0, {820, 1032}},
    {"tablet on 2560x1600 at 200 percent", DeviceProfile::tablet(), {1280, 800}, 0.5, 0.70, {820, 1074}},
    {"tablet on 1920x1080 at 150 percent stops at a pixel a point",
     DeviceProfile::tablet(),
     {1280, 720},
     1 / 1.5,
     1 / 1.5,
     {820, 1008}},
    {"tablet on 1280x960 at 200 percent stops at a pixel a point",
     DeviceProfile::tablet(),
     {640, 480},
     0.5,
     0.5,
     {820, 864}},
    {"tablet on a narrow portrait screen", DeviceProfile::tablet(), {800, 1280}, 0.5, 0.95, {820, 1180}},
    {"tablet on 1366x768 at 100 percent is shorter instead", DeviceProfile::tablet(), {1366, 768}, 1, 1.0, {820, 720}},
    {"phone on 1024x600 is shorter than any phone", DeviceProfile::phone(), {1024, 600}, 1, 1.0, {390, 552}},
    {"phone on 800x480 is never taller than the room", DeviceProfile::phone(), {800, 480}, 1, 1.0, {390, 432}},
    {"tablet on 800x600 is never wider than the room", DeviceProfile::tablet(), {800, 600}, 1, 1.0, {784, 552}},
    {"phone at a user's scale of 2 on 1366x768", DeviceProfile::phone(), {683, 384}, 1, 1.0, {390, 336}},
    {"phone on a tiny screen", DeviceProfile::phone(), {200, 150}, 1, 1.0, {184, 102}},
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTest, TakesTheRoomThereIs)
{
    const FitCase& c = GetParam();
    const WindowFit fit = WindowFit::of(c.device, c.available, WindowFit::kFrameAllowance, c.smallestScale);
    EXPECT_DOUBLE_EQ(fit.scale, c.expectedScale);
    EXPECT_EQ(fit.size, c.expectedSize);
    // The chosen scale never drops below the smallest the screen allows. The height never grows
    // past the device's own.
    EXPECT_GE(fit.scale, c.smallestScale);
    EXPECT_LE(fit.size.height(), c.device.screenSize.height());
    // Title bar and borders included, at the screen's own scale, on every screen.
    const QSizeF outer = QSizeF(fit.size) * fit.scale + QSizeF(16, 48);
    EXPECT_LE(outer.width(), c.available.width());
    EXPECT_LE(outer.height(), c.available.height());
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFitTest, ::testing::ValuesIn(kFitCases), CaseName());

TEST_F(WindowTest, TheRootFillsTheWindowAndTheOldRootGoes)
{
    // Held in a QPointer so the test can see when the replaced root is deleted.
    QPointer<ViewController> first = new LoggingScreen("A", &log);
    window->setRootViewController(first);
    EXPECT_EQ(first->geometry(), window->rect());
    EXPECT_EQ(window->rootViewController(), first.data());

    auto* second = new LoggingScreen("B", &log);
    window->setRootViewController(second);
    EXPECT_EQ(window->rootViewController(), second);
    EXPECT_EQ(second->geometry(), window->rect());
    // The replaced root is deleted later, not during setRootViewController, so it becomes null
    // only after deferred deletes run.
    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());

    // Setting the same root again changes nothing.
    log.clear();
    window->setRootViewController(second);
    // No appearance callbacks are logged when the root is set to the screen that is already root.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(WindowTest, TheOldRootMayReplaceItselfFromItsOwnAction)
{
    // A root that replaces itself from inside one of its own methods. Deleting it at once would
    // destroy the object whose method is still running.
    struct Replacer : LoggingScreen {
        using LoggingScreen::LoggingScreen;
        Window* window = nullptr;
        QStringList* log = nullptr;
        void replace() { window->setRootViewController(new LoggingScreen("B", log)); }
    };
    auto* a = new Replacer("A", &log);
    a->window = window;
    a->log = &log;
    window->setRootViewController(a);
    a->replace(); // still inside the old root's own code: it must stay alive
    EXPECT_EQ(window->rootViewController()->objectName(), "B");
    // The deferred delete of A happens here, after replace() has returned.
    runDeferredDeletes();
}

// --- application ---

struct DelegateLog : ApplicationDelegate {
    QStringList* log = nullptr;
    Window* window = nullptr;
    // Records whether the window was already visible when launching finished. The launch test
    // expects "hidden", so the window must be shown after this call.
    bool didFinishLaunching() override
    {
        *log << QStringLiteral("didFinishLaunching(window %1)").arg(window && window->isVisible() ? "shown" : "hidden");
        return true;
    }
    void willEnterForeground() override { *log << "willEnterForeground"; }
    void didBecomeActive() override { *log << "didBecomeActive"; }
};

class ApplicationEvents : public ::testing::Test {
protected:
    // The shared application outlives each test. It is reset before and after so windows and
    // delegates from other tests do not carry over.
    void SetUp() override
    {
        Application::shared().reset();
        delegate.log = &log;
        Application::shared().setDelegate(&delegate);
    }
    void TearDown() override
    {
        Application::shared().reset();
        runDeferredDeletes();
    }
    QStringList log;
    DelegateLog delegate;
};

TEST_F(ApplicationEvents, LaunchRunsTheDelegateBeforeTheWindowShows)
{
    // The window is created before launch, so launch shows this one; the next test covers launch
    // making its own.
    Window* window = Application::shared().createWindow(DeviceProfile::phone());
    delegate.window = window;
    Application::shared().launch();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "didFinishLaunching(window hidden)");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Application::shared().hasLaunched());

    // The state Qt reports becoming active counts as the first activation.
    log.clear();
    Application::shared().handleApplicationStateChange(Qt::ApplicationActive);
    // The expectation depends on Qt's real state. If the application was already active at launch,
    // didBecomeActive was delivered then and a repeated Active report adds nothing; otherwise this
    // report delivers it.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        EXPECT_TRUE(log.isEmpty()) << "already delivered at launch";
    else
        EXPECT_EQ(log, QStringList({"didBecomeActive"}));
}

TEST_F(ApplicationEvents, LaunchMakesAWindowWhenThereIsNone)
{
    Application::shared().launch();
    ASSERT_NE(Application::shared().window(), nullptr);
    // With no window, launch makes one sized to Device::current().
    EXPECT_EQ(Application::shared().window()->size(), Device::current().screenSize.toSize());
}

// A sequence of Qt state changes and the delegate calls it must produce, in order.
struct StateCase {
    const char* name;
    std::vector<Qt::ApplicationState> states;
    QStringList calls;
};

class ApplicationStates : public ApplicationEvents, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ApplicationStates, BecomeDelegateCalls)
{
    // The states are fed in order. The delegate's log is compared only at the end, so order and
    // count both matter.
    for (Qt::ApplicationState state : GetParam().states)
        Application::shared().handleApplicationStateChange(state);
    EXPECT_EQ(log, GetParam().calls);
}

// Going by the cases: a repeated Active is one event; Inactive and back gives only
// didBecomeActive; Hidden or Suspended before Active adds willEnterForeground first; staying in
// the background calls nothing.
INSTANTIATE_TEST_SUITE_P(
    Changes, ApplicationStates,
    ::testing::Values(
        StateCase{"FirstActivation", {Qt::ApplicationActive}, {"didBecomeActive"}},
        StateCase{"ActiveTwiceIsOneEvent", {Qt::ApplicationActive, Qt::ApplicationActive}, {"didBecomeActive"}},
        StateCase{"LosingFocusAndBack",
                  {Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive},
                  {"didBecomeActive", "didBecomeActive"}},
        StateCase{"BackFromTheBackground",
                  {Qt::ApplicationActive, Qt::ApplicationHidden, Qt::ApplicationActive},
                  {"didBecomeActive", "willEnterForeground", "didBecomeActive"}},
        StateCase{"SuspendedThenInactiveThenActive",
                  {Qt::ApplicationActive, Qt::ApplicationSuspended, Qt::ApplicationInactive, Qt::ApplicationActive},
                  {"didBecomeActive", "willEnterForeground", "didBecomeActive"}},
        StateCase{"NoDelegateCallWhileStayingInTheBackground", {Qt::ApplicationHidden, Qt::ApplicationSuspended}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "ApplicationTest.moc"
