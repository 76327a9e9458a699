// The base screen and the title bar, driven in a phone window on the manual
// clock the way a user drives them.
#include "support/ScreenFixture.h"

#include <QLabel>
#include <QPushButton>

#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "core/CommonNavigator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

namespace {

TEST_F(ScreenFixture, TheBaseScreenIsLightAndKeepsTheSwipeBack)
{
    // The swipe-back gesture is switched off before the push, so the later check that it is on
    // shows that showing a BaseViewController turns it back on.
    navigation->setInteractivePopGestureEnabled(false);
    auto* screen = new BaseViewController;
    navigation->pushViewController(screen, false);
    EXPECT_EQ(screen->overrideUserInterfaceStyle(), ViewController::UserInterfaceStyle::Light);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(navigation->isInteractivePopGestureEnabled());
    // Two different values are pinned here: the application-wide style read through
    // Application::shared(), and the style the screen itself reports as preferred.
    EXPECT_EQ(Application::shared().statusBarStyle(), ViewController::StatusBarStyle::DarkContent);
    EXPECT_EQ(screen->preferredStatusBarStyle(), ViewController::StatusBarStyle::LightContent);

    // A back tap on a pushed screen pops it. The pop only shows after the clock advances a step,
    // so the top controller is read after advance(1).
    screen->didTapOnButtonBack();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), root);
}

// Presented directly from the root, the screen has no navigation stack. Back must leave it in
// place, and only dismiss removes it.
TEST_F(ScreenFixture, APresentedScreenWithoutNavigationStillWorks)
{
    auto* presented = new BaseViewController;
    root->present(presented, false);
    clock.advance(1);
    EXPECT_EQ(presented->overrideUserInterfaceStyle(), ViewController::UserInterfaceStyle::Light);
    presented->didTapOnButtonBack();
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), presented) << "back does nothing without a navigation stack";
    presented->didTapOnButtonDismiss();
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// --- title bar ---

struct LeftButtonCase {
    // Only the name is printed for failures and the generated test names. The other fields choose
    // how the screen is shown and what the left button should do.
    const char* name;
    // True makes the left button a back button, false a close button.
    bool isBackButton;
    // When set, the test installs leftButtonBlock, which must run instead of the pop or dismiss.
    bool withBlock;
    // Chooses present from the root over a push onto the navigation stack.
    bool presented;
    const char* expected; // "popped", "dismissed", "block"
};

// GoogleTest calls PrintTo to describe a parameter in its messages. Printing the name keeps them
// short.
void PrintTo(const LeftButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeftButtonTest : public ScreenFixture, public ::testing::WithParamInterface<LeftButtonCase> {};

TEST_P(LeftButtonTest, GoesBackClosesOrRunsTheClosure)
{
    const LeftButtonCase& c = GetParam();
    auto* screen = new BaseViewController;
    // The bar is made for the screen before the screen is shown. The clock then advances so the
    // push or presentation has finished before the tap.
    auto* bar = new CustomNavigationBar(screen);
    bool blockRan = false;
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

    // Each flag only means something for its own way of showing: a pop for pushed screens, a
    // dismissal for presented ones. The "&&" with c.presented keeps a presented screen from
    // counting as popped. In the two block cases both outcome checks must come out false, which
    // proves the closure replaced the default action. For example, closure_instead_of_pop needs
    // popped to be false while blockRan is true.
    const bool popped = navigation->topViewController() == root;
    const bool dismissed = root->presentedViewController() == nullptr;
    const QString expected = QString::fromLatin1(c.expected);
    EXPECT_EQ(blockRan, expected == "block");
    EXPECT_EQ(popped && !c.presented, expected == "popped");
    EXPECT_EQ(dismissed && c.presented, expected == "dismissed");
}

INSTANTIATE_TEST_SUITE_P(Rules, LeftButtonTest,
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

    // Hiding the button first makes the effect of setIsBackButton(true) visible. Setting it back
    // to false must not hide it again.
    bar->leftButton()->hide();
    bar->setIsBackButton(true);
    EXPECT_TRUE(bar->leftButton()->isVisible());
    bar->setIsBackButton(false);
    EXPECT_TRUE(bar->leftButton()->isVisible()) << "false changes nothing else";

    bar->setRightText(QStringLiteral("Save"));
    QPixmap icon(24, 24);
    icon.fill(Qt::red);
    bar->setRightImage(icon);
    EXPECT_EQ(bar->rightButton()->text(), QStringLiteral("Save"));
    EXPECT_FALSE(bar->rightButton()->icon().isNull());
    // Passing std::nullopt clears each setting on its own, leaving empty text and a null icon.
    bar->setRightText(std::nullopt);
    bar->setRightImage(std::nullopt);
    EXPECT_TRUE(bar->rightButton()->text().isEmpty());
    EXPECT_TRUE(bar->rightButton()->icon().isNull());

    int rightTaps = 0;
    // The first tap comes before any rightButtonBlock exists and must be harmless. The count of 1
    // shows that only the tap after the assignment ran the closure.
    tapWidget(bar->rightButton());
    bar->rightButtonBlock = [&] { ++rightTaps; };
    tapWidget(bar->rightButton());
    EXPECT_EQ(rightTaps, 1);
}

TEST_F(ScreenFixture, ABarMadeWithAnEmptyFrameTakesTheDesignedSize)
{
    // An all-zero frame makes the bar take kDesignedWidth × kDesignedHeight. A non-empty frame,
    // such as 300×40, is used as given.
    CustomNavigationBar sized(QRect(0, 0, 0, 0));
    EXPECT_EQ(sized.size(), QSize(CustomNavigationBar::kDesignedWidth, CustomNavigationBar::kDesignedHeight));
    CustomNavigationBar framed(QRect(0, 0, 300, 40));
    EXPECT_EQ(framed.size(), QSize(300, 40));
    ASSERT_NE(framed.customView(), nullptr);
    EXPECT_NE(framed.leftButton(), nullptr);
}

} // namespace
