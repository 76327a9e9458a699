// Banners, the progress indicator and the review prompt: what shows, for
// how long, and above what.
#include <gtest/gtest.h>

#include <QPushButton>
#include <memory>

#include "ScreenTestSupport.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ReviewPrompt.h"
#include "support/TempHome.h"

namespace {

// Success theme, a fixed title and no button by default; tests override single fields.
Banner::Message message(const QString& body, Banner::Theme theme = Banner::Theme::Success)
{
    Banner::Message m;
    m.theme = theme;
    m.title = "Success";
    m.body = body;
    m.buttonHidden = true;
    return m;
}

QWidget* layerNamed(Window* window, const char* name)
{
    return window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

class Banners : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        window->setRootViewController(new LoggingScreen("A", &log));
        // setObserver returns the observer it replaces, and TearDown restores it. The lambda
        // captures this fixture and must not outlive it.
        previous = Banner::setObserver([this](const Banner::Message& m) { seen << m.body; });
    }
    void TearDown() override
    {
        Banner::setObserver(previous);
        ScreenTest::TearDown();
    }
    QStringList seen;
    Banner::Observer previous;
};

// The observer fires on show even for a queued message, yet the first stays current and the second
// waits in the queue.
TEST_F(Banners, TheObserverSeesEachMessageAsItIsShown)
{
    Banner::show(message("Saved."));
    Banner::show(message("Oops", Banner::Theme::Error));
    EXPECT_EQ(seen, QStringList({"Saved.", "Oops"}));
    EXPECT_TRUE(Banner::isShowing());
    EXPECT_EQ(Banner::current().body, "Saved.");
    EXPECT_EQ(Banner::queuedCount(), 1);
}

TEST_F(Banners, OneAtATimeEachForAboutTwoSeconds)
{
    Banner::show(message("first"));
    Banner::show(message("second"));
    // Fade-in, time on screen and fade-out. At 0.05 s short of this the first is still current; at
    // exactly this the second has taken over and the queue is empty.
    const double onScreen = Banner::kShowDuration + Banner::kDuration + Banner::kShowDuration;
    clock.advance(onScreen - 0.05);
    EXPECT_EQ(Banner::current().body, "first");
    clock.advance(0.05);
    EXPECT_EQ(Banner::current().body, "second");
    EXPECT_EQ(Banner::queuedCount(), 0);
    clock.advance(onScreen);
    EXPECT_FALSE(Banner::isShowing());
    // The layer is removed through deferred deletion, so it is still found until deferred deletes
    // run.
    runDeferredDeletes();
    EXPECT_EQ(layerNamed(window, "bannerLayer"), nullptr);
}

TEST_F(Banners, CentredAboveEveryScreenAndLeavesWhenTapped)
{
    auto* sheet = new LoggingScreen("P", &log);
    sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::FullScreen);
    // A full-screen sheet is presented first, so the banner has to sit above it and not merely
    // above the root screen.
    window->rootViewController()->present(sheet, false);
    Banner::show(message("Saved."));
    QWidget* layer = layerNamed(window, "bannerLayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_NEAR(layer->geometry().center().x(), window->rect().center().x(), 1);
    EXPECT_NEAR(layer->geometry().center().y(), window->rect().center().y(), 1);
    // The widget at the centre must belong to the main window itself, not to a separate top-level
    // window.
    EXPECT_EQ(window->childAt(window->rect().center())->window(), window);
    QWidget* top = window->childAt(window->rect().center());
    EXPECT_TRUE(layer == top || layer->isAncestorOf(top)) << "the banner must be above the presented screen";

    // A screen presented later still stays under the banner.
    sheet->present(new LoggingScreen("Q", &log), false);
    top = window->childAt(window->rect().center());
    EXPECT_TRUE(layer == top || layer->isAncestorOf(top));

    // A press inside the layer starts the exit; after one kShowDuration of fading out the banner
    // is gone.
    sendMouse(layer, QEvent::MouseButtonPress, {10, 10});
    clock.advance(Banner::kShowDuration);
    EXPECT_FALSE(Banner::isShowing());
}

TEST_F(Banners, HiddenPartsAreLeftOut)
{
    // buttonHidden is already set by message(), so the title, icon and button are all absent and
    // only the body is built.
    Banner::Message info = message("Your image has been saved to your photos.", Banner::Theme::Info);
    info.titleHidden = true;
    info.iconHidden = true;
    Banner::show(info);
    QWidget* layer = layerNamed(window, "bannerLayer");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->findChild<QWidget*>("bannerTitle"), nullptr);
    EXPECT_EQ(layer->findChild<QWidget*>("bannerIcon"), nullptr);
    EXPECT_EQ(layer->findChild<QWidget*>("bannerButton"), nullptr);
    EXPECT_NE(layer->findChild<QWidget*>("bannerBody"), nullptr);
}

TEST_F(Banners, TheQueueGoesOnWhenTheWindowGoesAway)
{
    Banner::show(message("first"));
    Banner::show(message("second"));
    Application::shared().createWindow(DeviceProfile::phone())->show();
    // Running pending work lets the queue advance after another window is shown, and the second
    // message is not dropped.
    clock.runPending();
    EXPECT_EQ(Banner::current().body, "second");
}

// What must not cover a banner waits for the last one to leave, a tap that
// hides one early included; with no banner it runs at once; its owner gone,
// it does not run.
TEST_F(Banners, WhatWaitsForThemRunsOnceTheLastHasGone)
{
    QStringList ran;
    // With no banner showing the block runs synchronously, even with a null owner.
    Banner::whenIdle(nullptr, [&] { ran << "at once"; });
    EXPECT_EQ(ran, QStringList({"at once"}));

    Banner::show(message("first"));
    Banner::show(message("second"));
    // owner lives to the end of the test; gone is deleted before the banners finish, so its block
    // must never run.
    QObject owner;
    auto gone = std::make_unique<QObject>();
    Banner::whenIdle(&owner, [&] { ran << "after both"; });
    Banner::whenIdle(gone.get(), [&] { ran << "owner gone"; });
    gone.reset();
    const double onScreen = Banner::kShowDuration + Banner::kDuration + Banner::kShowDuration;
    // The first banner has left, but the second is showing, so neither waiting block has run yet.
    clock.advance(onScreen + 0.05);
    EXPECT_EQ(Banner::current().body, "second");
    EXPECT_EQ(ran, QStringList({"at once"}));

    // The second is tapped away early.
    runDeferredDeletes();
    QWidget* layer = layerNamed(window, "bannerLayer");
    ASSERT_NE(layer, nullptr);
    sendMouse(layer, QEvent::MouseButtonPress, {10, 10});
    // The tap's fade-out takes kShowDuration. After it, only the block whose owner still exists
    // has run.
    clock.advance(Banner::kShowDuration + 0.05);
    EXPECT_FALSE(Banner::isShowing());
    EXPECT_EQ(ran, QStringList({"at once", "after both"}));
}

// --- progress indicator ---

class ProgressIndicator : public ScreenTest {
protected:
    void TearDown() override
    {
        // The default mask type is shared across tests, so it is put back to None to keep Black
        // from reaching later tests.
        ProgressHUD::setDefaultMaskType(ProgressHUD::MaskType::None);
        ScreenTest::TearDown();
    }
};

TEST_F(ProgressIndicator, ShowsWithItsStatusAndGoesOnDismiss)
{
    window->setRootViewController(new LoggingScreen("A", &log));
    ProgressHUD::show("Generating Art...");
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(ProgressHUD::status(), "Generating Art...");
    ASSERT_NE(layerNamed(window, "progressHUD"), nullptr);
    // The HUD layer spans the whole window.
    EXPECT_EQ(layerNamed(window, "progressHUD")->geometry(), window->rect());

    ProgressHUD::show();
    // show() without text clears the previous status rather than keeping it.
    EXPECT_EQ(ProgressHUD::status(), "");

    ProgressHUD::dismiss();
    EXPECT_FALSE(ProgressHUD::isVisible()) << "hidden at once for the caller";
    // The layer stays for the fade and is removed only once the fade ends and deferred deletes
    // run.
    clock.advance(ProgressHUD::kFadeDuration);
    runDeferredDeletes();
    EXPECT_EQ(layerNamed(window, "progressHUD"), nullptr);
}

TEST_F(ProgressIndicator, TheBlackMaskTakesTheInputOfTheScreensBehind)
{
    auto* screen = new LoggingScreen("A", &log);
    auto* button = new QPushButton("Tap", screen);
    button->setGeometry(100, 100, 100, 44);
    window->setRootViewController(screen);

    ProgressHUD::show();
    // Point (150, 120) lies inside the button at (100..199, 100..143); with no mask it is still
    // what receives input there.
    EXPECT_EQ(window->childAt(150, 120), button) << "without a mask the screen keeps its input";
    ProgressHUD::dismiss();
    // The first HUD is fully gone before the black mask is set, so the next show builds a new
    // layer.
    clock.advance(1);
    runDeferredDeletes();

    ProgressHUD::setDefaultMaskBlack();
    EXPECT_EQ(ProgressHUD::defaultMaskType(), ProgressHUD::MaskType::Black);
    ProgressHUD::show();
    EXPECT_EQ(window->childAt(150, 120), layerNamed(window, "progressHUD"));
}

TEST_F(ProgressIndicator, ShowingAgainWhileItFadesOutKeepsIt)
{
    window->setRootViewController(new LoggingScreen("A", &log));
    ProgressHUD::show();
    clock.advance(1);
    ProgressHUD::dismiss();
    clock.advance(ProgressHUD::kFadeDuration / 2);
    // Shown again halfway through the fade-out: the pending removal must not take the new HUD
    // away.
    ProgressHUD::show("Saving");
    clock.advance(1);
    runDeferredDeletes();
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_NE(layerNamed(window, "progressHUD"), nullptr);
}

// --- review prompt ---

class ReviewPrompts : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        window->setRootViewController(new LoggingScreen("A", &log));
        // Each test starts with no recorded prompts.
        ReviewPrompt::resetCount();
    }
    void TearDown() override
    {
        ReviewPrompt::dismiss();
        ScreenTest::TearDown();
    }
    // Asks, then closes whatever showed; returns whether it showed.
    bool ask()
    {
        ReviewPrompt::requestReview();
        const bool shown = ReviewPrompt::isShowing();
        // Closes the prompt, then moves the clock one second, so the next ask does not meet one
        // still closing.
        ReviewPrompt::dismiss();
        clock.advance(1);
        return shown;
    }
    TempHome home;
};

TEST_F(ReviewPrompts, ShowsAtMostThreeTimesInAYear)
{
    struct Step {
        double daysLater;
        bool shown;
    };
    // Running days: 0, 10 and 20 show. 30 is refused with three in a year, and so is 330. At 366,
    // day 0 is over a year old, leaving two, so it shows. At 367, days 10, 20 and 366 fill the
    // year again.
    const std::vector<Step> steps = {
        {0, true},   {10, true},   {10, true},
        {10, false}, {300, false}, {36, true}, // the first prompt is more than 365 days old now
        {1, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // 86400 seconds in a day.
        clock.advance(steps[i].daysLater * 86400);
        EXPECT_EQ(ask(), steps[i].shown);
    }
    // Every request is counted, shown or refused, so the count equals the number of steps.
    EXPECT_EQ(ReviewPrompt::requestCount(), int(steps.size()));
}

TEST_F(ReviewPrompts, TheCountSurvivesARestart)
{
    ask();
    ask();
    ask();
    // The stored dates are reloaded as after a restart; the three remain and still block a fourth.
    UserDefaults::standard().reload();
    EXPECT_EQ(ReviewPrompt::shownDates().size(), 3);
    EXPECT_FALSE(ask());
}

TEST_F(ReviewPrompts, NeedsAWindowOnScreenAndOnlyOneAtATime)
{
    window->hide();
    // With the window hidden, nothing shows.
    EXPECT_FALSE(ask());
    window->show();
    ReviewPrompt::requestReview();
    ReviewPrompt::requestReview();
    // A request while a prompt is up records no further date.
    EXPECT_EQ(ReviewPrompt::shownDates().size(), 1) << "a second request while one shows does nothing";
}

TEST_F(ReviewPrompts, StarsThenSubmitGiveTheRating)
{
    std::vector<bool> observed;
    auto previous = ReviewPrompt::setObserver([&](bool shown) { observed.push_back(shown); });
    ReviewPrompt::requestReview();
    QWidget* prompt = layerNamed(window, "reviewPrompt");
    ASSERT_NE(prompt, nullptr);
    auto* submit = prompt->findChild<QPushButton*>("reviewSubmit");
    ASSERT_NE(submit, nullptr);
    // Submit stays disabled until a star is chosen.
    EXPECT_FALSE(submit->isEnabled());
    prompt->findChild<QPushButton*>("reviewStar4")->click();
    EXPECT_TRUE(submit->isEnabled());
    submit->click();
    EXPECT_FALSE(ReviewPrompt::isShowing());
    EXPECT_EQ(ReviewPrompt::lastRating(), 4);
    // The observer was called once, with true, when the prompt showed; closing it by submitting
    // added no call.
    EXPECT_EQ(observed, std::vector<bool>({true}));
    ReviewPrompt::setObserver(previous);
}

} // namespace
