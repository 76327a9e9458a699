// The onboarding: what each page shows, that swipes and the button show the
// same, and that the last step swaps the window's root exactly once.
#include "ShellTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include "components/paging/PageContainer.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/ShellScreens.h"
#include "support/DesktopInput.h"

namespace {

struct Run {
    const char* text;
    const char* font;
    const char* colour;
};

struct PageCase {
    QList<Run> title;
    const char* description;
    // The selected mark advances 18 per page (0, 18, 36); the two segment marks take the other
    // places, e.g. 0 and 42 on page 1.
    double selected;
    double segmentOne;
    double segmentTwo;
    const char* button;
    // Empty on the last page, where the button carries no icon; expectPage checks the icon is null
    // exactly when this is empty.
    const char* image;
};

const QList<PageCase> kPages = {
    {{{"Draw ", "Kalam-Bold", "LightPurple"}, {"like a PRO with your smartphone camera", "Inter-Bold", "DarkPurple"}},
     "Drawing beautifully on your very first attempt no longer requires extensive practice.",
     0,
     24,
     42,
     "Continue",
     "IntroductionRightArrowWhite"},
    {{{"Draw ", "Kalam-Bold", "LightPurple"}, {"your first\npicture today", "Inter-Bold", "DarkPurple"}},
     "With your smartphone camera and AR technology, you'll be drawing like a pro in just hours!",
     18,
     0,
     42,
     "Continue",
     "IntroductionRightArrowWhite"},
    {{{"Use your camera\nto", "Inter-Bold", "DarkPurple"},
      {" draw ", "Kalam-Bold", "LightPurple"},
      {"a typography", "Inter-Bold", "DarkPurple"}},
     "Create stunning drawings effortlessly right from the start, eliminating the need for lengthy learning "
     "processes.",
     36,
     0,
     18,
     "Get Started",
     ""},
};

// Builds the expected title with the same attributed-string builder from the table's fonts and
// colours at size 22, so the label must show exactly that HTML.
QString titleHtml(const QList<Run>& runs)
{
    QList<FontModel> models;
    for (const Run& run : runs)
        models << FontModel{Assets::font(run.font, 22), Assets::color(run.colour), QString::fromUtf8(run.text)};
    return Util::makeAttributedString(models).toHtml();
}

// A stand-in for the main frame that counts how often it was made.
int g_mainFramesMade = 0;

class OnboardingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerShellScreens();
        // The counter is global, so each test starts it at zero.
        g_mainFramesMade = 0;
        // Registered after the shell's screens so it replaces their "Main" entry; the last test
        // registers the shell's screens again to get the real one back.
        Storyboard::registerScreen(
            "Main", "MainNavigationController",
            [] {
                ++g_mainFramesMade;
                auto* frame = new ViewController;
                frame->setObjectName("mainFrame");
                // A plain view controller named mainFrame in a navigation stack is the shape the
                // swap tests look for as the new root.
                return new NavigationController(frame);
            },
            true);
    }

    IntroductionViewController* showOnboarding()
    {
        auto* onboarding = qobject_cast<IntroductionViewController*>(Storyboard::instantiateInitial("Introduction"));
        showRoot(onboarding);
        return onboarding;
    }

    void expectPage(IntroductionViewController* onboarding, int page)
    {
        const PageCase& c = kPages.at(page);
        SCOPED_TRACE(testing::Message() << "page " << page);
        EXPECT_EQ(onboarding->introductionTitleLabel()->text(), titleHtml(c.title));
        EXPECT_EQ(onboarding->introductionDescriptionLabel()->text(), QString::fromUtf8(c.description));
        EXPECT_EQ(onboarding->introductionSelectedLeadingConstraint(), c.selected);
        EXPECT_EQ(onboarding->introductionSegmentOneLeadingConstraint(), c.segmentOne);
        EXPECT_EQ(onboarding->introductionSegmentTwoLeadingConstraint(), c.segmentTwo);
        EXPECT_EQ(onboarding->introductionContinueButton()->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(onboarding->continueButtonImageName(), QString::fromUtf8(c.image));
        EXPECT_EQ(onboarding->introductionContinueButton()->icon().isNull(), QString(c.image).isEmpty());
        EXPECT_EQ(onboarding->pageContainer()->currentPage(), page);
        // The shown page must be the one at the current index of the onboarding's own list, not
        // just any page.
        EXPECT_EQ(onboarding->pageContainer()->visiblePage(), onboarding->viewControllerList().at(page));
    }

    void swipe(IntroductionViewController* onboarding, double dx)
    {
        QWidget* page = onboarding->pageContainer()->visiblePage();
        sendMouse(page, QEvent::MouseButtonPress, {200, 200});
        // With dx = -250 each of the ten moves goes 25 points left and 16 ms later, ending 250
        // points left after 160 ms; a negative dx goes forward, a positive one back.
        for (int step = 1; step <= 10; ++step) {
            clock.advance(0.016);
            sendMouse(page, QEvent::MouseMove, {200 + dx * step / 10, 200});
        }
        sendMouse(page, QEvent::MouseButtonRelease, {200 + dx, 200});
        advance(1.0);
    }
};

TEST_F(OnboardingTest, TheButtonStepsThroughThePageTable)
{
    IntroductionViewController* onboarding = showOnboarding();
    ASSERT_NE(onboarding, nullptr);
    expectPage(onboarding, 0);
    for (int page = 1; page <= 2; ++page) {
        tap(onboarding->introductionContinueButton());
        advance(0.5);
        expectPage(onboarding, page);
        EXPECT_EQ(onboarding->selectedIndex(), page);
    }
}

TEST_F(OnboardingTest, EnterIsContinueAndEscapeLeavesNothing)
{
    IntroductionViewController* onboarding = showOnboarding();
    ASSERT_NE(onboarding, nullptr);
    // Escape first: the page stays at 0 and the root is unchanged.
    DesktopInput::pressKey(window, Qt::Key_Escape);
    advance(0.5);
    expectPage(onboarding, 0);
    EXPECT_EQ(window->rootViewController(), onboarding) << "the onboarding has no way out";
    for (int page = 1; page <= 2; ++page) {
        DesktopInput::pressKey(window, Qt::Key_Return);
        advance(0.5);
        expectPage(onboarding, page);
    }
    // This fourth Return is pressed on the last page, so it is the step that makes the main frame,
    // exactly once.
    DesktopInput::pressKey(window, Qt::Key_Return);
    advance(1.0);
    runDeferredDeletes();
    EXPECT_EQ(g_mainFramesMade, 1);
}

TEST_F(OnboardingTest, TheIndicatorMarksSlideToTheirPlacesInAFifthOfASecond)
{
    IntroductionViewController* onboarding = showOnboarding();
    tap(onboarding->introductionContinueButton());
    // Halfway through the slide the selected mark is between page 0's 0 and page 1's 18.
    clock.advance(0.1);
    EXPECT_GT(onboarding->displayedLeading(0), 0);
    EXPECT_LT(onboarding->displayedLeading(0), 18);
    // After 0.21 s in all, every mark sits at page 1's table values: 18, 0 and 42.
    clock.advance(0.11);
    EXPECT_EQ(onboarding->displayedLeading(0), 18);
    EXPECT_EQ(onboarding->displayedLeading(1), 0);
    EXPECT_EQ(onboarding->displayedLeading(2), 42);
}

TEST_F(OnboardingTest, SwipingShowsWhatTheButtonWouldShow)
{
    IntroductionViewController* onboarding = showOnboarding();
    EXPECT_TRUE(onboarding->pageContainer()->isScrollEnabled());
    swipe(onboarding, -250);
    expectPage(onboarding, 1);
    swipe(onboarding, -250);
    expectPage(onboarding, 2);
    // Back from the last page: "Continue" and its arrow return.
    swipe(onboarding, 250);
    expectPage(onboarding, 1);
    EXPECT_EQ(onboarding->selectedIndex(), 1);
    tap(onboarding->introductionContinueButton());
    advance(0.5);
    expectPage(onboarding, 2);
}

TEST_F(OnboardingTest, GetStartedSwapsTheRootOnceEvenWhenTappedTwice)
{
    IntroductionViewController* onboarding = showOnboarding();
    QPointer<IntroductionViewController> watch(onboarding);
    // Jumps straight to the last page without going through page 1.
    onboarding->didChangePage(2);
    advance(0.5);
    QPushButton* button = onboarding->introductionContinueButton();
    tap(button);
    // The second tap lands before any time passes, while the first swap is still pending.
    tap(button);
    EXPECT_EQ(onboarding->selectedIndex(), 2);
    advance(1.0);
    runDeferredDeletes();

    EXPECT_EQ(g_mainFramesMade, 1);
    auto* root = qobject_cast<NavigationController*>(window->rootViewController());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->topViewController()->objectName(), "mainFrame");
    EXPECT_EQ(appDelegate().globalNavigationController.data(), root);
    // The QPointer being null shows the onboarding was deleted along with the old root.
    EXPECT_TRUE(watch.isNull()) << "the onboarding goes with the old root";
}

TEST_F(OnboardingTest, WithoutAWindowTheLastStepShowsNothing)
{
    // With the application reset there is no window, so the test owns the onboarding and loads its
    // view by hand.
    Application::shared().reset();
    auto* onboarding = qobject_cast<IntroductionViewController*>(Storyboard::instantiateInitial("Introduction"));
    std::unique_ptr<IntroductionViewController> owner(onboarding);
    onboarding->loadViewIfNeeded();
    onboarding->didChangePage(2);
    onboarding->didTapOnButtonContinue();
    onboarding->didTapOnButtonContinue();
    // Two direct calls still make one main frame, and the navigation stack is kept on the delegate
    // although nothing shows it.
    EXPECT_EQ(g_mainFramesMade, 1);
    EXPECT_EQ(Application::shared().window(), nullptr);
    ASSERT_NE(appDelegate().globalNavigationController.data(), nullptr);
    EXPECT_EQ(appDelegate().globalNavigationController->topViewController()->objectName(), "mainFrame");
}

TEST_F(OnboardingTest, TheRealMainStoryboardStartsWithTheTabFrameInANavigationStack)
{
    registerShellScreens();
    std::unique_ptr<ViewController> main(Storyboard::instantiateInitial("Main"));
    auto* navigation = qobject_cast<NavigationController*>(main.get());
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(className(navigation->topViewController()), "CustomTabBarViewController");
}

} // namespace
