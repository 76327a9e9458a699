/*
 * Drives the tracing screen's camera controls on the test clock and checks what they leave: the
 * start and stop timeline, the result screen that opens, the movie file as probed afterwards, and
 * error banners when recording fails. Each test starts with the screen already on its video
 * controls. record() moves the clock in 10 ms steps and after each waits until the recorder's
 * frame queue is empty, so the file's length follows the clock; recordFor() wraps a start tap and
 * a stop tap around it, each followed by the screen's step delay. Further tests cover covering
 * screens, photos, closing mid-recording and the torch.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <functional>

#include "TracingTestSupport.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Haptics.h"
#include "platform/media/MovieRecorder.h"
#include "platform/ui/ProgressHUD.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/QtPrinters.h"
#include "tracing/tracing_screen/AIDrawImageViewController.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

class TracingCaptureTest : public TracingScreenTest {
protected:
    void SetUp() override
    {
        TracingScreenTest::SetUp();
        screen = pushOnVideoControls();
    }

    // Every recording goes to this one path, so a second recording replaces the first.
    QString recordingPath() const { return QDir(AppPaths::documentsDir()).filePath("output.mp4"); }

    // Lets the clock run in whole milliseconds, waiting for the encoder to
    // keep up, so the bounded frame queue drops nothing.
    void record(double seconds)
    {
        // Rounding instead of truncating keeps a product just under a whole number, as
        // floating-point multiplication can give, from losing a step.
        const int steps = int(std::lround(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            clock.advance(0.01);
            // When there is no recorder the clock just moves, without waiting.
            if (MovieRecorder* recorder = screen->videoOutput())
                waitUntil([recorder] { return recorder->queuedFrameCount() == 0; });
        }
    }

    int resultScreens() const
    {
        int count = 0;
        // Counted by class name across the whole stack, so a result pushed twice shows as 2.
        for (ViewController* vc : navigation->viewControllers())
            count += className(vc) == "AIDrawImageViewController";
        return count;
    }

    // Start tapped at t0, stop tapped after `seconds` of recording.
    void recordFor(double seconds)
    {
        // The recording begins one step delay after the start tap, so the middle step is shortened
        // by that delay: recordFor(2.0) records the delay, then 2.0 minus it, taps stop and waits
        // out the stop's delay.
        screen->cameraVideoButton->click();
        record(DrawingMainViewController::kRecordingStepDelay);
        ASSERT_TRUE(screen->isRecording());
        record(seconds - DrawingMainViewController::kRecordingStepDelay);
        screen->cameraVideoButton->click();
        record(DrawingMainViewController::kRecordingStepDelay);
        ASSERT_FALSE(screen->isRecording());
    }

public:
    // Public, with lastCamera, so the failure cases' spoil functions can reach them through a
    // TracingCaptureTest reference.
    DrawingMainViewController* screen = nullptr;
    using TracingScreenTest::lastCamera;
};

TEST_F(TracingCaptureTest, RecordingFollowsItsTimelineAndOpensTheResultOnce)
{
    ConsoleCapture console;
    // Reset so the count seen below is that of the start tap alone.
    Haptics::resetCount();

    // t0: a tap, the indicator, the clock text ready but hidden.
    screen->cameraVideoButton->click();
    EXPECT_EQ(Haptics::impactCount(), 1);
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:00");
    EXPECT_TRUE(screen->cameraVideoTimeLabel->isHidden());

    // Up to 0.95 s after the tap the start delay has not run out: nothing is recording and there
    // is no file yet.
    record(0.95);
    EXPECT_FALSE(screen->isRecording());
    EXPECT_FALSE(QFile::exists(recordingPath()));

    // t0 + 1.0: recording, the clock shows.
    record(0.05);
    EXPECT_TRUE(screen->isRecording());
    EXPECT_TRUE(screen->cameraVideoButton->isSelected());
    EXPECT_FALSE(screen->cameraVideoTimeLabel->isHidden());
    EXPECT_TRUE(
        console.lines().contains("Start Recording Time URL :  " + QUrl::fromLocalFile(recordingPath()).toString()));
    EXPECT_TRUE(ProgressHUD::isVisible());

    // t0 + 2.0: the indicator has gone, the clock counts.
    record(1.0);
    EXPECT_FALSE(ProgressHUD::isVisible());
    // The clock counts from when recording began at t0 + 1.0, so one second later it reads
    // 00:00:01.
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:01");
    record(1.0);
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:02");

    // t1 = t0 + 3.0: stop tapped; t1 + 1.0 the recording stops.
    screen->cameraVideoButton->click();
    EXPECT_TRUE(ProgressHUD::isVisible());
    // Stopping waits the same delay: 0.95 s after the stop tap it is still recording and the clock
    // text still reads 00:00:02.
    record(0.95);
    EXPECT_TRUE(screen->isRecording());
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:02");
    record(0.05);
    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(screen->cameraVideoTimeLabel->isHidden());
    EXPECT_EQ(screen->cameraVideoButton->tag(), 0);
    EXPECT_EQ(screen->count(), 0);
    EXPECT_TRUE(console.lines().contains(QUrl::fromLocalFile(recordingPath()).toString()));

    // The result opens once the file is finished, and only then.
    ASSERT_TRUE(waitUntil([&] { return resultScreens() > 0; }));
    EXPECT_TRUE(screen->isDelegateURLDone());
    EXPECT_TRUE(console.contains("Delegate URL :  " + QUrl::fromLocalFile(recordingPath()).toString()));
    auto* result = qobject_cast<AIDrawImageViewController*>(top());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->outputFileURL, QUrl::fromLocalFile(recordingPath()));
    EXPECT_TRUE(result->isVideoMode());

    // Lets five more seconds and further event-loop time pass with a predicate that is never true,
    // so a second result pushed late would be seen.
    advance(5.0);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(resultScreens(), 1);
    EXPECT_EQ(stackCount(), 3);

    // The camera image only, silent, H.264 in MP4, three seconds long.
    const MovieProbe movie = probeMovie(recordingPath());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codecName, "h264");
    EXPECT_TRUE(movie.formatName.contains("mp4"));
    EXPECT_EQ(movie.audioStreams, 0);
    EXPECT_EQ(QSize(movie.width, movie.height), QSize(320, 240));
    // Three seconds: from t0 + 1.0, when recording began, to t1 + 1.0, when it ended.
    EXPECT_NEAR(movie.durationSeconds, 3.0, 0.1);
}

TEST_F(TracingCaptureTest, TwoRecordingsLeaveOnlyTheSecond)
{
    // The first recording is checked to be 2 s long before it is replaced.
    recordFor(2.0);
    ASSERT_TRUE(waitUntil([&] { return resultScreens() == 1; }));
    EXPECT_NEAR(probeMovie(recordingPath()).durationSeconds, 2.0, 0.1);
    navigation->popViewController(false);
    advance(1.0);
    ASSERT_EQ(top(), screen);

    // A new session replaced the one that recorded; it runs again.
    ASSERT_TRUE(screen->session()->isRunning());
    recordFor(3.0);
    ASSERT_TRUE(waitUntil([&] { return resultScreens() == 1 && top() != screen; }));

    EXPECT_NEAR(probeMovie(recordingPath()).durationSeconds, 3.0, 0.1);
    // After the second recording only one file is left in the folder, and its length is the
    // second's.
    EXPECT_EQ(QDir(AppPaths::documentsDir()).entryList(QDir::Files), QStringList({"output.mp4"}));
}

TEST_F(TracingCaptureTest, UnwritableDocumentsFolderEndsInAnErrorBanner)
{
    // A file where the folder should be: not even the owner can write there.
    const QString documents = AppPaths::documentsDir();
    QDir(documents).removeRecursively();
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    screen->cameraVideoButton->click();
    // Long enough for the start delay to pass and the failure to show.
    record(3.0);

    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(screen->cameraVideoTimeLabel->isHidden());
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].theme, Banner::Theme::Error);
    EXPECT_EQ(banners[0].body, "The video could not be recorded. Please try again.");
    // Extra event-loop time, so a result screen opened late would still be counted.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(resultScreens(), 0);
}

TEST_F(TracingCaptureTest, ACoveringScreenLeavesTheRecordingGoingUntilTheUserStopsIt)
{
    screen->flashButton->click();
    ASSERT_TRUE(lastCamera()->isTorchOn());
    screen->cameraVideoButton->click();
    record(DrawingMainViewController::kRecordingStepDelay);
    ASSERT_TRUE(screen->isRecording());
    const double started = clock.elapsed();
    record(1.0);
    SyntheticCameraSource* camera = lastCamera();

    // Another screen comes over the tracing screen, and goes again.
    push(new ViewController);
    // While covered and recording, the camera and torch keep running, unlike the case without a
    // recording further down.
    record(2.0);
    EXPECT_TRUE(camera->isRunning());
    EXPECT_TRUE(camera->isTorchOn());
    EXPECT_TRUE(screen->isRecording());
    EXPECT_EQ(resultScreens(), 0);
    navigation->popViewController(false);
    record(1.0);
    ASSERT_EQ(top(), screen);
    // The same camera object as before the cover: no new session was made on the way back.
    EXPECT_EQ(screen->session(), camera);
    // The push took a second too: five seconds in all.
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:05");

    screen->cameraVideoButton->click();
    record(DrawingMainViewController::kRecordingStepDelay);
    // Taken after the stop delay, when the recording has ended, so the expected length runs from
    // the start to the actual end.
    const double stopped = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return resultScreens() == 1; }));
    // One recording from the start to the stop, covered time included.
    EXPECT_NEAR(probeMovie(recordingPath()).durationSeconds, stopped - started, 0.1);
}

TEST_F(TracingCaptureTest, APhotoDuringARecordingLeavesItGoingAndBothResultsOpen)
{
    screen->cameraVideoButton->click();
    record(DrawingMainViewController::kRecordingStepDelay);
    ASSERT_TRUE(screen->isRecording());
    const double started = clock.elapsed();
    record(2.0);

    // 0.4 s are let pass after switching to the photo controls before the shutter is tapped.
    screen->cameraSegmentPhotoButton->click();
    record(0.4);
    screen->cameraPhotoButton->click();
    ASSERT_TRUE(waitUntil([&] {
        // Each try moves the clock by 10 ms so pending work can run.
        record(0.01);
        return resultScreens() == 1 && top() != screen;
    }));
    auto* photo = qobject_cast<AIDrawImageViewController*>(top());
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->isPhotoMode());
    record(2.0);
    EXPECT_TRUE(screen->isRecording()) << "the photo's result must not end the recording";
    EXPECT_TRUE(banners.isEmpty());

    // Back from the photo, the user stops the recording and gets its result.
    navigation->popViewController(false);
    record(0.5);
    ASSERT_EQ(top(), screen);
    // The video controls are brought back before the stop tap.
    screen->cameraSegmentVideoButton->click();
    record(0.4);
    screen->cameraVideoButton->click();
    record(DrawingMainViewController::kRecordingStepDelay);
    const double stopped = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return resultScreens() == 1 && top() != screen; }));
    auto* video = qobject_cast<AIDrawImageViewController*>(top());
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isVideoMode());
    EXPECT_EQ(video->outputFileURL, QUrl::fromLocalFile(recordingPath()));
    const MovieProbe movie = probeMovie(recordingPath());
    ASSERT_TRUE(movie.opened);
    EXPECT_NEAR(movie.durationSeconds, stopped - started, 0.1);
}

TEST_F(TracingCaptureTest, CoveredWithoutARecordingTheCameraAndTorchRest)
{
    screen->flashButton->click();
    SyntheticCameraSource* camera = lastCamera();
    ASSERT_TRUE(camera->isTorchOn());
    push(new ViewController);
    EXPECT_FALSE(camera->isRunning());
    EXPECT_FALSE(camera->isTorchOn());
    navigation->popViewController(false);
    advance(1.0);
    // Whichever session the screen holds after returning is running with the torch on, as before
    // the cover.
    EXPECT_TRUE(screen->session()->isRunning());
    EXPECT_TRUE(screen->session()->isTorchOn());
}

TEST_F(TracingCaptureTest, ClosingTheScreenMidRecordingFinishesTheFile)
{
    screen->cameraVideoButton->click();
    record(3.0);
    ASSERT_TRUE(screen->isRecording());
    // A QPointer turns null once the screen is deleted, so it shows the screen is gone without
    // touching freed memory.
    QPointer<DrawingMainViewController> watched(screen);

    screen->backButton->click();
    advance(1.0);
    // Runs pending deferred deletions now, so a screen removed with deleteLater is gone before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());

    const MovieProbe movie = probeMovie(recordingPath());
    ASSERT_TRUE(movie.opened);
    // Of the 3.0 s recorded, the first second is the start delay, leaving 2.0; the recording goes
    // on for kPushDuration more while the screen leaves, before the file is finished.
    EXPECT_NEAR(movie.durationSeconds, 2.0 + NavigationController::kPushDuration, 0.1);
}

TEST_F(TracingCaptureTest, RecordingStartPutsTheTorchAsTheButtonShows)
{
    screen->flashButton->click();
    // Something else turned the torch off behind the screen's back.
    ASSERT_TRUE(lastCamera()->setTorch(false));
    screen->cameraVideoButton->click();
    record(1.0);
    ASSERT_TRUE(screen->isRecording());
    EXPECT_TRUE(screen->session()->isTorchOn());
    EXPECT_TRUE(screen->flashButton->isSelected());
}

// spoil breaks the recording in one way; the recording is then given a second more and stopped.
struct FailureCase {
    const char* name;
    // Runs this long after the recording has started.
    double after;
    std::function<void(TracingCaptureTest&)> spoil;
};

class TracingRecordingFailureTest : public TracingCaptureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TracingRecordingFailureTest, EndsInAnErrorBannerAndNoResult)
{
    screen->cameraVideoButton->click();
    record(1.0);
    ASSERT_TRUE(screen->isRecording());
    record(GetParam().after);
    GetParam().spoil(*this);
    record(1.0);
    screen->cameraVideoButton->click();
    record(1.0);

    // Pending clock work is run on each try until the screen has done finishing and a banner has
    // appeared.
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return !screen->isFinishingRecording() && !banners.isEmpty();
    }));
    EXPECT_EQ(banners.last().theme, Banner::Theme::Error);
    EXPECT_EQ(banners.last().body, "The video could not be recorded. Please try again.");
    EXPECT_FALSE(screen->isRecording());
    // Three more seconds pass and still no result screen opens for the failed recording.
    advance(3.0);
    EXPECT_EQ(resultScreens(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TracingRecordingFailureTest,
    ::testing::Values(
        // The encoder gets no frame at all and reports a failure.
        FailureCase{"NoFrames", 0, [](TracingCaptureTest& t) { t.lastCamera()->stopRunning(); }},
        // The file is finished but gone by the time it is reported.
        FailureCase{"FileGone", 0.2, [](TracingCaptureTest&) { QDir(AppPaths::documentsDir()).removeRecursively(); }}),
    CaseName());

TEST_F(TracingCaptureTest, PhotoOpensTheResultWithTheCameraImage)
{
    screen->cameraSegmentPhotoButton->click();
    advance(0.4);
    ASSERT_FALSE(screen->cameraPhotoView->isHidden());
    // Reset after the switch so only the shutter tap is counted.
    Haptics::resetCount();
    screen->cameraPhotoButton->click();
    EXPECT_EQ(Haptics::impactCount(), 1);
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return resultScreens() == 1;
    }));
    auto* result = qobject_cast<AIDrawImageViewController*>(top());
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isPhotoMode());
    // The camera's own frame, without the overlay picture.
    EXPECT_EQ(result->selectedImage->size(), QSize(320, 240));
}

} // namespace
