// The how-to video screens: the video of the device kind, looping and
// stopping, and the how-to continue's choice of advert, tracing screen and
// review request.
#include "DrawingTabTestSupport.h"

#include <QDir>
#include <QFile>

#include "core/AdManager.h"
#include "core/ArtGeneratorModel.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "platform/base/AppPaths.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/Storyboard.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoPresentViewController.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"

namespace {

using Tracing = drawingtabtest::DrawingMainViewController;

// Fixture for the how-to screen. It inherits the window, manual clock, scripted adverts and the
// banner and review recorders that DrawingTabTest sets up.
class HowToTest : public DrawingTabTest {
protected:
    // Opens the how-to screen from the blank root through the common navigator. It then lets 0.5 s
    // of the manual clock pass so the push settles, and returns the top screen cast to the how-to
    // type, or null if another screen ended on top. A category, a generated art model or both may
    // be passed, and the third argument is always null here.
    DrawingLearnHowToDoViewController* openHowTo(CategoryModelPtr category, ArtGeneratorModelPtr art = nullptr)
    {
        commonNavigator().openLearnHowToDo(std::move(category), std::move(art), nullptr, root);
        advance(0.5);
        return qobject_cast<DrawingLearnHowToDoViewController*>(top());
    }
};

TEST_F(HowToTest, PlaysTheVideoOfTheDeviceKindInALoop)
{
    // Each device profile must pick its own bundled video file, so both profiles are tried in one
    // test with the window rebuilt for each.
    for (const auto& [device, name] : {std::pair{DeviceProfile::phone(), QString("LearnHowToDoDraw_iPhone.mp4")},
                                       std::pair{DeviceProfile::tablet(), QString("LearnHowToDoDraw_iPad.mp4")}}) {
        // makeWindow replaces the previous window, so the tablet pass starts from a fresh
        // navigation stack rather than on top of the phone pass.
        makeWindow(device);
        DrawingLearnHowToDoViewController* howTo = openHowTo(category("Animals", 2));
        ASSERT_TRUE(howTo);
        auto* player = qobject_cast<ManualMediaPlayer*>(howTo->avPlayer());
        ASSERT_TRUE(player);
        // Only the file name at the end of the source is checked, because the folder it lives in
        // depends on the temporary data folder.
        EXPECT_TRUE(player->source().endsWith("/" + name)) << player->source().toStdString();
        EXPECT_TRUE(player->hasMedia());
        EXPECT_TRUE(player->isPlaying());
        // The player's view must be parented to the screen's video area, so the video shows inside
        // the layout slot meant for it.
        EXPECT_EQ(howTo->avPlayerController()->playerView()->parentWidget(), howTo->videoView());

        // With a 4 s clip, advancing 3 s and then 2 s reaches 5 s, one second past the end. A
        // looping player must be playing again with its time near zero.
        player->setMediaDuration(4);
        player->advance(3);
        player->advance(2); // past the end
        EXPECT_TRUE(player->isPlaying()) << "it starts again";
        // The 1.01 s tolerance accepts either 0 s or the 1 s overshoot carried into the new run.
        EXPECT_NEAR(player->currentTime(), 0, 1.01);
    }
}

TEST_F(HowToTest, TheVideoStopsForGoodWhenTheScreenIsCovered)
{
    DrawingLearnHowToDoViewController* howTo = openHowTo(category("Animals", 2));
    ASSERT_TRUE(howTo);
    auto* player = qobject_cast<ManualMediaPlayer*>(howTo->avPlayer());
    // Pushing any screen over the how-to covers it. Playback must stop and the player controller
    // must detach.
    navigation->pushViewController(new ViewController, false);
    advance(0.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(howTo->avPlayerController()->isAttached());
    // A 1 s clip advanced 5 s passes its end several times. A covered screen must stay stopped
    // rather than being restarted by the loop handling.
    player->setMediaDuration(1);
    player->advance(5);
    EXPECT_FALSE(player->isPlaying()) << "the loop does not restart it";
}

TEST_F(HowToTest, AMissingVideoLeavesAnEmptyAreaAndSaysSo)
{
    // A file where the video copy must go: the video cannot be had.
    QDir().mkpath(AppPaths::cacheDir());
    // A plain file named "videos" in the cache folder stops a folder of that name from being made
    // there, so copying the video out fails.
    QFile blocker(AppPaths::cacheDir() + "/videos");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Captures console output from here on, so the failure message can be checked for the missing
    // file's name.
    ConsoleCapture console;
    DrawingLearnHowToDoViewController* howTo = openHowTo(category("Animals", 2));
    ASSERT_TRUE(howTo);
    // With no video the screen keeps no player at all, not an empty one.
    EXPECT_FALSE(howTo->avPlayer());
    EXPECT_TRUE(console.contains("LearnHowToDoDraw_iPhone.mp4"));
    // Covering the screen afterwards runs the stop path with no player. This part has no assertion
    // and passes as long as it completes.
    navigation->pushViewController(new ViewController, false);
    advance(0.2);
}

TEST_F(HowToTest, ThePresentedScreenPlaysUntilItIsClosed)
{
    // The presented variant comes from the "Drawing" storyboard and is shown over the root without
    // animation, unlike the pushed how-to screen.
    ViewController* sheet = Storyboard::instantiate("Drawing", "DrawingLearnHowToDoPresentViewController");
    ASSERT_TRUE(qobject_cast<DrawingLearnHowToDoPresentViewController*>(sheet));
    root->present(sheet, false);
    advance(0.5);
    auto* player = qobject_cast<ManualMediaPlayer*>(
        static_cast<DrawingLearnHowToDoPresentViewController*>(sheet)->avPlayer());
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    // The custom navigation bar's left button closes the sheet. After a second the player must be
    // stopped and the root must have nothing presented.
    static_cast<DrawingLearnHowToDoPresentViewController*>(sheet)->customNavigationBar()->leftButton()->click();
    advance(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(root->presentedViewController());
}

// Over the tracing screen the sheet's video card keeps its rounded corners
// in the sheet's own colour: the camera image (here a red screen) never
// shows through them, whatever the video view paints.
TEST_F(HowToTest, TheVideoCardsCornersShowTheSheetNotTheScreenBeneath)
{
    // A red root background makes any leak through the card's corners plain in the window grab.
    root->setBackgroundColor(Qt::red);
    ViewController* sheet = Storyboard::instantiate("Drawing", "DrawingLearnHowToDoPresentViewController");
    // Presented with animation this time, so a full second passes before the window is grabbed.
    root->present(sheet, true);
    advance(1.0);
    QWidget* card = sheet->findChild<QWidget*>(QStringLiteral("videoCard"));
    ASSERT_NE(card, nullptr);
    QWidget* window = sheet->window();
    const QRect cardInWindow(card->mapTo(window, QPoint(0, 0)), card->size());
    const QImage shot = window->grab().toImage();
    // The reference colour is read 4 px to the left of the card, half way down. That point lies on
    // the sheet outside the card.
    const QColor sheetColour = shot.pixelColor(card->mapTo(window, QPoint(-4, card->height() / 2)));
    // A rounded card leaves its exact corner pixels unpainted, so each must match the sheet
    // colour. QRect's topRight and bottomRight lie one pixel inside the right and bottom edges, so
    // all four points are on the card.
    const std::vector<QPoint> corners = {cardInWindow.topLeft(), cardInWindow.topRight(), cardInWindow.bottomLeft(),
                                         cardInWindow.bottomRight()};
    for (const QPoint& corner : corners) {
        const QColor seen = shot.pixelColor(corner);
        EXPECT_EQ(seen, sheetColour) << "corner " << corner.x() << "," << corner.y() << " shows "
                                     << seen.name().toStdString();
    }
}

// ---- continue --------------------------------------------------------------

enum class Input { Drawing, Unselected, Generated };
// Which full-screen adverts are loaded into the advert manager before continue is tapped.
enum class Held { None, Interstitial, Rewarded, Both };
// Outcomes: tracing screen then review, review then tracing screen, the named advert first with
// tracing and review after it closes, or no reaction at all.
enum class Expect { TracingAtOnce, ReviewThenTracing, Interstitial, Rewarded, Nothing };

// One row of the continue table. An empty count means the show-count key is left unwritten.
struct ContinueCase {
    const char* name;
    std::optional<int> count;
    Input input;
    Held held;
    Expect expect;
};

// Makes gtest print a case by its name in failure output rather than as raw bytes.
inline void PrintTo(const ContinueCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the decision test once per ContinueCase row, each row in a fresh fixture.
class ContinueDecisionTest : public HowToTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(ContinueDecisionTest, ChoosesTheAdvertByTheCountAndInput)
{
    const ContinueCase& c = GetParam();
    // Adverts are switched on so a held advert can be chosen. The flag itself loads nothing.
    setAdvertsFlag(true);
    std::shared_ptr<ScriptedAd> interstitial;
    std::shared_ptr<ScriptedAd> rewarded;
    if (c.held == Held::Interstitial || c.held == Held::Both)
        interstitial = loadAdvert(FullScreenAd::Kind::Interstitial);
    if (c.held == Held::Rewarded || c.held == Held::Both)
        rewarded = loadAdvert(FullScreenAd::Kind::Rewarded);
    // Only a present count is written. The no-count rows leave the key as the fixture left it.
    if (c.count)
        UserDefaults::standard().setInteger(*c.count, keyText(DefaultsKey::KCATEGORYDETAILSHOWCOUNT));

    // Three drawings. The Drawing input marks the second one selected, and the other inputs leave
    // all three unselected.
    CategoryModelPtr drawings = category("Animals", 3);
    if (c.input == Input::Drawing)
        drawings->drawingArray.at(1)->isSelected = true;
    // The art model is built for every row but is passed only for Generated, which opens the
    // how-to with no category.
    ArtGeneratorModelPtr art = std::make_shared<ArtGeneratorModel>(nlohmann::json{{"url", "qrc:/test/g.png"}});
    DrawingLearnHowToDoViewController* howTo = c.input == Input::Generated ? openHowTo(nullptr, art)
                                                                           : openHowTo(drawings);
    ASSERT_TRUE(howTo);

    // The order of the review request and the tracing screen.
    QStringList order;
    // The review observer is swapped for one that appends "review" to the order list and still
    // counts the request. The old observer is kept for restoring at the end.
    const int reviewsBefore = reviewRequests;
    const auto oldObserver = ReviewPrompt::setObserver([&](bool) {
        order << "review";
        ++reviewRequests;
    });
    Tracing::onMade = [&order] { order << "tracing"; };

    // One tap, then 0.5 s, so any advert, push or review request has happened before the checks.
    howTo->continueButton()->click();
    advance(0.5);

    switch (c.expect) {
    case Expect::TracingAtOnce:
        EXPECT_EQ(order, (QStringList{"tracing", "review"}));
        break;
    case Expect::ReviewThenTracing:
        EXPECT_EQ(order, (QStringList{"review", "tracing"}));
        break;
    case Expect::Interstitial:
    case Expect::Rewarded: {
        // For an advert outcome only the expected kind is presented, once. Nothing else happens
        // until it is dismissed, and then the tracing screen comes before the review.
        std::shared_ptr<ScriptedAd> shown = c.expect == Expect::Interstitial ? interstitial : rewarded;
        std::shared_ptr<ScriptedAd> other = c.expect == Expect::Interstitial ? rewarded : interstitial;
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->presentCount, 1);
        if (other)
            EXPECT_EQ(other->presentCount, 0);
        EXPECT_TRUE(order.isEmpty()) << "nothing until the advert closes";
        shown->dismiss();
        advance(0.5);
        EXPECT_EQ(order, (QStringList{"tracing", "review"}));
        break;
    }
    // An unselected category with a stored count gets no reaction: no review, no tracing screen,
    // and the how-to stays on top.
    case Expect::Nothing:
        EXPECT_TRUE(order.isEmpty());
        EXPECT_EQ(top(), howTo);
        break;
    }
    if (c.expect != Expect::Nothing) {
        auto* tracing = qobject_cast<Tracing*>(top());
        ASSERT_TRUE(tracing);
        if (c.input == Input::Generated) {
            EXPECT_EQ(tracing->rodaruArtModel, art);
        } else {
            EXPECT_EQ(tracing->categoryModel, drawings);
        }
        EXPECT_EQ(reviewRequests, reviewsBefore + 1);
    }
    // Restores the saved review observer and clears the construction hook so they do not carry
    // into other tests.
    ReviewPrompt::setObserver(oldObserver);
    Tracing::onMade = nullptr;
}

// Sample readings of the table. With no count, every input goes on at once. At count 2, a selected
// drawing gets the interstitial only if one is held, and a generated image asks for the review
// first. At count 3, a selected drawing gets the rewarded advert only if held, and a generated
// image goes on at once. Count 5 also gets the rewarded advert.
INSTANTIATE_TEST_SUITE_P(
    Table, ContinueDecisionTest,
    ::testing::Values(
        ContinueCase{"NoCountDrawing", std::nullopt, Input::Drawing, Held::Both, Expect::TracingAtOnce},
        ContinueCase{"NoCountGenerated", std::nullopt, Input::Generated, Held::Both, Expect::TracingAtOnce},
        ContinueCase{"NoCountUnselected", std::nullopt, Input::Unselected, Held::Both, Expect::TracingAtOnce},
        ContinueCase{"Two_DrawingInterstitial", 2, Input::Drawing, Held::Both, Expect::Interstitial},
        ContinueCase{"Two_DrawingNoInterstitial", 2, Input::Drawing, Held::Rewarded, Expect::TracingAtOnce},
        ContinueCase{"Two_Generated", 2, Input::Generated, Held::Both, Expect::ReviewThenTracing},
        ContinueCase{"Two_Unselected", 2, Input::Unselected, Held::Both, Expect::Nothing},
        ContinueCase{"Three_DrawingRewarded", 3, Input::Drawing, Held::Both, Expect::Rewarded},
        ContinueCase{"Three_DrawingNoRewarded", 3, Input::Drawing, Held::Interstitial, Expect::TracingAtOnce},
        ContinueCase{"Three_Generated", 3, Input::Generated, Held::Both, Expect::TracingAtOnce},
        ContinueCase{"Three_Unselected", 3, Input::Unselected, Held::Both, Expect::Nothing},
        ContinueCase{"Five_DrawingRewarded", 5, Input::Drawing, Held::Rewarded, Expect::Rewarded}),
    CaseName());

// ---- a double tap on continue ------------------------------------------------

struct DoubleTapCase {
    // Row for the double-tap test, with the same fields as ContinueCase except the outcome.
    const char* name;
    std::optional<int> count;
    Input input;
    Held held;
};

inline void PrintTo(const DoubleTapCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContinueDoubleTapTest : public HowToTest, public ::testing::WithParamInterface<DoubleTapCase> {};

// Checks that repeated taps open a single tracing screen and make a single review request, and
// that continue works again after coming back.
TEST_P(ContinueDoubleTapTest, OpensOneTracingScreenAndWorksAgainAfterComingBack)
{
    const DoubleTapCase& c = GetParam();
    setAdvertsFlag(true);
    std::shared_ptr<ScriptedAd> advert;
    // At most one advert is held per row, so advert points to whichever kind the row names, or
    // stays null.
    if (c.held == Held::Interstitial)
        advert = loadAdvert(FullScreenAd::Kind::Interstitial);
    if (c.held == Held::Rewarded)
        advert = loadAdvert(FullScreenAd::Kind::Rewarded);
    if (c.count)
        UserDefaults::standard().setInteger(*c.count, keyText(DefaultsKey::KCATEGORYDETAILSHOWCOUNT));
    CategoryModelPtr drawings = category("Animals", 3);
    // The first drawing is selected so the drawing input has something to continue with.
    drawings->drawingArray.at(0)->isSelected = true;
    ArtGeneratorModelPtr art = std::make_shared<ArtGeneratorModel>(nlohmann::json{{"url", "qrc:/test/g.png"}});
    DrawingLearnHowToDoViewController* howTo = c.input == Input::Generated ? openHowTo(nullptr, art)
                                                                           : openHowTo(drawings);
    ASSERT_TRUE(howTo);
    const int reviewsBefore = reviewRequests;

    // Both taps land before the clock moves, so the second arrives while the first continue's
    // advert or push is still pending.
    howTo->continueButton()->click();
    howTo->continueButton()->click(); // while the advert or the tracing screen comes in
    advance(0.5);
    if (advert) {
        EXPECT_EQ(advert->presentCount, 1);
        // A tap made while the advert is up must be ignored as well. Dismissing the advert then
        // lets the one pending continue finish.
        howTo->continueButton()->click(); // behind the advert
        advert->dismiss();
        advance(0.5);
    }
    // One tracing screen and a stack of three (root, how-to, tracing) show that only one push
    // happened.
    EXPECT_EQ(Tracing::made, 1);
    EXPECT_EQ(stackCount(), 3);
    EXPECT_EQ(reviewRequests, reviewsBefore + 1);

    // Popping back to the how-to must clear its continuing state, so a fresh tap opens a second
    // tracing screen.
    navigation->popViewController(false);
    advance(0.2);
    EXPECT_FALSE(howTo->isContinuing());
    howTo->continueButton()->click();
    advance(0.5);
    EXPECT_EQ(Tracing::made, 2) << "continue works again once back";
}

// The paths are: no count, a generated image at count 2, count 2 with nothing held, and each
// advert kind at the count that, per the decision table, picks it.
INSTANTIATE_TEST_SUITE_P(Paths, ContinueDoubleTapTest,
                         ::testing::Values(DoubleTapCase{"NoCount", std::nullopt, Input::Drawing, Held::None},
                                           DoubleTapCase{"GeneratedImage", 2, Input::Generated, Held::None},
                                           DoubleTapCase{"NoAdvertHeld", 2, Input::Drawing, Held::None},
                                           DoubleTapCase{"Interstitial", 2, Input::Drawing, Held::Interstitial},
                                           DoubleTapCase{"Rewarded", 3, Input::Drawing, Held::Rewarded}),
                         CaseName());

// Adverts stay off here, as the fixture leaves them. Counts 1, 2, 3 and 7 must all open the
// tracing screen straight away.
TEST_F(HowToTest, WithAdvertsOffEveryPathGoesOnAtOnce)
{
    for (int count : {1, 2, 3, 7}) {
        UserDefaults::standard().setInteger(count, keyText(DefaultsKey::KCATEGORYDETAILSHOWCOUNT));
        CategoryModelPtr drawings = category("Animals", 3);
        drawings->drawingArray.at(0)->isSelected = true;
        DrawingLearnHowToDoViewController* howTo = openHowTo(drawings);
        ASSERT_TRUE(howTo);
        // The counter is static and grows across the loop's passes, so each pass compares against
        // its own starting value.
        const int before = Tracing::made;
        howTo->continueButton()->click();
        advance(0.5);
        EXPECT_EQ(Tracing::made, before + 1) << count;
        // Once the tracing screen covers the how-to, its video must be stopped.
        EXPECT_FALSE(qobject_cast<ManualMediaPlayer*>(howTo->avPlayer())->isPlaying())
            << "covered by the tracing screen";
        // Back to the root so the next pass opens a fresh how-to with the new count.
        navigation->popToRootViewController(false);
        advance(0.2);
    }
}

} // namespace
