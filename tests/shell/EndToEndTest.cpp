// The whole app from a first launch: the onboarding leads to the tab frame
// with the real tabs, later launches go straight to the tab frame, and the
// catalogue's shortcut reaches the AI tab.
#include "ShellTestSupport.h"

#include <QPushButton>

#include "core/DefaultsKey.h"
#include "platform/storage/UserDefaults.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"

namespace {

// Drives the app through whole launches on one data folder. Each launch drops the shared
// application and its deferred deletions, installs a fresh AppDelegate, makes a phone window,
// launches, and lets a second of time pass. The first test taps through the onboarding and expects
// a navigation stack topped by the tab frame with three pages, the skip-intro default set, and a
// second launch that goes straight to the tab frame with a launch count of 2. The second test sets
// the skip-intro default first, so its one launch already shows the tab frame.
class EndToEndTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Screens are registered once, before any launch, so every launch in a test finds the same
        // set.
        registerAllScreens();
    }

    // One process launch on the existing data folder.
    void launch()
    {
        // Clearing the application and its deferred deletions makes a second launch start with no
        // window, as a new process would; the data folder is kept, so defaults the first launch
        // wrote are read by the second.
        Application::shared().reset();
        runDeferredDeletes();
        launchDelegate = std::make_unique<AppDelegate>();
        setAppDelegate(launchDelegate.get());
        window = Application::shared().createWindow(DeviceProfile::phone());
        // The delegate is set both globally and on the application before launch(), so either one
        // the launch consults already points to this launch's delegate.
        Application::shared().setDelegate(launchDelegate.get());
        Application::shared().launch();
        advance(1.0);
    }

    void TearDown() override
    {
        // The delegate is detached from the application before the reset, and released only after
        // deferred deletions have run, so nothing deleted late refers to a delegate that is gone.
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        runDeferredDeletes();
        setAppDelegate(nullptr);
        launchDelegate.reset();
        ShellTest::TearDown();
    }

    // Null while the root is not a navigation stack topped by the tab frame, e.g. while the
    // onboarding is still the root; the tests use this both to find the frame and to check that
    // the onboarding was left.
    CustomTabBarViewController* tabFrame() const
    {
        auto* navigation = qobject_cast<NavigationController*>(window->rootViewController());
        return navigation ? qobject_cast<CustomTabBarViewController*>(navigation->topViewController()) : nullptr;
    }

    std::unique_ptr<AppDelegate> launchDelegate;
};

TEST_F(EndToEndTest, FirstLaunchOnboardsThenLaterLaunchesOpenTheTabs)
{
    launch();
    auto* onboarding = qobject_cast<IntroductionViewController*>(window->rootViewController());
    ASSERT_NE(onboarding, nullptr);
    // The first two taps step to pages 1 and 2; the third, on the last page, is the step that
    // replaces the root.
    for (int tapCount = 0; tapCount < 3; ++tapCount) {
        tap(onboarding->introductionContinueButton());
        advance(0.5);
    }
    // The old root and its onboarding go only when deferred deletions run, so this comes before
    // the frame is looked up.
    runDeferredDeletes();

    CustomTabBarViewController* frame = tabFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(launchDelegate->globalNavigationController.data(), window->rootViewController());
    EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO), std::optional<bool>(true));
    QStringList pages;
    for (ViewController* page : frame->viewControllerList())
        pages << className(page);
    EXPECT_EQ(pages, (QStringList{"DrawingViewController", "AIDrawViewController", "SettingsViewController"}));

    tap(frame->settingsButton());
    advance(1.0);
    auto* settings = qobject_cast<SettingsViewController*>(frame->pageContainer()->visiblePage());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->settingsTableView()->numberOfRows(0), 6);

    launch();
    EXPECT_NE(tabFrame(), nullptr) << "the onboarding is shown only until the tab frame has been";
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(2));
}

TEST_F(EndToEndTest, TheCataloguesShortcutOpensTheAITab)
{
    // Writing the default before launching makes this first launch behave like a later one.
    UserDefaults::standard().setBool(true, keyText(DefaultsKey::KSKIPINTRO));
    launch();
    CustomTabBarViewController* frame = tabFrame();
    ASSERT_NE(frame, nullptr);
    auto* catalogue = frame->findChild<PictureViewController*>();
    ASSERT_NE(catalogue, nullptr);
    catalogue->didTapOnButtonOpenAITab();
    advance(1.0);
    // Index 1 is the AI tab, the second page in the order Drawing, AI, Settings.
    EXPECT_EQ(frame->lastSelectedIndex(), 1);
    EXPECT_EQ(className(frame->pageContainer()->visiblePage()), "AIDrawViewController");
    EXPECT_TRUE(frame->aiDrawButton()->isSelected());
}

} // namespace
