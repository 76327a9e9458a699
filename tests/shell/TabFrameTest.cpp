// The tab frame: what loading it sets up, how the tabs switch, and the road
// from the camera button to the tracing screen and back to the rate prompt.
#include "ShellTestSupport.h"

#include <QPushButton>

#include "components/base/ViewExtensions.h"
#include "components/paging/PageContainer.h"
#include "core/APIManager.h"
#include "core/AdManager.h"
#include "core/DefaultsKey.h"
#include "core/ScreenInputs.h"
#include "platform/base/AppConfig.h"
#include "platform/services/AdsSdkDouble.h"
#include "platform/storage/UserDefaults.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarButton.h"
#include "support/ConsoleCapture.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

namespace shelltest {

// Stand-ins for screens other parts of the app provide.
class PageScreen : public ViewController {
    Q_OBJECT
};
class CameraViewController : public ViewController, public CameraViewControllerInputs {
    Q_OBJECT
};
class DrawingMainViewController : public ViewController, public DrawingMainViewControllerInputs {
    Q_OBJECT
};

class TabFrameTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerShellScreens();
        Storyboard::registerScreen("Drawing", "DrawingViewController", [] {
            auto* page = new PageScreen;
            page->setObjectName("drawingPage");
            return page;
        });
        Storyboard::registerScreen("AIDraw", "AIDrawViewController", [] {
            auto* page = new PageScreen;
            page->setObjectName("aiDrawPage");
            return page;
        });
        Storyboard::registerScreen("Main", "CameraViewController", [] { return new CameraViewController; });
        Storyboard::registerScreen("Drawing", "DrawingMainViewController",
                                   [] { return new DrawingMainViewController; });
        m_savedConfig = AppConfig::current();
        AdManager::shared().reset();
        m_ads = std::make_shared<ScriptedAdsSdk>();
        AdsSdk::setShared(m_ads);
    }

    void TearDown() override
    {
        // The base teardown runs first, while the scripted SDK and the test's config are still
        // installed; only then are the shared SDK and AdManager cleared and the saved config put
        // back.
        ShellTest::TearDown();
        AdsSdk::setShared(nullptr);
        AdManager::shared().reset();
        AppConfig::setCurrent(m_savedConfig);
    }

    // The real "Main" storyboard: the tab frame in its navigation stack.
    CustomTabBarViewController* showMainFrame()
    {
        // Returns null when the top of the "Main" stack is not the tab frame. It also sets
        // `navigation`, which later steps use to inspect what is pushed or presented.
        navigation = qobject_cast<NavigationController*>(Storyboard::instantiateInitial("Main"));
        showRoot(navigation);
        return qobject_cast<CustomTabBarViewController*>(navigation->topViewController());
    }

    // Null until showMainFrame runs; the setup test builds its frame directly and never sets it.
    NavigationController* navigation = nullptr;
    std::shared_ptr<ScriptedAdsSdk> m_ads;

private:
    AppConfig m_savedConfig;
};

struct SetupCase {
    const char* name;
    bool advertsOn;
    const char* apiKey;
    // The ad kinds the SDK must see requested, in request order.
    QList<FullScreenAd::Kind> loads;
};

TEST_F(TabFrameTest, LoadingMarksTheOnboardingDoneLoadsAdvertsAndInstallsTheKey)
{
    // With adverts on, loading requests a rewarded ad and then an interstitial; with adverts off
    // it requests none. The second case also covers an empty key.
    const QList<SetupCase> cases = {
        {"adverts on, key set", true, "sk-live-4711", {FullScreenAd::Kind::Rewarded, FullScreenAd::Kind::Interstitial}},
        {"adverts off, no key", false, "", {}},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home per case, so KSKIPINTRO starts unset; the check before loading relies on
        // that.
        TempHome local;
        setRemoteFlags(c.advertsOn, false);
        AppConfig config = AppConfig::current();
        config.apiKey = QString::fromLatin1(c.apiKey);
        AppConfig::setCurrent(config);
        // A new scripted SDK per case, so requests from the first case do not count in the second.
        m_ads = std::make_shared<ScriptedAdsSdk>();
        AdsSdk::setShared(m_ads);
        // Captured before loading so the empty-key case can show the headers come out unchanged.
        const QMap<QString, QString> headersBefore = APIManager::shared().header();
        // Records console output during loading, so the test can check the key never appears in
        // it.
        ConsoleCapture console;

        // The frame is built directly rather than from a storyboard; loadViewIfNeeded is what
        // triggers marking the onboarding done, loading adverts and installing the key.
        std::unique_ptr<CustomTabBarViewController> frame(new CustomTabBarViewController);
        EXPECT_FALSE(UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO).has_value());
        frame->loadViewIfNeeded();

        EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KSKIPINTRO), std::optional<bool>(true));
        QList<FullScreenAd::Kind> loads;
        for (const ScriptedAdsSdk::Request& request : m_ads->requests())
            loads << request.kind;
        EXPECT_EQ(loads, c.loads);
        if (QString(c.apiKey).isEmpty()) {
            EXPECT_EQ(APIManager::shared().header(), headersBefore) << "a missing key installs nothing";
        } else {
            EXPECT_EQ(APIManager::shared().header().value("authorization"), QString("Bearer ") + c.apiKey);
            EXPECT_FALSE(console.contains(c.apiKey));
        }
        // Swiping between pages is off, and the first tab's page is the current one after loading.
        EXPECT_FALSE(frame->pageContainer()->isScrollEnabled());
        EXPECT_EQ(frame->pageContainer()->currentPage(), 0);
    }
}

TEST_F(TabFrameTest, PagesComeFromTheirStoryboardsAndAMissingOneStaysEmpty)
{
    // Clearing drops SetUp's registrations, so only the drawing page has a screen and the AI slot
    // has none.
    Storyboard::clear();
    registerShellScreens();
    Storyboard::registerScreen("Drawing", "DrawingViewController", [] {
        auto* page = new PageScreen;
        page->setObjectName("drawingPage");
        return page;
    });
    CustomTabBarViewController* frame = showMainFrame();
    ASSERT_NE(frame, nullptr);
    const QList<ViewController*> pages = frame->viewControllerList();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.at(0)->objectName(), "drawingPage");
    // The AI slot, with no registered screen, gets a plain BaseViewController; the third page is
    // always settings.
    EXPECT_EQ(className(pages.at(1)), "BaseViewController");
    EXPECT_EQ(className(pages.at(2)), "SettingsViewController");
    EXPECT_EQ(frame->pageContainer()->visiblePage(), pages.at(0));
}

TEST_F(TabFrameTest, TheBarHasRoundedTopCornersAndAShadowAbove)
{
    CustomTabBarViewController* frame = showMainFrame();
    // The bar view's style: radius 25 on the two top corners only, no clipping so the shadow can
    // show, and a y offset of -2 that casts the shadow upward onto the pages.
    ViewStyle* style = ViewStyle::find(frame->shadowView());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->cornerRadius(), 25);
    EXPECT_EQ(style->maskedCorners(), unsigned(ViewStyle::MinXMinYCorner | ViewStyle::MaxXMinYCorner));
    EXPECT_FALSE(style->clipsToBounds());
    EXPECT_FLOAT_EQ(style->shadowOpacity(), 0.25f);
    EXPECT_EQ(style->shadowOffset(), QSizeF(0, -2));
    EXPECT_EQ(style->shadowRadius(), 3);
    EXPECT_TRUE(style->hasVisibleShadow());
}

struct SwitchCase {
    const char* name;
    int from;
    int to;
    // False only when the tapped tab is already selected.
    bool switches; // page change, haptic and flips
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class TabSwitchTest : public TabFrameTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TabSwitchTest, TappingATabButton)
{
    const SwitchCase& c = GetParam();
    CustomTabBarViewController* frame = showMainFrame();
    // The start tab is selected and left to settle before the haptic count is reset, so only the
    // tap under test is counted.
    frame->selectTab(c.from);
    advance(1.0);
    Haptics::resetCount();

    tap(frame->tabButton(c.to));

    EXPECT_EQ(Haptics::impactCount(), c.switches ? 1 : 0);
    EXPECT_EQ(frame->lastSelectedIndex(), c.to);
    EXPECT_EQ(frame->pageContainer()->currentPage(), c.to);
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(frame->tabButton(tab)->isSelected(), tab == c.to) << "tab " << tab;

    // On a switch, the arriving button flips in from the right and the leaving one from the left,
    // over 0.5 seconds. At 0.45 s the flip is still running; after 0.55 s in total it has
    // finished.
    ButtonFlip* arriving = ButtonFlip::running(frame->tabButton(c.to));
    ButtonFlip* leaving = ButtonFlip::running(frame->tabButton(c.from));
    if (c.switches) {
        ASSERT_NE(arriving, nullptr);
        ASSERT_NE(leaving, nullptr);
        EXPECT_EQ(arriving->direction(), ButtonFlip::Direction::FromRight);
        EXPECT_EQ(leaving->direction(), ButtonFlip::Direction::FromLeft);
        EXPECT_EQ(arriving->duration(), 0.5);
        advance(0.45);
        EXPECT_NE(ButtonFlip::running(frame->tabButton(c.to)), nullptr);
        advance(0.1);
    } else {
        EXPECT_EQ(arriving, nullptr);
    }
    // Finished flips are deleted later; once those deletions run, no button reports a running
    // flip.
    runDeferredDeletes();
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(ButtonFlip::running(frame->tabButton(tab)), nullptr);
    advance(0.5);
    EXPECT_EQ(frame->pageContainer()->visiblePage(), frame->viewControllerList().at(c.to));
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabSwitchTest,
                         ::testing::Values(SwitchCase{"drawing_to_settings", 0, 2, true},
                                           SwitchCase{"settings_back_to_drawing", 2, 0, true},
                                           SwitchCase{"drawing_to_ai", 0, 1, true},
                                           SwitchCase{"ai_to_settings", 1, 2, true},
                                           SwitchCase{"same_tab_again", 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabFrameTest, TheCataloguesShortcutOpensTheAITab)
{
    CustomTabBarViewController* frame = showMainFrame();
    // The handler the catalogue calls as a shortcut: it selects tab 1 exactly as a tap would, with
    // one haptic and the AI button selected.
    ASSERT_TRUE(openAITabHandler());
    openAITabHandler()(frame);
    EXPECT_EQ(frame->lastSelectedIndex(), 1);
    EXPECT_TRUE(frame->aiDrawButton()->isSelected());
    EXPECT_FALSE(frame->drawingButton()->isSelected());
    EXPECT_EQ(Haptics::impactCount(), 1);
    advance(1.0);
    EXPECT_EQ(frame->pageContainer()->visiblePage()->objectName(), "aiDrawPage");
}

TEST_F(TabFrameTest, AFingerCannotSwipeBetweenTabs)
{
    CustomTabBarViewController* frame = showMainFrame();
    QWidget* page = frame->pageContainer()->visiblePage();
    // Ten moves of 25 points, 16 ms apart, take the finger from x 300 to x 50, a quick left swipe.
    // Because scrolling is off, the frame stays on page 0.
    sendMouse(page, QEvent::MouseButtonPress, {300, 300});
    for (int step = 1; step <= 10; ++step) {
        clock.advance(0.016);
        sendMouse(page, QEvent::MouseMove, {300 - 25.0 * step, 300});
    }
    sendMouse(page, QEvent::MouseButtonRelease, {50, 300});
    advance(1.0);
    EXPECT_EQ(frame->pageContainer()->currentPage(), 0);
    EXPECT_EQ(frame->pageContainer()->visiblePage(), frame->viewControllerList().at(0));
}

TEST_F(TabFrameTest, ACameraPhotoIsTracedAndTheReturnAsksForARatingOnce)
{
    CustomTabBarViewController* frame = showMainFrame();
    tap(frame->cameraButton());
    advance(1.0);
    auto* camera = qobject_cast<CameraViewController*>(navigation->presentedViewController());
    ASSERT_NE(camera, nullptr);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    // The block is copied out and captured by value, so the dismissal's completion runs it without
    // reaching through the camera controller.
    auto successBlock = camera->successBlock;
    camera->dismiss(false, [successBlock, photo] { successBlock(photo); });
    advance(1.0);

    // The camera path pushes the tracing screen with only the photo and no models, and flags the
    // push as coming from the camera.
    EXPECT_TRUE(frame->isPushFromCamera());
    auto* tracing = qobject_cast<DrawingMainViewController*>(navigation->topViewController());
    ASSERT_NE(tracing, nullptr);
    ASSERT_TRUE(tracing->image.has_value());
    EXPECT_EQ(*tracing->image, photo);
    EXPECT_EQ(tracing->categoryModel, nullptr);
    EXPECT_EQ(tracing->rodaruArtModel, nullptr);
    EXPECT_EQ(tracing->rodaruArtDatabaseModel, nullptr);

    // Coming back from a camera trace clears the flag and presents the rate prompt once.
    navigation->popViewController(true);
    advance(1.0);
    EXPECT_FALSE(frame->isPushFromCamera());
    EXPECT_EQ(className(navigation->presentedViewController()), "RateUsViewController");
    navigation->dismiss(false);
    advance(0.5);

    // Back again without a new photo: no second prompt.
    navigation->pushViewController(new DrawingMainViewController, false);
    advance(0.5);
    navigation->popViewController(false);
    advance(0.5);
    EXPECT_EQ(className(navigation->presentedViewController()), "none");
}

TEST_F(TabFrameTest, CancellingTheCameraLeavesNoRatePromptBehind)
{
    CustomTabBarViewController* frame = showMainFrame();
    // Dismissing the camera without a photo never sets the camera flag, so a later return from
    // tracing presents no prompt.
    frame->didTapOnButtonCamera();
    advance(1.0);
    ASSERT_EQ(className(navigation->presentedViewController()), "CameraViewController");
    navigation->dismiss(true);
    advance(1.0);
    EXPECT_FALSE(frame->isPushFromCamera());
    navigation->pushViewController(new DrawingMainViewController, false);
    advance(0.5);
    navigation->popViewController(false);
    advance(0.5);
    EXPECT_EQ(className(navigation->presentedViewController()), "none");
}

} // namespace shelltest

#include "TabFrameTest.moc"
