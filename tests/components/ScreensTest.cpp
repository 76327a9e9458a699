// The base screen, the title bar and the confirm sheet, driven in a phone
// window on the manual clock the way a user drives them.
#include "ComponentsTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include "components/BaseViewController.h"
#include "components/ComponentScreens.h"
#include "components/ConfirmAlertViewController.h"
#include "components/CustomNavigationBar.h"
#include "core/CommonNavigator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace {

// Phone window whose navigation stack has a BaseViewController as root. Animations run on the
// manual clock and only move when a test advances it.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Device::setCurrent(DeviceProfile::phone());
        window = Application::shared().createWindow(DeviceProfile::phone());
        root = new BaseViewController;
        navigation = new NavigationController(root);
        window->setRootViewController(navigation);
        window->show();
        // A second on the clock lets showing the window and building the root finish before a test
        // starts.
        clock.advance(1);
    }
    void TearDown() override
    {
        // Resetting the application and then running deferred deletes frees the widgets scheduled
        // with deleteLater before the next test.
        Application::shared().reset();
        runDeferredDeletes();
    }

    // Pushes a screen with a title bar and lets the push finish.
    CustomNavigationBar* pushScreenWithBar(BaseViewController** screenOut = nullptr)
    {
        auto* screen = new BaseViewController;
        // The bar is created with the screen as its parent, so the screen owns it. The push is
        // animated and the clock finishes it.
        auto* bar = new CustomNavigationBar(screen);
        navigation->pushViewController(screen, true);
        clock.advance(1);
        if (screenOut)
            *screenOut = screen;
        return bar;
    }

    ManualClock clock;
    Window* window = nullptr;
    BaseViewController* root = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_F(ScreenFixture, TheBaseScreenIsLightAndKeepsTheSwipeBack)
{
    // The swipe-back gesture is switched off before the push; pushing a BaseViewController must
    // switch it on again and hide the navigation bar.
    navigation->setInteractivePopGestureEnabled(false);
    auto* screen = new BaseViewController;
    navigation->pushViewController(screen, false);
    EXPECT_EQ(screen->overrideUserInterfaceStyle(), ViewController::UserInterfaceStyle::Light);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(navigation->isInteractivePopGestureEnabled());
    // The application's status bar is DarkContent even though the screen prefers LightContent.
    EXPECT_EQ(Application::shared().statusBarStyle(), ViewController::StatusBarStyle::DarkContent);
    EXPECT_EQ(screen->preferredStatusBarStyle(), ViewController::StatusBarStyle::LightContent);

    screen->didTapOnButtonBack();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(ScreenFixture, APresentedScreenWithoutNavigationStillWorks)
{
    auto* presented = new BaseViewController;
    root->present(presented, false);
    clock.advance(1);
    EXPECT_EQ(presented->overrideUserInterfaceStyle(), ViewController::UserInterfaceStyle::Light);
    // Back does nothing without a navigation stack; only dismiss closes a presented screen.
    presented->didTapOnButtonBack();
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), presented) << "back does nothing without a navigation stack";
    presented->didTapOnButtonDismiss();
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// --- title bar ---

struct LeftButtonCase {
    const char* name;
    bool isBackButton;
    bool withBlock;
    bool presented;
    // Names the one outcome the tap must produce.
    const char* expected; // "popped", "dismissed", "block"
};

// Lets gtest print the case by its name.
void PrintTo(const LeftButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeftButtonTest : public ScreenFixture, public ::testing::WithParamInterface<LeftButtonCase> {};

TEST_P(LeftButtonTest, GoesBackClosesOrRunsTheClosure)
{
    const LeftButtonCase& c = GetParam();
    auto* screen = new BaseViewController;
    auto* bar = new CustomNavigationBar(screen);
    bool blockRan = false;
    // Pushed or presented decides whether the left button would pop or dismiss.
    if (c.presented)
        root->present(screen, false);
    else
        navigation->pushViewController(screen, false);
    clock.advance(1);
    bar->setIsBackButton(c.isBackButton);
    if (c.withBlock)
        bar->leftButtonBlock = [&] { blockRan = true; };

    tapWidget(bar->leftButton());
    clock.advance(1);

    // With nothing presented, `dismissed` is also true in the pushed cases, so each outcome is
    // only counted together with how the screen was shown.
    const bool popped = navigation->topViewController() == root;
    const bool dismissed = root->presentedViewController() == nullptr;
    const QString expected = QString::fromLatin1(c.expected);
    EXPECT_EQ(blockRan, expected == "block");
    EXPECT_EQ(popped && !c.presented, expected == "popped");
    EXPECT_EQ(dismissed && c.presented, expected == "dismissed");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LeftButtonTest,
    ::testing::Values(LeftButtonCase{"back_pops", true, false, false, "popped"},
                      LeftButtonCase{"close_dismisses", false, false, true, "dismissed"},
                      LeftButtonCase{"closure_instead_of_pop", true, true, false, "block"},
                      LeftButtonCase{"closure_instead_of_dismiss", false, true, true, "block"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenFixture, TheBarShowsWhatItIsGiven)
{
    auto* bar = pushScreenWithBar();
    bar->setTitle(QStringLiteral("Preview"));
    EXPECT_EQ(bar->navigationTitleLabel()->text(), QStringLiteral("Preview"));

    // setIsBackButton(true) shows the left button again; false leaves its visibility alone.
    bar->leftButton()->hide();
    bar->setIsBackButton(true);
    EXPECT_TRUE(bar->leftButton()->isVisible());
    bar->setIsBackButton(false);
    EXPECT_TRUE(bar->leftButton()->isVisible()) << "false changes nothing else";

    bar->setRightText(QStringLiteral("Save"));
    QPixmap icon(24, 24);
    icon.fill(Qt::red);
    // Text and image can be set together and both stay. nullopt clears each one.
    bar->setRightImage(icon);
    EXPECT_EQ(bar->rightButton()->text(), QStringLiteral("Save"));
    EXPECT_FALSE(bar->rightButton()->icon().isNull());
    bar->setRightText(std::nullopt);
    bar->setRightImage(std::nullopt);
    EXPECT_TRUE(bar->rightButton()->text().isEmpty());
    EXPECT_TRUE(bar->rightButton()->icon().isNull());

    int rightTaps = 0;
    // A tap before any closure is set does nothing; only the tap after it counts.
    tapWidget(bar->rightButton());
    bar->rightButtonBlock = [&] { ++rightTaps; };
    tapWidget(bar->rightButton());
    EXPECT_EQ(rightTaps, 1);
}

TEST_F(ScreenFixture, ABarMadeWithAnEmptyFrameTakesTheDesignedSize)
{
    // An empty frame falls back to the designed size; a non-empty frame is kept as given.
    CustomNavigationBar sized(QRect(0, 0, 0, 0));
    EXPECT_EQ(sized.size(), QSize(CustomNavigationBar::kDesignedWidth, CustomNavigationBar::kDesignedHeight));
    CustomNavigationBar framed(QRect(0, 0, 300, 40));
    EXPECT_EQ(framed.size(), QSize(300, 40));
    ASSERT_NE(framed.customView(), nullptr);
    EXPECT_NE(framed.leftButton(), nullptr);
}

// --- confirm sheet ---

class ConfirmSheetTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Registers the component screens so the router can build the confirm sheet.
        registerComponentScreens();
    }

    // Shows the sheet through the router and lets it slide in.
    ConfirmAlertViewController* show(ConfirmAlertModelPtr model)
    {
        commonNavigator().showConfirmAlert(std::move(model), root);
        clock.advance(1);
        // Null if the root presents nothing, or presents something other than the sheet.
        return qobject_cast<ConfirmAlertViewController*>(root->presentedViewController());
    }

    ConfirmAlertModelPtr model(std::optional<QString> title, std::optional<QString> description,
                               std::optional<QString> one, std::optional<QString> two)
    {
        // Answer one records "one" and answer two records "two", so tests can check which closures
        // ran and in what order.
        return std::make_shared<ConfirmAlertModel>(title, description, one, two, [this] { events << "one"; },
                                                   [this] { events << "two"; });
    }

    QStringList events;
};

TEST_F(ConfirmSheetTest, TheRouterFindsTheSheetInTheMainStoryboard)
{
    // The sheet is deleted right away because it is never presented.
    ViewController* made = Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("ConfirmAlertViewController"));
    EXPECT_NE(qobject_cast<ConfirmAlertViewController*>(made), nullptr);
    delete made;

    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->modalPresentationStyle(), ViewController::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(sheet->modalTransitionStyle(), ViewController::ModalTransitionStyle::CrossDissolve);
    // After sliding in the offset is 0 and the sheet's panel ends on its last row, height − 1
    // because of how QRect counts its bottom.
    EXPECT_EQ(sheet->sheetOffset(), 0) << "slid in";
    EXPECT_EQ(sheet->presentView()->geometry().bottom(), sheet->height() - 1);
}

TEST_F(ConfirmSheetTest, TheClosureRunsOnceAfterTheSheetHasClosed)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    QPointer<ConfirmAlertViewController> alive(sheet);
    tapWidget(sheet->yesButton());
    // At 0.1 s the sheet is still sliding out. By 0.25 s the closure has run and the sheet is
    // gone.
    clock.advance(0.1);
    EXPECT_TRUE(events.isEmpty()) << "still sliding out";
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_GT(sheet->sheetOffset(), 0);

    clock.advance(0.15);
    EXPECT_EQ(events, QStringList{"one"});
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the closure came after the dismissal";
}

TEST_F(ConfirmSheetTest, ADoubleTapRunsTheClosureOnce)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    QPushButton* no = sheet->noButton();
    QPushButton* yes = sheet->yesButton();
    // Only the first answer counts; the repeated tap and the later yes run nothing.
    tapWidget(no);
    tapWidget(no);
    tapWidget(yes);
    clock.advance(1);
    EXPECT_EQ(events, QStringList{"two"});
}

TEST_F(ConfirmSheetTest, TheBackgroundClosesWithoutAnAnswer)
{
    ConfirmAlertViewController* sheet = show(model("ATTENTION!", "Sure?", "YES", "CANCEL"));
    ASSERT_NE(sheet, nullptr);
    // The background is a button found by its object name.
    auto* background = sheet->findChild<QPushButton*>(QStringLiteral("dismissBackground"));
    ASSERT_NE(background, nullptr);
    // Tapping the background closes the sheet without running either closure.
    tapWidget(background);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(events.isEmpty());
}

struct ContentCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> one;
    std::optional<QString> two;
};

void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfirmContentTest : public ConfirmSheetTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ConfirmContentTest, MissingTextsHideTheirViews)
{
    const ContentCase& c = GetParam();
    ConfirmAlertViewController* sheet = show(model(c.title, c.description, c.one, c.two));
    ASSERT_NE(sheet, nullptr);
    // Each text left out hides its view, and each one given is shown as passed.
    EXPECT_EQ(sheet->alertTitleLabel()->isVisible(), c.title.has_value());
    EXPECT_EQ(sheet->alertDescriptionLabel()->isVisible(), c.description.has_value());
    EXPECT_EQ(sheet->yesButton()->isVisible(), c.one.has_value());
    EXPECT_EQ(sheet->noButton()->isVisible(), c.two.has_value());
    if (c.title)
        EXPECT_EQ(sheet->alertTitleLabel()->text(), *c.title);
    if (c.one)
        EXPECT_EQ(sheet->yesButton()->text(), *c.one);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ConfirmContentTest,
    ::testing::Values(ContentCase{"title_without_description", "Delete all?", std::nullopt, "Delete", "Cancel"},
                      ContentCase{"only_button_one", "ATTENTION!", "Sure?", "YES", std::nullopt},
                      ContentCase{"everything", "ATTENTION!", "Sure?", "YES", "CANCEL"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
