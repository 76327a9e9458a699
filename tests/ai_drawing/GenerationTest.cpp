/*
 * Drives the AI drawing regenerate screen end to end against a local HTTP server, a test clock and
 * the shared history store, and checks what the user sees after each kind of answer.
 * GenerationTest builds on AIDrawScreenTest. The screen's first request starts when it is pushed,
 * and the progress indicator closing is taken as the sign that an answer has been handled. A
 * parameterised table maps each server answer or network state to an expected error banner and to
 * whether a picture is kept. The other tests cover the request body, layout on short windows,
 * record ids, failed history saves, when the rate card appears, paging, Continue, the Prompt
 * button and an answer that arrives after the screen is gone.
 */
#include "AIDrawTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include "ai_drawing/AIDrawRegenerateViewController.h"
#include "ai_drawing/AIDrawWidgets.h"
#include "core/CommonNavigator.h"
#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"
#include "platform/ui/ProgressHUD.h"
#include "support/ConsoleCapture.h"

namespace {

// Expected banner texts are compared as whole strings, so any change in the screen's wording
// breaks these tests.
const QString kGenericFailure = QStringLiteral("Something went wrong. Please try again later.");
// This differs from kGenericFailure only in punctuation and wording; PlainText and TimeOut expect
// this one, so the two must stay separate.
const QString kTransportFailure = QStringLiteral("Something went wrong please try after some time.");
const QString kOffline = QStringLiteral("Internet connection appears to be offline.");
const QString kNotConfigured = QStringLiteral(
    "Image generation is not available in this copy of the app: no image service address is set ([api] base_url in "
    "velumo.conf, or VELUMO_API_BASE_URL).");

// A failed fetch, which gives an empty optional, counts as zero, so here a store that cannot be
// read looks the same as an empty one.
int storedRecordCount()
{
    return int(DBManager::shared().fetchArtImages().value_or(QList<RodaruArtDatabaseModelPtr>()).size());
}

class GenerationTest : public AIDrawScreenTest {
protected:
    // The generator for a prompt, pushed on the stack (its first request goes out).
    AIDrawRegenerateViewController* openGenerator(const QString& prompt = QStringLiteral("a lighthouse at dusk"))
    {
        auto* screen = new AIDrawRegenerateViewController;
        screen->promptText = prompt;
        // No event is handled here, so the test sees the request under way.
        navigation->pushViewController(screen, false);
        return screen;
    }

    // Waits until the request under way has been answered and handled.
    bool waitForAnswer()
    {
        // The indicator is the only signal used. When a screen never shows it, as in the Offline
        // and Unconfigured cases, the wait is already satisfied.
        return waitFor([] { return !ProgressHUD::isVisible(); });
    }

    // Only error-themed bodies are kept, joined with " | ". Two errors "A" and "B" give "A | B",
    // none gives an empty string, and success banners are ignored.
    static QString errorBanners(const QList<Banner::Message>& banners)
    {
        QStringList errors;
        for (const Banner::Message& message : banners)
            if (message.theme == Banner::Theme::Error)
                errors << message.body;
        return errors.join(QStringLiteral(" | "));
    }
};

// Unconfigured: a fresh copy of the app, with no service address set.
enum class Network { Answers, Offline, Silent, Unconfigured };

// One row of the outcome table: how the network behaves, what the server answers when it does, and
// the expected error banner and save.
struct OutcomeCase {
    const char* name;
    Network network;
    // This is only used with Network::Answers. Silent replaces it with a response that never
    // comes, and the other modes send nothing.
    LocalHttpServer::Response answer;
    QString banner; // the error banner shown; empty when none
    bool saved;     // a history record and a result in the pager

    // This lets gtest print a failing case by its name instead of dumping its bytes.
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class GenerationOutcomeTest : public GenerationTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(GenerationOutcomeTest, ShowsTheBannerOfTheOutcomeAndKeepsOnlyRealPictures)
{
    const OutcomeCase& c = GetParam();
    // This must happen before openGenerator, because the first request goes out as soon as the
    // screen is pushed.
    if (c.network == Network::Offline)
        flags->setFlags(0);
    // The service address is cleared in the current config, again before the push, so the screen
    // finds no address when it starts its request.
    if (c.network == Network::Unconfigured) {
        AppConfig config = AppConfig::current();
        config.apiBaseUrl.clear();
        AppConfig::setCurrent(config);
    }
    // Silent registers a route that never answers, so only the screen's own time limit can end the
    // request.
    server.route("POST", kGenerationPath, c.network == Network::Silent ? LocalHttpServer::silence() : c.answer);

    AIDrawRegenerateViewController* screen = openGenerator();

    if (c.network == Network::Offline) {
        // Nothing is sent; the indicator closes at once.
        EXPECT_FALSE(ProgressHUD::isVisible());
        EXPECT_EQ(generationRequests().size(), 0);
    } else if (c.network != Network::Unconfigured) {
        EXPECT_TRUE(ProgressHUD::isVisible());
        EXPECT_EQ(ProgressHUD::status(), QStringLiteral("Generating Art..."));
        ASSERT_TRUE(server.waitForRequests(1));
        if (c.network == Network::Silent) {
            // The clock is moved to just under 60 s and the indicator must still be up. Another
            // 0.2 s crosses the limit, so the case pins the time-out between 59.9 s and 60.1 s.
            advance(59.9);
            EXPECT_TRUE(ProgressHUD::isVisible()) << "gave up before the 60 s time-out";
            advance(0.2);
        }
    }
    // Every case ends with the indicator hidden. The extra 0.1 s lets the banner that follows the
    // answer appear before the checks.
    ASSERT_TRUE(waitForAnswer());
    advance(0.1);

    EXPECT_EQ(errorBanners(banners), c.banner);
    // The saved flag governs four things at once: the stored record, the pager array, the index
    // label ("1/1" or "0/0") and Continue's state.
    EXPECT_EQ(storedRecordCount(), c.saved ? 1 : 0);
    EXPECT_EQ(screen->rodaruArtArray.size(), c.saved ? 1 : 0);
    EXPECT_EQ(screen->indexLabel()->text(), c.saved ? QStringLiteral("1/1") : QStringLiteral("0/0"));
    // With nothing in the pager, Continue neither works nor looks as if it would.
    EXPECT_EQ(screen->continueButton()->isEnabled(), c.saved);
    // A disabled Continue is also dimmed to half opacity, so the user does not see a button that
    // looks active but does nothing.
    EXPECT_DOUBLE_EQ(screen->continueButton()->alpha(), c.saved ? 1.0 : 0.5);
    if (c.network == Network::Unconfigured)
        EXPECT_EQ(generationRequests().size(), 0);
    // Every picture that arrives asks the router for the rate prompt once.
    EXPECT_EQ(aidrawtest::RateUsViewController::made, c.saved ? 1 : 0);
}

// The rows cover success with and without a status field. They cover a url that is null, missing
// or a file URL, all of which count as no picture. They cover service errors whose detail is
// usable, missing or blank; only a non-blank detail is shown as sent. The rest are a non-JSON
// body, offline, time-out and no service address. The naming lambda gives each instance its case
// name, e.g. Outcomes/GenerationOutcomeTest.FileUrl.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GenerationOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Url", Network::Answers,
                    LocalHttpServer::json(200, R"({"status":0,"url":"http://127.0.0.1:9/images/1.png"})"), "", true},
        OutcomeCase{"UrlWithoutStatus", Network::Answers,
                    LocalHttpServer::json(200, R"({"url":"https://example.test/art/7.png"})"), "", true},
        OutcomeCase{"NullUrl", Network::Answers, LocalHttpServer::json(200, R"({"status":0,"url":null})"),
                    kGenericFailure, false},
        OutcomeCase{"NoUrl", Network::Answers, LocalHttpServer::json(200, R"({"status":0})"), kGenericFailure, false},
        OutcomeCase{"FileUrl", Network::Answers, LocalHttpServer::json(200, R"({"url":"file:///etc/passwd"})"),
                    kGenericFailure, false},
        OutcomeCase{"StatusOneWithDetail", Network::Answers,
                    LocalHttpServer::json(500, R"({"status":1,"detail":"Prompt is not allowed."})"),
                    "Prompt is not allowed.", false},
        OutcomeCase{"ForbiddenWithDetail", Network::Answers,
                    LocalHttpServer::json(403, R"({"status":1,"detail":"Invalid or missing service key."})"),
                    "Invalid or missing service key.", false},
        OutcomeCase{"StatusWithoutDetail", Network::Answers, LocalHttpServer::json(200, R"({"status":2})"),
                    kGenericFailure, false},
        OutcomeCase{"StatusWithBlankDetail", Network::Answers,
                    LocalHttpServer::json(200, R"({"status":1,"detail":"  "})"), kGenericFailure, false},
        OutcomeCase{"PlainText", Network::Answers, LocalHttpServer::text(502, "upstream busy"), kTransportFailure,
                    false},
        OutcomeCase{"Offline", Network::Offline, {}, kOffline, false},
        OutcomeCase{"TimeOut", Network::Silent, {}, kTransportFailure, false},
        OutcomeCase{"NoServiceAddress", Network::Unconfigured, {}, kNotConfigured, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenerationTest, SendsTheTrimmedPromptWithItsInnerLineBreakAndShowsItOnOneLine)
{
    answerWithImages();
    AIDrawRegenerateViewController* screen = openGenerator(QStringLiteral("a cat\non a mat"));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitForAnswer());

    // The label joins the prompt's lines with ", ", while the request body and the stored title
    // keep the newline as typed.
    EXPECT_EQ(screen->promptTextLabel()->text(), QStringLiteral("a cat, on a mat"));
    const LocalHttpServer::Request request = generationRequests().at(0);
    // The service key is sent as a bearer token in the authorization header.
    EXPECT_EQ(request.header("authorization"), "Bearer " + kServiceKey.toUtf8());
    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(body.at("prompt"), "a cat\non a mat");
    // These are the phone sizes; ThePagerShowsOneSquarePicturePerScreenWidth shows a tablet asking
    // for 1280 wide instead.
    EXPECT_EQ(body.at("width"), 960);
    EXPECT_EQ(body.at("height"), 1280);

    const auto records = DBManager::shared().fetchArtImages();
    ASSERT_TRUE(records && records->size() == 1);
    EXPECT_EQ(records->at(0)->title, QStringLiteral("a cat\non a mat"));
    EXPECT_EQ(records->at(0)->src, imageUrl(1));
    // The id is the test clock's whole seconds since the epoch at save time, which is why pictures
    // saved within one second share an id.
    EXPECT_EQ(records->at(0)->id, QString::number(clock.now().toSecsSinceEpoch()));
}

// On a window shorter than the device (the window takes the height a small
// screen has), the pager and both actions stay whole inside the screen and
// the picture gives up height; where the window has room the picture is the
// square it always was.
TEST_F(GenerationTest, ThePagerAndTheActionsStayWholeOnAShortWindow)
{
    struct HeightCase {
        const char* name;
        DeviceProfile device;
        int height;
    };
    // Heights below a device's own height stand for windows on small screens. Only rows that keep
    // the device's own height also assert the square picture.
    const HeightCase cases[] = {
        {"phone", DeviceProfile::phone(), 844},
        {"phone on a 1366x768 screen", DeviceProfile::phone(), 747},
        {"phone on a 1024x600 screen", DeviceProfile::phone(), 552},
        {"phone at its least", DeviceProfile::phone(), 480},
        {"tablet", DeviceProfile::tablet(), 1180},
        {"tablet on a 1366x768 screen", DeviceProfile::tablet(), 720},
    };
    for (const HeightCase& c : cases) {
        DeviceProfile device = c.device;
        // Only the height is overridden, and makeWindow builds a fresh window of that size for
        // each row.
        device.screenSize.setHeight(c.height);
        makeWindow(device);
        answerWithImages();
        AIDrawRegenerateViewController* screen = openGenerator();
        ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; })) << c.name;
        // Pending events are flushed so geometry is read after the pager has laid out its first
        // picture.
        QCoreApplication::processEvents();
        ASSERT_EQ(screen->height(), c.height) << c.name;

        // Controls must end above the bottom safe-area inset, not merely above the screen's edge.
        const int usableBottom = screen->height() - screen->safeAreaInsets().bottom();
        for (const QWidget* control :
             {static_cast<QWidget*>(screen->previousButton()), static_cast<QWidget*>(screen->nextButton()),
              static_cast<QWidget*>(screen->regenerateButton()), static_cast<QWidget*>(screen->continueButton())}) {
            const QRect inScreen(control->mapTo(screen, QPoint(0, 0)), control->size());
            // QRect::bottom() is the last pixel row, so adding 1 gives the exclusive edge to
            // compare with usableBottom.
            EXPECT_LE(inScreen.bottom() + 1, usableBottom) << c.name << ": " << control->metaObject()->className();
            // Each control must start at or below the shadow view's top, and the pictures must end
            // above it, so pictures and actions never overlap.
            EXPECT_GE(inScreen.top(), screen->shadowView()->y()) << c.name;
        }
        const QRect pictures = screen->resultCollectionView()->geometry();
        EXPECT_LE(pictures.bottom() + 1, screen->shadowView()->y()) << c.name;
        const int side = int(std::lround(AIDrawRegenerateViewController::resultSide()));
        // This compares against the profile's unmodified height, so only the rows where the window
        // has the device's full height check the square side.
        if (c.height == int(c.device.screenSize.height()))
            EXPECT_EQ(pictures.height(), side) << c.name << ": the picture is square where there is room";
        // On a short window the picture may lose height, but no visible cell may be taller than
        // the pager itself.
        for (const CollectionViewCell* cell : screen->resultCollectionView()->visibleCells())
            EXPECT_LE(cell->height(), pictures.height()) << c.name << ": a picture taller than its row";
    }
}

TEST_F(GenerationTest, PicturesOfOneSecondShareAnIdAndLaterOnesDoNot)
{
    answerWithImages();
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    // The test clock does not move between these two requests, so the first two records are saved
    // within the same second.
    screen->didTapOnButtonRegenerate();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 2; }));
    // Moving the clock a full second gives the third record a later id.
    clock.advance(1.0);
    screen->didTapOnButtonRegenerate();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 3; }));

    const auto records = DBManager::shared().fetchArtImages();
    ASSERT_TRUE(records && records->size() == 3);
    // Newest first.
    EXPECT_EQ(records->at(0)->src, imageUrl(3));
    EXPECT_NE(records->at(0)->id, records->at(1)->id);
    EXPECT_EQ(records->at(1)->id, records->at(2)->id);
}

TEST_F(GenerationTest, AHistorySaveThatFailsIsToldAndWrittenWithTheNextPicture)
{
    answerWithImages();
    // The data folder cannot be made: a plain file stands in its place.
    const QString data = AppPaths::dataDir();
    // The data folder is removed and a file is created at its path, so creating the folder, and
    // with it every history save, fails.
    ASSERT_TRUE(QDir(data).removeRecursively());
    {
        // The scope closes the file at once; only its existence at that path matters.
        QFile blocker(data);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // Console output is captured from here on, so only the lines written for this failed save are
    // searched.
    ConsoleCapture console;
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    advance(0.1);
    const QString failure = QStringLiteral("Not saved to history yet; will retry.");
    EXPECT_EQ(errorBanners(banners), failure);
    // The picture still reaches the pager even though its save failed.
    EXPECT_EQ(screen->indexLabel()->text(), QStringLiteral("1/1"));
    // The banner is up for a moment: its words fit on one line of the phone.
    auto* body = window->findChild<QLabel*>(QStringLiteral("bannerBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), failure);
    // A height under two line spacings means the body takes one line.
    EXPECT_LT(body->height(), 2 * body->fontMetrics().lineSpacing()) << "the banner's words take several lines";
    // The details are on the console: which picture, which store, what happens next.
    EXPECT_TRUE(console.contains(QStringLiteral("The generated picture %1 (id ").arg(imageUrl(1))))
        << console.lines().join('\n').toStdString();
    EXPECT_TRUE(console.contains(DBManager::shared().storePath()));
    // The console reports how many records are held in memory for a later save.
    EXPECT_TRUE(console.contains(QStringLiteral("1 record(s) wait in memory")));

    // Removing the blocking file lets the next save create the folder again.
    ASSERT_TRUE(QFile::remove(data));
    clock.advance(1.0);
    screen->didTapOnButtonRegenerate();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 2; }));
    advance(0.1);
    // The banner list still holds only the first failure, so the second save raised no error. Two
    // stored records, newest first, show that the held record was written along with the new one.
    EXPECT_EQ(errorBanners(banners), failure);
    const auto records = DBManager::shared().fetchArtImages();
    ASSERT_TRUE(records && records->size() == 2);
    EXPECT_EQ(records->at(0)->src, imageUrl(2));
    EXPECT_EQ(records->at(1)->src, imageUrl(1));
}

// The rate card follows every picture and lies across the middle of the
// window, where the banner is: a banner about the picture is read first, and
// the card comes once it has gone.
TEST_F(GenerationTest, TheRateCardWaitsUntilTheHistoryBannerHasGone)
{
    answerWithImages();
    // The same blocking file makes the save fail, so a banner is up when the picture arrives.
    const QString data = AppPaths::dataDir();
    ASSERT_TRUE(QDir(data).removeRecursively());
    {
        QFile blocker(data);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    advance(0.1);
    ASSERT_TRUE(Banner::isShowing());
    EXPECT_EQ(Banner::current().body, QStringLiteral("Not saved to history yet; will retry."));
    // made counts constructions of the rate controller, so zero means the card was not even built
    // while the banner shows.
    EXPECT_EQ(aidrawtest::RateUsViewController::made, 0) << "the card came over the banner";
    EXPECT_EQ(presentedName(), QStringLiteral("none"));

    // Still up until its time is over, and the card still waits.
    advance(Banner::kShowDuration + Banner::kDuration - 0.2);
    EXPECT_TRUE(Banner::isShowing());
    EXPECT_EQ(aidrawtest::RateUsViewController::made, 0);

    // A further kShowDuration + 0.3 s goes well past the banner's end, which leaves time for the
    // waiting card to be made and presented.
    advance(Banner::kShowDuration + 0.3);
    EXPECT_FALSE(Banner::isShowing());
    EXPECT_EQ(aidrawtest::RateUsViewController::made, 1);
    EXPECT_EQ(presentedName(), QStringLiteral("RateUsViewController"));
    // Removing the file lets the data folder be created again.
    ASSERT_TRUE(QFile::remove(data));
}

// One scripted pager step: the action, the expected index label, and whether Previous and Next are
// enabled afterwards.
struct PagerStep {
    const char* action;
    QString label;
    bool previousEnabled;
    bool nextEnabled;
};

TEST_F(GenerationTest, PagerFollowsPreviousNextAndSwipes)
{
    answerWithImages();
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    EXPECT_EQ(screen->indexLabel()->text(), QStringLiteral("1/1"));
    EXPECT_FALSE(screen->previousButton()->isEnabled());
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    // With one picture both arrows are disabled and dimmed to 0.5.
    EXPECT_DOUBLE_EQ(screen->previousButton()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(screen->nextButton()->alpha(), 0.5);

    // Clicking the button, rather than calling the slot, also checks that the button is connected.
    screen->regenerateButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 2; }));
    screen->regenerateButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 3; }));
    // The newest picture is the one shown, which is why the script starts at "3/3".
    advance(0.5);

    CollectionView* pager = screen->resultCollectionView();
    // One page is the viewport width, so a swipe to page n sets the offset to n × width.
    const double page = pager->viewportSize().width();
    ConsoleCapture console;
    const std::function<void(const QString&)> act = [&](const QString& action) {
        if (action == "previous") {
            screen->previousButton()->click();
        } else if (action == "next") {
            screen->nextButton()->click();
        } else if (action.startsWith("swipe to ")) {
            // For "swipe to 2", mid(9) gives "2" and the offset becomes 2 × page. The delegate
            // call is made by hand, as the end of scrolling a real swipe would report.
            pager->setContentOffset(QPointF(action.mid(9).toInt() * page, 0));
            screen->scrollViewDidEndDecelerating(pager);
        } else if (action == "swipe between") {
            // The centre falls into the gap between two pictures.
            pager->setContentOffset(QPointF(0.5 * page, 0));
            screen->scrollViewDidEndDecelerating(pager);
        }
        // This lets any animated scroll finish before the step is checked.
        advance(0.4);
    };

    // Previous at 1/3 and Next at 3/3 leave the index unchanged, and a swipe stopped halfway
    // between the first two pictures settles on 1/3.
    const PagerStep steps[] = {
        {"start", "3/3", true, false},         {"previous", "2/3", true, true},    {"previous", "1/3", false, true},
        {"previous", "1/3", false, true},      {"next", "2/3", true, true},        {"next", "3/3", true, false},
        {"next", "3/3", true, false},          {"swipe to 1", "2/3", true, true},  {"swipe to 0", "1/3", false, true},
        {"swipe between", "1/3", false, true}, {"swipe to 2", "3/3", true, false},
    };
    for (const PagerStep& step : steps) {
        act(QString::fromLatin1(step.action));
        EXPECT_EQ(screen->indexLabel()->text(), step.label) << step.action;
        EXPECT_EQ(screen->previousButton()->isEnabled(), step.previousEnabled) << step.action;
        EXPECT_EQ(screen->nextButton()->isEnabled(), step.nextEnabled) << step.action;
        EXPECT_DOUBLE_EQ(screen->previousButton()->alpha(), step.previousEnabled ? 1.0 : 0.5) << step.action;
        EXPECT_DOUBLE_EQ(screen->nextButton()->alpha(), step.nextEnabled ? 1.0 : 0.5) << step.action;
        // Exactly one result is marked selected, and it is the one at selectedIndex.
        int selected = 0;
        for (const ArtGeneratorModelPtr& result : screen->rodaruArtArray)
            selected += result->isSelected ? 1 : 0;
        EXPECT_EQ(selected, 1) << step.action;
        EXPECT_TRUE(screen->rodaruArtArray.at(screen->selectedIndex)->isSelected) << step.action;
        // After the halfway swipe the offset is still the half page set by hand, so centring is
        // checked only for the other steps.
        if (QString::fromLatin1(step.action) == "swipe between")
            continue;
        // The selected picture is the one in the middle of the pager.
        const auto frame = pager->layoutAttributesForItemAt(IndexPath::forItem(screen->selectedIndex));
        ASSERT_TRUE(frame);
        // The selected item's centre, measured from the viewport's left edge, must be within 1 px
        // of half a page.
        EXPECT_NEAR(frame->center().x() - pager->contentOffset().x(), page / 2, 1.0) << step.action;
    }
    // Some step during the script must write a console line with exactly this text.
    EXPECT_TRUE(console.contains(QStringLiteral("IndexPath : : [0, 1]")));
}

TEST_F(GenerationTest, ContinueOpensThePreviewWithTheSelectedPicture)
{
    answerWithImages();
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    screen->didTapOnButtonRegenerate();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 2; }));
    // Previous moves to the first picture, so Continue must pass rodaruArtArray[0].
    screen->didTapOnButtonPrevious();
    // The rate prompt stand-in is presented over the stack; close it first.
    navigation->dismiss(false);
    advance(0.1);

    screen->continueButton()->click();
    advance(0.6);
    // After the push time has passed, the top controller must be the preview.
    auto* preview = qobject_cast<aidrawtest::DrawingCategoryDetailShowViewController*>(top());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->rodaruArtModel, screen->rodaruArtArray.at(0));
    // Only the generated-art model is handed over; the category and database models stay null.
    EXPECT_EQ(preview->categoryModel, nullptr);
    EXPECT_EQ(preview->rodaruArtDatabaseModel, nullptr);
}

TEST_F(GenerationTest, AFailedFirstRequestLeavesNothingToContinueWithAndRegenerateTriesAgain)
{
    server.route("POST", kGenerationPath, LocalHttpServer::json(200, R"({"status":1,"detail":"Busy, try again."})"));
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(screen->rodaruArtArray.isEmpty());

    // Continue with an empty pager does nothing, and the generator stays on top.
    screen->didTapOnButtonContinue();
    advance(0.6);
    EXPECT_EQ(top(), screen);

    // Rerouting the server before Regenerate makes the second request succeed. A total of two
    // requests shows the failed one was not retried on its own.
    answerWithImages();
    screen->didTapOnButtonRegenerate();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    EXPECT_EQ(generationRequests().size(), 2);
    EXPECT_EQ(screen->indexLabel()->text(), QStringLiteral("1/1"));
}

TEST_F(GenerationTest, PromptButtonGoesBackToThePromptKeepingTheHistory)
{
    answerWithImages();
    AIDrawRegenerateViewController* screen = openGenerator();
    ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
    // The rate prompt presented after the first picture is closed so the Prompt button can be
    // reached.
    navigation->dismiss(false);
    advance(0.1);

    screen->promptButton()->click();
    advance(0.6);
    // Going back returns to the root, and the saved record stays in the store.
    EXPECT_EQ(top(), root);
    EXPECT_EQ(storedRecordCount(), 1);
}

TEST_F(GenerationTest, AnAnswerAfterTheScreenHasGoneIsStillRememberedAndTouchesNothing)
{
    answerWithImages();
    // The screen is built by hand instead of with openGenerator so that a QPointer can watch it
    // being deleted.
    auto* generator = new AIDrawRegenerateViewController;
    generator->promptText = QStringLiteral("a lighthouse at dusk");
    QPointer<AIDrawRegenerateViewController> screen(generator);
    // No event is handled in between, so the answer cannot have been read yet.
    navigation->pushViewController(generator, false);
    ASSERT_TRUE(generator->isViewLoaded());
    ASSERT_TRUE(ProgressHUD::isVisible());
    // The screen goes before the answer has been read.
    navigation->popViewController(false);
    // Pending deferred deletes are delivered so the popped screen is destroyed now; a null
    // QPointer then proves it is gone before the answer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(screen.isNull());

    // The late answer is still saved, with the prompt the screen had, even though no screen is
    // left to show it.
    ASSERT_TRUE(waitFor([] { return storedRecordCount() == 1; }));
    advance(0.2);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(errorBanners(banners), QString());
    // The late answer produces no banner, no rate card and no navigation.
    EXPECT_EQ(aidrawtest::RateUsViewController::made, 0);
    EXPECT_EQ(top(), root);
    const auto records = DBManager::shared().fetchArtImages();
    EXPECT_EQ(records->at(0)->src, imageUrl(1));
    EXPECT_EQ(records->at(0)->title, QStringLiteral("a lighthouse at dusk"));
}

TEST_F(GenerationTest, ThePagerShowsOneSquarePicturePerScreenWidth)
{
    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        makeWindow(device);
        answerWithImages();
        AIDrawRegenerateViewController* screen = openGenerator();
        ASSERT_TRUE(waitFor([&] { return screen->rodaruArtArray.size() == 1; }));
        // The item is square with a side of the screen width minus 32; for example, a screen 400
        // wide gives 368.
        const double side = device.screenSize.width() - 32;
        const auto frame = screen->resultCollectionView()->layoutAttributesForItemAt(IndexPath::forItem(0));
        ASSERT_TRUE(frame);
        EXPECT_DOUBLE_EQ(frame->size().width(), side) << device.model.toStdString();
        EXPECT_DOUBLE_EQ(frame->size().height(), side) << device.model.toStdString();
        const nlohmann::json body = nlohmann::json::parse(generationRequests().last().body.toStdString());
        // The last request is read because requests pile up across devices. The width asked for is
        // 1280 on a tablet and 960 otherwise.
        EXPECT_EQ(body.at("width"), device.isTablet() ? 1280 : 960);
    }
}

} // namespace
