/*
 * Tests AIDrawImageViewController, the screen that shows a captured photo or a recorded video, in
 * each combination of those two inputs. The fixture sets selectedImage and outputFileURL before
 * pushing the screen, writes a small output.mp4 into the documents folder, and collects
 * share-sheet items through an observer installed in SetUp and restored in TearDown. Parameterised
 * suites check the controls each mode shows and the banner each save reports. Other tests drive
 * the ManualMediaPlayer that a video screen creates, moving its time by hand, and check the rating
 * prompt and the confirm sheet shown on close.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <string>

#include "TracingTestSupport.h"
#include "components/base/CustomNavigationBar.h"
#include "platform/base/AppPaths.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Storyboard.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/QtPrinters.h"
#include "tracing/tracing_screen/AIDrawImageViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace captureresulttest {

// Stands in for the confirm sheet: the test reads what it was given.
class ConfirmAlertViewController : public ViewController, public ConfirmAlertViewControllerInputs {
    Q_OBJECT
};
// Only its class matters: OpeningAsksForARating registers it and then compares the presented
// screen's class name.
class RateUsViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
};

// Builds a fresh 64×48 dark green image on each call. Images compare by pixels, so two calls are
// equal, which the sharing test relies on.
QImage photo()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

class CaptureResultTest : public TracingScreenTest {
protected:
    // The confirm sheet is registered under "Main" so that the close path creates the local class
    // and the test can cast to it. setObserver returns the observer it replaces, and that observer
    // is kept for TearDown.
    void SetUp() override
    {
        TracingScreenTest::SetUp();
        Storyboard::registerScreen("Main", "ConfirmAlertViewController", [] { return new ConfirmAlertViewController; });
        m_savedShareObserver = ShareSheet::setObserver([this](const ShareSheet::Item& item) { shared.append(item); });
    }
    void TearDown() override
    {
        // Puts the earlier share observer back before the base teardown, so no later test reports
        // into this fixture's list.
        ShareSheet::setObserver(std::move(m_savedShareObserver));
        TracingScreenTest::TearDown();
    }

    // A recording in the documents folder, as the tracing screen leaves it.
    QUrl writeRecording()
    {
        // mkpath makes sure the folder exists before the write on a fresh documents folder. The
        // file name output.mp4 matters: RecordingIsLookedForInTheDocumentsFolder finds this file
        // from a path elsewhere that ends in the same name.
        QDir().mkpath(AppPaths::documentsDir());
        const QString path = QDir(AppPaths::documentsDir()).filePath("output.mp4");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The bytes are not a real video. The tests set the player's duration and time themselves.
        file.write("not really a movie, the manual player does not care");
        return QUrl::fromLocalFile(path);
    }

    // Either input may be nullopt, meaning the screen gets none. Both are set before push(), so
    // they are in place when the screen loads.
    AIDrawImageViewController* open(std::optional<QImage> image, std::optional<QUrl> file)
    {
        auto* screen = new AIDrawImageViewController;
        screen->selectedImage = std::move(image);
        screen->outputFileURL = std::move(file);
        push(screen);
        return screen;
    }

    ManualMediaPlayer* player(AIDrawImageViewController* screen)
    {
        // Null whenever the screen has no player or the player is of another type. Photo mode and
        // empty mode have no player, as ModeCase's last check shows.
        return qobject_cast<ManualMediaPlayer*>(screen->avPlayer());
    }

    // Every item the share sheet received during the test, in order.
    QList<ShareSheet::Item> shared;

private:
    ShareSheet::Observer m_savedShareObserver;
};

// ---- Modes ----------------------------------------------------------------------

struct ModeCase {
    std::string name;
    bool withPhoto;
    bool withFile;
    QString title;
    // Also decides whether a player exists at all, since the test compares avPlayer() against null
    // with this flag.
    bool controlsShown;
    bool shareShown;
    bool saveShown;
};

class CaptureResultModeTest : public CaptureResultTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CaptureResultModeTest, ShowsWhatTheModeNeeds)
{
    const ModeCase& c = GetParam();
    // A case with both inputs, such as PhotoWinsOverAFile, still expects the photo layout: title
    // "Photo", no video controls, share shown.
    AIDrawImageViewController* screen = open(c.withPhoto ? std::optional<QImage>(photo()) : std::nullopt,
                                             c.withFile ? std::optional<QUrl>(writeRecording()) : std::nullopt);
    EXPECT_EQ(screen->customNavigationBar->Title(), c.title);
    EXPECT_EQ(screen->videoInteractionView->isVisible(), c.controlsShown);
    EXPECT_EQ(screen->shareButton->isVisible(), c.shareShown);
    EXPECT_EQ(screen->downloadButton->isVisible(), c.saveShown);
    EXPECT_EQ(screen->avPlayer() != nullptr, c.controlsShown);
}

// The "Nothing" case expects an empty title and no controls, no share button and no save button.
INSTANTIATE_TEST_SUITE_P(Modes, CaptureResultModeTest,
                         ::testing::Values(ModeCase{"Photo", true, false, "Photo", false, true, true},
                                           ModeCase{"PhotoWinsOverAFile", true, true, "Photo", false, true, true},
                                           ModeCase{"Video", false, true, "Video", true, false, true},
                                           ModeCase{"Nothing", false, false, "", false, false, false}),
                         CaseName());

// ---- Saving ---------------------------------------------------------------------

struct SaveCase {
    std::string name;
    bool video;
    bool libraryWritable;
    Banner::Theme theme;
    QString message;
};

class CaptureResultSaveTest : public CaptureResultTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(CaptureResultSaveTest, BannerTellsHowTheSaveWent)
{
    const SaveCase& c = GetParam();
    // A plain file at the pictures folder's path blocks the save: nothing can be created inside
    // it, so the save has to fail.
    if (!c.libraryWritable) {
        // A file where the photo library's folder should be.
        const QString pictures = AppPaths::picturesDir();
        QDir(pictures).removeRecursively();
        QFile blocker(pictures);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AIDrawImageViewController* screen = c.video ? open(std::nullopt, writeRecording()) : open(photo(), std::nullopt);

    screen->downloadButton->click();
    // Nothing is claimed before the save has answered.
    clock.runPending();
    EXPECT_TRUE(banners.isEmpty());
    // Each round runs pending clock work, and the wait ends as soon as a banner appears.
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return !banners.isEmpty();
    }));
    // Exactly one banner: the result is never reported twice.
    EXPECT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].theme, c.theme);
    if (c.libraryWritable) {
        // Where the copy went, on a line of its own.
        EXPECT_EQ(banners[0].body, c.message + "\nIn " + QDir::toNativeSeparators(AppPaths::picturesDir()));
        const QStringList saved = QDir(AppPaths::picturesDir()).entryList(QDir::Files);
        // Exactly one file must be saved. On failure the joined list shows what was found.
        ASSERT_EQ(saved.size(), 1) << saved.join(", ").toStdString();
        // The share sheet's Save Image writes a photo the same way.
        const QRegularExpression name(c.video ? "^VID_\\d{8}_\\d{6}\\.mp4$" : "^IMG_\\d{8}_\\d{6}\\.jpg$");
        EXPECT_TRUE(name.match(saved.at(0)).hasMatch()) << saved.at(0).toStdString();
    } else {
        EXPECT_EQ(banners[0].body, c.message);
    }
}

// Each failure case pairs the Error theme with a message that has no folder line. Each success
// case pairs the Info theme with a message followed by the folder.
INSTANTIATE_TEST_SUITE_P(Saves, CaptureResultSaveTest,
                         ::testing::Values(SaveCase{"PhotoSaved", false, true, Banner::Theme::Info,
                                                    "Your image has been saved to your photos."},
                                           SaveCase{"PhotoNotSaved", false, false, Banner::Theme::Error,
                                                    "Your image could not be saved to your photos."},
                                           SaveCase{"VideoSaved", true, true, Banner::Theme::Info,
                                                    "Your video has been saved to your photo library."},
                                           SaveCase{"VideoNotSaved", true, false, Banner::Theme::Error,
                                                    "Your video could not be saved to your photo library."}),
                         CaseName());

// ---- Sharing --------------------------------------------------------------------

TEST_F(CaptureResultTest, SharesAPhotoButNeverAVideo)
{
    AIDrawImageViewController* photoScreen = open(photo(), std::nullopt);
    photoScreen->shareButton->click();
    ASSERT_EQ(shared.size(), 1);
    // The shared image equals a freshly built photo(), because QImage compares by content.
    EXPECT_EQ(shared[0].image, photo());
    // The photo screen is dismissed and time moves on, so the video screen opens on a clean stack.
    photoScreen->dismiss(false);
    advance(0.5);

    AIDrawImageViewController* videoScreen = open(std::nullopt, writeRecording());
    // The handler is called directly because the share button is hidden in video mode. The count
    // stays at 1, so a video is never shared.
    videoScreen->didTapOnButtonShare();
    EXPECT_EQ(shared.size(), 1);
}

// ---- Playback -------------------------------------------------------------------

TEST_F(CaptureResultTest, RecordingPlaysAtTwiceTheSpeedAndLoops)
{
    AIDrawImageViewController* screen = open(std::nullopt, writeRecording());
    ManualMediaPlayer* p = player(screen);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rate(), 2.0);
    EXPECT_EQ(p->defaultRate(), 2.0);
    EXPECT_TRUE(p->isPlaying());

    // 10 s of recording, watched for 2.45 s: at 4.9 s of the recording.
    p->setMediaDuration(10);
    p->advance(2.45);
    EXPECT_EQ(screen->videoTimeLabel->text(), "00:00:04");

    // The end comes after 5 s of watching; it starts again at once.
    p->advance(2.55 + 0.5);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->rate(), 2.0);
    EXPECT_NEAR(p->currentTime(), 1.0, 1e-9);
    EXPECT_EQ(screen->videoTimeLabel->text(), "00:00:01");
}

TEST_F(CaptureResultTest, PlayPauseTogglesPlayback)
{
    AIDrawImageViewController* screen = open(std::nullopt, writeRecording());
    ManualMediaPlayer* p = player(screen);
    // Playback starts at once, and the button shows that by being selected.
    ASSERT_TRUE(screen->playPauseButton->isSelected());

    screen->playPauseButton->click();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(screen->playPauseButton->isSelected());
    screen->playPauseButton->click();
    // Resuming returns to the double rate, not to a normal rate of 1.
    EXPECT_EQ(p->rate(), 2.0);
    EXPECT_TRUE(screen->playPauseButton->isSelected());
}

TEST_F(CaptureResultTest, EndOfAnotherPlayerDoesNotTouchThisOne)
{
    AIDrawImageViewController* first = open(std::nullopt, writeRecording());
    AIDrawImageViewController* second = open(std::nullopt, writeRecording());
    ManualMediaPlayer* firstPlayer = player(first);
    ManualMediaPlayer* secondPlayer = player(second);
    firstPlayer->setMediaDuration(10);
    secondPlayer->setMediaDuration(10);
    // The second player reaches 3 s of its recording here. Its next 4 s of watching add 8 s,
    // passing its 10 s end, while the first player stays paused.
    secondPlayer->advance(1.5);
    firstPlayer->pause();
    const double before = firstPlayer->currentTime();

    secondPlayer->advance(4.0);
    EXPECT_EQ(firstPlayer->currentTime(), before);
    EXPECT_FALSE(firstPlayer->isPlaying());
}

TEST_F(CaptureResultTest, LeavingPausesAndDetachesThePlayer)
{
    AIDrawImageViewController* screen = open(std::nullopt, writeRecording());
    // QPointer shows whether the player still exists after the screen is covered.
    QPointer<ManualMediaPlayer> p = player(screen);
    p->setMediaDuration(10);
    p->advance(1.0);
    const QString shown = screen->videoTimeLabel->text();

    auto* next = new ViewController;
    push(next);
    ASSERT_FALSE(p.isNull());
    EXPECT_FALSE(p->isPlaying());
    // The player is still alive and is moved on by hand, but the label keeps its old text. The
    // screen no longer reads the player's time.
    p->advance(3.0);
    EXPECT_EQ(screen->videoTimeLabel->text(), shown);
}

TEST_F(CaptureResultTest, RecordingIsLookedForInTheDocumentsFolder)
{
    // Collects console output, so the test can see the screen's log lines.
    ConsoleCapture console;
    const QUrl stored = writeRecording();
    // Only the file name is used: a path elsewhere ending in output.mp4 resolves to the copy in
    // the documents folder, which replaces both the URL and the player's source.
    AIDrawImageViewController* found = open(std::nullopt, QUrl::fromLocalFile("/somewhere/else/output.mp4"));
    EXPECT_TRUE(console.lines().contains("file exist"));
    EXPECT_EQ(found->outputFileURL, stored);
    EXPECT_EQ(player(found)->source(), stored.toLocalFile());

    // Cleared so that the second open is judged only by its own log lines.
    console.clear();
    AIDrawImageViewController* missing = open(std::nullopt, QUrl::fromLocalFile("/somewhere/else/other.mp4"));
    EXPECT_TRUE(console.lines().contains("file doesnt exist"));
    EXPECT_EQ(missing->outputFileURL, QUrl::fromLocalFile("/somewhere/else/other.mp4"));
    // A name missing from the documents folder keeps the given URL, and the player gets no media.
    EXPECT_FALSE(player(missing)->hasMedia());
}

TEST_F(CaptureResultTest, OpeningAsksForARating)
{
    // Registered under "Settings", the storyboard the screen asks for its rating prompt.
    Storyboard::registerScreen("Settings", "RateUsViewController", [] { return new RateUsViewController; });
    open(photo(), std::nullopt);
    EXPECT_EQ(className(navigation->presentedViewController()), "RateUsViewController");
}

// ---- Closing --------------------------------------------------------------------

TEST_F(CaptureResultTest, CloseAsksFirstAndYesGoesBack)
{
    AIDrawImageViewController* screen = open(photo(), std::nullopt);
    // The navigation bar's left button is the close control. It asks for confirmation first
    // instead of leaving at once.
    screen->customNavigationBar->leftButton()->click();
    advance(0.5);

    auto* sheet = qobject_cast<ConfirmAlertViewController*>(navigation->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    const ConfirmAlertModelPtr model = sheet->confirmAlertModel;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->alertTitle, "ATTENTION!");
    EXPECT_EQ(model->alertDescription,
              "Are you sure you want to close this screen? Please save this video before leaving this screen.");
    EXPECT_EQ(model->buttonOneName, "YES");
    EXPECT_EQ(model->buttonTwoName, "CANCEL");
    // Only YES carries an action. CANCEL has none, so pressing it just closes the sheet.
    EXPECT_FALSE(model->buttonTwoActionBlock);
    EXPECT_EQ(top(), screen) << "asking leaves the screen as it was";

    // The sheet is dismissed first, and then YES's action is run, as the sheet itself would do.
    // That action pops back to root.
    navigation->dismiss(false);
    ASSERT_TRUE(model->buttonOneActionBlock);
    model->buttonOneActionBlock();
    advance(1.0);
    EXPECT_EQ(top(), root);
}

} // namespace captureresulttest

#include "CaptureResultTest.moc"
