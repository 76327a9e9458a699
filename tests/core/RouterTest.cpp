/*
 * Tests CommonNavigator on a phone window whose root is a navigation controller: which rate screen
 * showRateUs presents for the stored defaults and the remote showNewReviewScreen flag, when the
 * rate completion runs, and how openDrawing pushes the tracing screen and counts openings. Screens
 * come from Storyboard factories registered in SetUp by storyboard and identifier names; the local
 * classes only mix in the input interfaces the router looks for. ManualClock drives presentation
 * and delayed blocks, so each step is followed by advancing the clock before checking. The shared
 * remote config client is saved in SetUp and restored in TearDown because setRemoteFlag replaces
 * it.
 */
#include <gtest/gtest.h>

#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/FIRRemoteManagement.h"
#include "platform/base/MainQueue.h"
#include "platform/services/RemoteConfig.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "support/ClassName.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

namespace routertest {

// Q_OBJECT classes declared in a .cpp need the moc output included at the end of the file, as done
// with RouterTest.moc.
class RateUsViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
};
class RateUsNewViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
};
class DrawingMainViewController : public ViewController, public DrawingMainViewControllerInputs {
    Q_OBJECT
};
// Registered under another screen's identifier: the router must refuse it.
class NotTheTracingScreen : public ViewController, public DrawingMainViewControllerInputs {
    Q_OBJECT
};

class RouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing registrations keeps a factory replaced in one test from reaching the next.
        Storyboard::clear();
        Storyboard::registerScreen("Settings", "RateUsViewController", [] { return new RateUsViewController; });
        Storyboard::registerScreen("Settings", "RateUsNewViewController", [] { return new RateUsNewViewController; });
        Storyboard::registerScreen("Drawing", "DrawingMainViewController",
                                   [] { return new DrawingMainViewController; });
        Application::shared().reset();
        Window* window = Application::shared().createWindow(DeviceProfile::phone());
        root = new ViewController;
        navigation = new NavigationController(root);
        window->setRootViewController(navigation);
        window->show();
        // Lets queued work from showing the window finish before any test presents a screen.
        clock.runPending();
        m_savedRemote = FIRRemoteManagement::shared().remoteConfig;
    }
    void TearDown() override
    {
        FIRRemoteManagement::shared().remoteConfig = m_savedRemote;
        Application::shared().reset();
        Storyboard::clear();
    }

    // nullopt removes the remote client altogether; a value installs a double whose defaults hold
    // the flag, with ads off.
    void setRemoteFlag(std::optional<bool> showNewReviewScreen)
    {
        if (!showNewReviewScreen) {
            FIRRemoteManagement::shared().remoteConfig = nullptr;
            return;
        }
        auto remote = std::make_shared<RemoteConfigDouble>();
        remote->setDefaults({{"showNewReviewScreen", *showNewReviewScreen}, {"enableGoogleAds", false}});
        FIRRemoteManagement::shared().remoteConfig = remote;
    }

    // Class name of the screen presented over the navigation controller, or "none", so cases
    // compare it as text.
    QString presentedName()
    {
        ViewController* presented = navigation->presentedViewController();
        if (!presented)
            return "none";
        return className(presented);
    }

    TempHome home;
    ManualClock clock;
    ViewController* root = nullptr;
    NavigationController* navigation = nullptr;
    std::shared_ptr<RemoteConfig> m_savedRemote;
};

struct RateCase {
    const char* name;
    std::optional<bool> rateUsDone; // "KRATEUSDONE"
    std::optional<qint64> newShown; // "KAPPLESHOWNREVIEWCOUNT"
    std::optional<bool> remoteFlag; // nullopt: no remote configuration client
    const char* expected;
};

TEST_F(RouterTest, RateScreenChoice)
{
    // Traced: with nothing stored, the flag picks the new screen, and off or without a client the
    // old one; any stored KRATEUSDONE, even false, hides the old screen while the new one still
    // shows when the flag is on; a new-screen count of 1 hides it, 0 does not.
    const RateCase cases[] = {
        {"fresh, flag off", std::nullopt, std::nullopt, false, "RateUsViewController"},
        {"fresh, no remote client", std::nullopt, std::nullopt, std::nullopt, "RateUsViewController"},
        {"fresh, flag on", std::nullopt, std::nullopt, true, "RateUsNewViewController"},
        {"flag on, new screen used once", std::nullopt, 1, true, "none"},
        {"flag on, new count 0", std::nullopt, 0, true, "RateUsNewViewController"},
        {"rated, flag off", true, std::nullopt, false, "none"},
        {"rate flag stored false, flag off", false, std::nullopt, false, "none"},
        {"rate flag stored false, flag on", false, std::nullopt, true, "RateUsNewViewController"},
        {"rated, no remote client", true, std::nullopt, std::nullopt, "none"},
    };
    for (const RateCase& c : cases) {
        TempHome local;
        setRemoteFlag(c.remoteFlag);
        if (c.rateUsDone)
            UserDefaults::standard().setBool(*c.rateUsDone, keyText(DefaultsKey::KRATEUSDONE));
        if (c.newShown)
            UserDefaults::standard().setInteger(*c.newShown, keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
        commonNavigator().showRateUs({}, root);
        clock.advance(1.0);
        EXPECT_EQ(presentedName(), QString(c.expected)) << c.name;
        // Dismisses without animation and advances the clock so the next case starts with nothing
        // presented.
        navigation->dismiss(false);
        clock.advance(1.0);
    }
}

TEST_F(RouterTest, RateCompletionRunsOneTenthOfASecondAfterClosing)
{
    setRemoteFlag(false);
    int completions = 0;
    commonNavigator().showRateUs([&] { ++completions; }, root);
    clock.advance(1.0);
    auto* screen = dynamic_cast<RateUsInputs*>(navigation->presentedViewController());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->dismissBlock);
    screen->dismissBlock();
    // 0.09 s is too early and 0.11 s is past it, pinning the completion to 0.1 s after
    // dismissBlock runs.
    clock.advance(0.09);
    EXPECT_EQ(completions, 0);
    clock.advance(0.02);
    EXPECT_EQ(completions, 1);
}

TEST_F(RouterTest, HiddenNewRateScreenNeverRunsTheCompletion)
{
    setRemoteFlag(true);
    // A stored count of 2 hides the new screen, so nothing is presented and the completion is not
    // called even after five seconds.
    UserDefaults::standard().setInteger(2, keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    bool ran = false;
    commonNavigator().showRateUsNew([&] { ran = true; }, root);
    clock.advance(5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(presentedName(), "none");
}

TEST_F(RouterTest, OpeningTheTracingScreenCountsEvenWithoutNavigation)
{
    const QString key = keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT);
    // Three opens push three screens onto the root, giving four controllers, and the counter
    // reaches 3.
    for (int i = 0; i < 3; ++i)
        commonNavigator().openDrawing(std::nullopt, std::make_shared<CategoryModel>(), nullptr, nullptr, root);
    clock.advance(2);
    EXPECT_EQ(UserDefaults::standard().integerForKey(key), 3);
    EXPECT_EQ(navigation->viewControllers().size(), 4);
    auto* top = dynamic_cast<DrawingMainViewControllerInputs*>(navigation->topViewController());
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top->categoryModel, nullptr);

    // Without a navigation controller nothing can be pushed, yet the counter still rises to 4.
    ViewController loose; // not inside a navigation controller
    commonNavigator().openDrawing(std::nullopt, nullptr, nullptr, nullptr, &loose);
    EXPECT_EQ(UserDefaults::standard().integerForKey(key), 4);
}

TEST_F(RouterTest, ScreenOfAnotherClassIsRefused)
{
    // The replacement still has DrawingMainViewControllerInputs, so the refusal rests on the
    // screen's class, not the interface: nothing is pushed and the counter stays 0.
    Storyboard::registerScreen("Drawing", "DrawingMainViewController", [] { return new NotTheTracingScreen; });
    commonNavigator().openDrawing(std::nullopt, nullptr, nullptr, nullptr, root);
    clock.advance(2);
    EXPECT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey(keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT)), 0);
}

} // namespace routertest

#include "RouterTest.moc"
