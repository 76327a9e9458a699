// The two rate cards: the counters and flags they keep, the review prompt
// against the store's page, the slide in and out, and the caller's closure.
#include "ShellTestSupport.h"

#include <QPushButton>

#include "core/DefaultsKey.h"
#include "platform/base/AppConfig.h"
#include "platform/storage/UserDefaults.h"
#include "shell/RateUsNewViewController.h"
#include "shell/RateUsViewController.h"
#include "support/DesktopInput.h"

namespace {

// Every test compares opened addresses with this one, so a card that opens any other page fails
// the comparison.
const char* const kReviewPage = "https://store.velumo.test/app/id42?action=write-review";

// Each test gets a plain ViewController as the window's root to present cards on, and the
// configured write-review address replaced by kReviewPage.
class RateUsTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base SetUp goes first: it creates the window, the defaults and the handlers that
        // showRoot and the cards use.
        ShellTest::SetUp();
        // The whole config is saved so TearDown can put it back and no other test sees
        // kReviewPage.
        m_savedConfig = AppConfig::current();
        AppConfig config = m_savedConfig;
        config.storeWriteReviewUrl = kReviewPage;
        AppConfig::setCurrent(config);
        host = new ViewController;
        showRoot(host);
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        AppConfig::setCurrent(m_savedConfig);
    }

    // Presents the card the way the router does and lets it slide in.
    template <class Card>
    Card* present()
    {
        auto* card = new Card;
        // The closure counts its calls and records whether the host still had a card presented
        // when it ran, so a test can tell a closure run after the dismissal from one run during
        // it.
        card->dismissBlock = [this] {
            ++closures;
            closedWhilePresented = host->presentedViewController() != nullptr;
        };
        host->present(card, true);
        // One second lets the slide-in finish; MaybeLaterAppearsAfterFiveSeconds counts this
        // second as part of its five.
        advance(1.0);
        return card;
    }

    // nullopt means the count key was never written, which is what the first card leaves behind.
    std::optional<qint64> shownCount() const { return UserDefaultsData::getInt(DefaultsKey::KAPPLESHOWNREVIEWCOUNT); }

    ViewController* host = nullptr;
    int closures = 0;
    bool closedWhilePresented = false;

private:
    AppConfig m_savedConfig;
};

// stored is the count written before the card appears (nullopt leaves the key absent); inAppPrompt
// tells whether Rate should ask for the in-app review.
struct NewRateCase {
    const char* name;
    std::optional<qint64> stored;
    bool inAppPrompt; // otherwise the store's write-review page
};

TEST_F(RateUsTest, SecondCardRatePromptsForTheFirstUsesThenOpensTheStore)
{
    // Counts below three, with an absent key read as 0, ask for the in-app prompt; three and above
    // open the store page instead: stored 2 prompts, stored 3 opens kReviewPage.
    const NewRateCase cases[] = {
        {"missing", std::nullopt, true},
        {"zero", 0, true},
        {"one", 1, true},
        {"two", 2, true},
        {"three", 3, false},
        {"seven", 7, false},
    };
    for (const NewRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in its own TempHome so the count and flags written by the previous case
        // are not read here.
        TempHome local;
        if (c.stored)
            UserDefaults::standard().setInteger(*c.stored, keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
        // The fixture resets these only once in SetUp, so each case resets its own counters.
        ReviewPrompt::resetCount();
        openedUrls.clear();
        closures = 0;

        auto* card = present<RateUsNewViewController>();
        tap(card->rateButton());
        advance(1.0);

        EXPECT_EQ(ReviewPrompt::requestCount(), c.inAppPrompt ? 1 : 0);
        EXPECT_EQ(openedUrls, c.inAppPrompt ? QList<QUrl>{} : QList<QUrl>{QUrl(kReviewPage)});
        // Whatever Rate does, the count goes up by exactly one: an absent key becomes 1, and 7
        // becomes 8.
        EXPECT_EQ(shownCount(), std::optional<qint64>(c.stored.value_or(0) + 1));
        EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KAPPLENEWREVIEWGIVEN), std::optional<bool>(true));
        EXPECT_EQ(closures, 1);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        // The prompt a case raised is closed and given time to go, so the next case starts without
        // it.
        ReviewPrompt::dismiss();
        advance(0.5);
    }
}

// The card reads its count with the store's lenient reader, as the router
// does: a count kept as text is still a count, and the next one is an integer.
TEST_F(RateUsTest, SecondCardCountsACountStoredAsText)
{
    struct TextCase {
        const char* name;
        bool rate;
        bool inAppPrompt;
    };
    // Close is tested as well, because both buttons must count.
    const TextCase cases[] = {{"rate", true, false}, {"close", false, false}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome local;
        // Text "5" is read as 5, which is three or more, so Rate opens the store page rather than
        // prompting. The count is then written back as the integer 6, which shownCount can read.
        UserDefaults::standard().setObject(QStringLiteral("5"), keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
        ReviewPrompt::resetCount();
        openedUrls.clear();
        auto* card = present<RateUsNewViewController>();
        tap(c.rate ? card->rateButton() : card->closeButton());
        advance(1.0);
        EXPECT_EQ(ReviewPrompt::requestCount(), 0);
        EXPECT_EQ(openedUrls, c.rate ? QList<QUrl>{QUrl(kReviewPage)} : QList<QUrl>{});
        EXPECT_EQ(shownCount(), std::optional<qint64>(6));
        ReviewPrompt::dismiss();
        advance(0.5);
    }
}

// nullopt in an expected field means the button must leave that key unwritten.
struct CloseCase {
    const char* name;
    bool secondCard;
    bool rate;
    std::optional<qint64> expectedShownCount;
    std::optional<bool> expectedRated;    // "KRATEUSDONE"
    std::optional<bool> expectedNewGiven; // "KAPPLENEWREVIEWGIVEN"
    int storePagesOpened;
};

TEST_F(RateUsTest, WhatEachButtonStores)
{
    // The first card never counts; its Rate sets KRATEUSDONE and opens one page. The second card's
    // Close only counts to 1 and sets neither flag.
    const CloseCase cases[] = {
        {"first card, close", false, false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"first card, rate", false, true, std::nullopt, true, std::nullopt, 1},
        {"second card, close", true, false, 1, std::nullopt, std::nullopt, 0},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome local;
        openedUrls.clear();
        closures = 0;
        // The two branches have different pointer types, so the cast gives the conditional their
        // common base.
        RateCardViewController* card = c.secondCard
            ? static_cast<RateCardViewController*>(present<RateUsNewViewController>())
            : present<RateUsViewController>();
        tap(c.rate ? card->rateButton() : card->closeButton());
        advance(1.0);
        EXPECT_EQ(shownCount(), c.expectedShownCount);
        EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE), c.expectedRated);
        EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KAPPLENEWREVIEWGIVEN), c.expectedNewGiven);
        EXPECT_EQ(openedUrls.size(), c.storePagesOpened);
        EXPECT_EQ(closures, 1);
    }
}

// Escape must act like the card's own Close: the first card writes nothing and the second counts
// to 1. Neither one marks the app as rated.
TEST_F(RateUsTest, EscapeIsEachCardsClose)
{
    for (const bool secondCard : {false, true}) {
        SCOPED_TRACE(secondCard ? "second card" : "first card");
        TempHome local;
        closures = 0;
        if (secondCard)
            present<RateUsNewViewController>();
        else
            present<RateUsViewController>();
        DesktopInput::pressKey(window, Qt::Key_Escape);
        advance(1.0);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        EXPECT_EQ(closures, 1);
        EXPECT_EQ(shownCount(), secondCard ? std::optional<qint64>(1) : std::nullopt);
        EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KRATEUSDONE), std::nullopt);
    }
}

TEST_F(RateUsTest, TheCardSlidesInAndOutAndTheClosureRunsAfterTheDismissal)
{
    // The card is built by hand rather than through present so its position can be read before it
    // is shown.
    auto* card = new RateUsViewController;
    card->dismissBlock = [this] {
        ++closures;
        closedWhilePresented = host->presentedViewController() != nullptr;
    };
    // The view is loaded so that the card's starting offset, one full screen width off to the
    // side, exists before presentation.
    card->loadViewIfNeeded();
    EXPECT_EQ(card->cardTranslation(), screenWidth());
    host->present(card, true);
    advance(1.0);
    EXPECT_EQ(card->cardTranslation(), 0);

    QPointer<RateUsViewController> watch(card);
    tap(card->closeButton());
    // The slide-out takes more than 0.15 s and at most 0.31 s: the card is partway across at the
    // first reading and fully off at the second.
    clock.advance(0.15);
    EXPECT_GT(card->cardTranslation(), 0);
    EXPECT_LT(card->cardTranslation(), screenWidth());
    EXPECT_EQ(closures, 0);
    clock.advance(0.16);
    EXPECT_EQ(card->cardTranslation(), screenWidth());
    EXPECT_EQ(closures, 0) << "the dismissal is still under way";
    advance(1.0);
    EXPECT_EQ(closures, 1);
    // The closure ran only once the host had no presented controller left.
    EXPECT_FALSE(closedWhilePresented);
}

// The frames of a card's coming and going, read beside the card: the
// backdrop fades between the screen and its dimmed shade and is never
// darker than that shade.
TEST_F(RateUsTest, TheBackdropIsNeverDarkerThanItsShadeWhileACardComesAndGoes)
{
    for (bool secondCard : {false, true}) {
        SCOPED_TRACE(secondCard ? "second card" : "first card");
        TempHome local;
        const QPoint besideTheCard(5, 5);
        // The grey level of one pixel of the window grab; a lower value means darker.
        auto shadeNow = [&] { return qGray(window->grab().toImage().pixel(besideTheCard)); };
        // The undimmed reading, taken before any card exists.
        const int screen = shadeNow();

        RateCardViewController* card = secondCard ? static_cast<RateCardViewController*>(new RateUsNewViewController)
                                                  : new RateUsViewController;
        host->present(card, true);
        QList<int> frames;
        // Forty frames of 0.025 s make one second, stepped by hand so every frame of the slide-in
        // is sampled.
        for (int frame = 0; frame < 40; ++frame) {
            clock.advance(0.025);
            QCoreApplication::processEvents();
            frames << shadeNow();
        }
        // The last slide-in frame is the fully dimmed shade, which must be more than 50 grey
        // levels darker than the bare screen.
        const int shade = frames.last();
        ASSERT_LT(shade, screen - 50) << "the card's backdrop dims the screen";

        tap(card->closeButton());
        for (int frame = 0; frame < 40; ++frame) {
            clock.advance(0.025);
            QCoreApplication::processEvents();
            frames << shadeNow();
        }
        EXPECT_EQ(host->presentedViewController(), nullptr);
        // After the slide-out the backdrop must be gone entirely, back to exactly the undimmed
        // reading.
        EXPECT_EQ(frames.last(), screen);
        QStringList shown;
        for (int value : frames)
            shown << QString::number(value);
        // Every frame of both phases is checked against the shade with 2 grey levels of slack, and
        // each failure message lists all the frames.
        for (qsizetype i = 0; i < frames.size(); ++i)
            EXPECT_GE(frames[i], shade - 2) << "frame " << i << " of " << shown.join(' ').toStdString();
        ReviewPrompt::dismiss();
        advance(0.5);
    }
}

TEST_F(RateUsTest, ASecondTapDuringTheSlideOutDoesNothing)
{
    for (bool rateFirst : {false, true}) {
        SCOPED_TRACE(rateFirst ? "rate, then close and rate" : "close, then close and rate");
        TempHome local;
        closures = 0;
        ReviewPrompt::resetCount();
        auto* card = present<RateUsNewViewController>();
        tap(rateFirst ? card->rateButton() : card->closeButton());
        // 0.1 s into the slide-out, both buttons are tapped again; the count stays at 1, a review
        // is requested only if the first tap was Rate, and the closure runs once.
        clock.advance(0.1);
        tap(card->closeButton());
        tap(card->rateButton());
        advance(1.0);
        EXPECT_EQ(shownCount(), std::optional<qint64>(1));
        EXPECT_EQ(ReviewPrompt::requestCount(), rateFirst ? 1 : 0);
        EXPECT_EQ(closures, 1);
        ReviewPrompt::dismiss();
        advance(0.5);
    }
}

TEST_F(RateUsTest, MaybeLaterAppearsAfterFiveSeconds)
{
    auto* card = present<RateUsNewViewController>();
    ASSERT_NE(card->btnMayBeLater(), nullptr);
    EXPECT_EQ(card->mayBeLaterAlpha(), 0);
    EXPECT_FALSE(card->btnMayBeLater()->isVisible());
    // 1 s + 3.9 s puts the clock at 4.9 s after presentation and the button is still hidden; at
    // 5.1 s it is fully shown.
    advance(3.9); // 1 s passed while presenting
    EXPECT_EQ(card->mayBeLaterAlpha(), 0);
    advance(0.2);
    EXPECT_EQ(card->mayBeLaterAlpha(), 1);
    EXPECT_TRUE(card->btnMayBeLater()->isVisible());
    tap(card->btnMayBeLater());
    advance(1.0);
    EXPECT_EQ(shownCount(), std::optional<qint64>(1)) << "maybe later closes like the close control";
    EXPECT_EQ(closures, 1);
}

TEST_F(RateUsTest, ClosingBeforeTheRevealLeavesTheLaterStepHarmless)
{
    auto* card = present<RateUsNewViewController>();
    tap(card->closeButton());
    advance(1.0);
    // The closed card is deleted first; the clock then passes its five-second reveal to check that
    // nothing closes again or gets presented.
    runDeferredDeletes();
    advance(5.0);
    EXPECT_EQ(closures, 1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(RateUsTest, WithoutAnActiveWindowRatingStillCountsAndCloses)
{
    auto* card = present<RateUsNewViewController>();
    // With the window hidden there is no active window. Rating then neither prompts nor opens the
    // store page, yet it still counts, marks the new review as given and closes.
    window->hide();
    card->didTapOnButtonRateUs();
    advance(1.0);
    EXPECT_EQ(ReviewPrompt::requestCount(), 0);
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_EQ(shownCount(), std::optional<qint64>(1));
    EXPECT_EQ(UserDefaultsData::getBool(DefaultsKey::KAPPLENEWREVIEWGIVEN), std::optional<bool>(true));
    EXPECT_EQ(closures, 1);
}

} // namespace
