/*
 * Records short movies through MovieRecorder and VideoWriter and checks each result by decoding it
 * with probeMovie: size, frame count, duration, codec and the colour at known points of the
 * synthetic pattern. Recorder tests start a recording, push or produce frames and stop, then wait
 * in the event loop until RecorderReports has seen finished or failed. Only then do they inspect
 * the file and counters. Other tests cover the failure paths that must leave no file, and dropping
 * when the writer is held. They also cover owner-only permissions, finishNow answering directly
 * instead of reporting, a file copied mid-write still playing, and a destroyed writer removing its
 * file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "MediaTestSupport.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/TempHome.h"

namespace {

// image.pixel gives a QRgb; wrapping it in QColor lets colourDistance compare it with the
// pattern's colours.
QColor pixelAt(const QImage& image, QPoint point)
{
    return QColor(image.pixel(point));
}

// Where a point of the camera frame lands in the (possibly smaller) movie.
QPoint scaled(QPoint point, QSize from, QSize to)
{
    // Multiplies before dividing so integer truncation happens once. E.g. x = 160 from 321 to 320
    // wide gives 160 × 320 / 321 = 159.
    return QPoint(point.x() * to.width() / from.width(), point.y() * to.height() / from.height());
}

// Records `frameCount` synthetic frames straight from the camera.
void recordFromCamera(SyntheticCameraSource& camera, MovieRecorder& recorder, const QString& path, int frameCount)
{
    // Matching the camera's rate is what makes the expected duration frameCount / frameRate.
    recorder.setFrameRate(camera.frameRate());
    recorder.setQueueCapacity(frameCount); // this test checks content, not dropping
    // Each produceFrame call below then reaches the recorder through this sink.
    ASSERT_TRUE(camera.addFrameSink(recorder.frameSink()));
    ASSERT_TRUE(recorder.startRecording(path));
    for (int i = 0; i < frameCount; ++i)
        camera.produceFrame();
    // Stopping does not wait for the file; callers wait for the report before reading it.
    recorder.stopRecording();
}

// expectedMovieSize is the camera size with odd sides rounded down to even, as the 321×181 →
// 320×180 row shows.
struct RecordingCase {
    const char* name;
    QSize cameraSize;
    int frameRate;
    int frameCount;
    QSize expectedMovieSize;
};

class SyntheticRecording : public ::testing::TestWithParam<RecordingCase> {
protected:
    TempHome home;
};

TEST_P(SyntheticRecording, ReopensAsSilentH264WithTheLastFrameShown)
{
    const RecordingCase& c = GetParam();
    SyntheticCameraSource camera(c.cameraSize, c.frameRate);
    MovieRecorder recorder;
    RecorderReports reports(recorder);
    const QString path = AppPaths::documentsDir() + "/output.mp4";

    recordFromCamera(camera, recorder, path, c.frameCount);
    // Waits for either report first, so a failure shows its error in the next assertion instead of
    // timing out.
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    ASSERT_EQ(reports.finishedCount, 1) << reports.error.toStdString();
    EXPECT_EQ(reports.path, path);
    // RecorderReports records whether every report arrived on the main thread, although the file
    // is written elsewhere.
    EXPECT_TRUE(reports.allOnMainThread);
    EXPECT_FALSE(recorder.isRecording());
    // None dropped because recordFromCamera sized the queue to hold every frame.
    EXPECT_EQ(recorder.droppedFrameCount(), 0);
    EXPECT_EQ(recorder.writtenFrameCount(), c.frameCount);

    const MovieProbe movie = probeMovie(path);
    ASSERT_TRUE(movie.opened) << movie.error.toStdString();
    EXPECT_EQ(movie.streamCount, 1);
    EXPECT_EQ(movie.codecName, "h264");
    EXPECT_EQ(QSize(movie.width, movie.height), c.expectedMovieSize);
    EXPECT_EQ(movie.decodedFrames, c.frameCount);
    // E.g. 45 frames at 30 fps should last 1.5 s, within 0.1 s.
    EXPECT_NEAR(movie.durationSeconds, double(c.frameCount) / c.frameRate, 0.1);

    // The box of the last frame is where the pattern put it, and the grey
    // band where it left is grey again: the last frame is really the last.
    ASSERT_FALSE(movie.lastFrame.isNull());
    // Pattern indices start at 0, so the last frame produced has index frameCount − 1.
    const qint64 lastIndex = c.frameCount - 1;
    const QRect box = SyntheticCameraSource::movingBoxRect(c.cameraSize, lastIndex, c.frameRate);
    const QRect firstBox = SyntheticCameraSource::movingBoxRect(c.cameraSize, 0, c.frameRate);
    // If the last box still overlapped the first, the grey check below would sample the box and
    // prove nothing about which frame is last.
    ASSERT_FALSE(box.intersects(firstBox)) << "the case must move the box off its first place";
    const QSize movieSize(movie.width, movie.height);
    // The tolerance of 30 allows for colour loss in h264 and yuv420p while still telling the box
    // from the grey band.
    EXPECT_LE(colourDistance(pixelAt(movie.lastFrame, scaled(box.center(), c.cameraSize, movieSize)),
                             SyntheticCameraSource::movingBoxColor()),
              30);
    EXPECT_LE(colourDistance(pixelAt(movie.lastFrame, scaled(firstBox.center(), c.cameraSize, movieSize)),
                             SyntheticCameraSource::greyBandColor()),
              30);
    // The red bar (sixth of seven) keeps its colour through yuv420p.
    const QPoint redBar(c.cameraSize.width() * 11 / 14, c.cameraSize.height() / 4);
    // The sixth of seven bars spans 10/14 to 12/14 of the width, so 11/14 is its middle; a quarter
    // of the height samples it above any lower part of the pattern.
    EXPECT_LE(colourDistance(pixelAt(movie.lastFrame, scaled(redBar, c.cameraSize, movieSize)), QColor(191, 0, 0)), 30);
}

INSTANTIATE_TEST_SUITE_P(Media, SyntheticRecording,
                         ::testing::Values(RecordingCase{"EvenSize30fps", QSize(320, 240), 30, 45, QSize(320, 240)},
                                           RecordingCase{"OddSidesRoundDown", QSize(321, 181), 30, 40, QSize(320, 180)},
                                           RecordingCase{"TwentyFiveFps", QSize(256, 144), 25, 50, QSize(256, 144)}),
                         CaseName());

// Recording twice to one path must leave one file holding only the second recording.
TEST(MovieRecorder, SecondRecordingToTheSamePathReplacesTheFirst)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    SyntheticCameraSource camera(QSize(160, 120), 30);
    MovieRecorder recorder;
    RecorderReports reports(recorder);

    recordFromCamera(camera, recorder, path, 10);
    ASSERT_TRUE(waitUntil([&] { return reports.total() == 1; }));
    ASSERT_EQ(reports.finishedCount, 1);
    ASSERT_TRUE(QFile::exists(path));

    // Raised from 10 so all 20 frames of the second recording fit without dropping.
    recorder.setQueueCapacity(20);
    ASSERT_TRUE(recorder.startRecording(path));
    // Checked right after start, before any frame: starting is what removes the old file.
    EXPECT_FALSE(QFile::exists(path)) << "the old recording must be gone as the new one starts";
    for (int i = 0; i < 20; ++i)
        camera.produceFrame();
    recorder.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() == 2; }));
    ASSERT_EQ(reports.finishedCount, 2) << reports.error.toStdString();

    EXPECT_EQ(probeMovie(path).decodedFrames, 20);
    // Only output.mp4 may remain, so no temporary or leftover file sits beside it.
    EXPECT_EQ(QDir(AppPaths::documentsDir()).entryList(QDir::Files), QStringList{"output.mp4"});
}

TEST(MovieRecorder, StartingWhileThePreviousFileIsFinishingReportsItFirst)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    MovieRecorder recorder;
    RecorderReports reports(recorder);
    const QImage frame = SyntheticCameraSource::renderPattern(QSize(64, 48), 0, 30);

    ASSERT_TRUE(recorder.startRecording(path));
    (void)recorder.pushFrame(frame, 0);
    recorder.stopRecording();
    // No event loop turn in between: the first report must not come after
    // the second recording has started.
    ASSERT_TRUE(recorder.startRecording(path));
    // Already 1 with no event loop turn since stopRecording, so starting again finished and
    // reported the first file synchronously.
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_TRUE(recorder.isRecording());
    (void)recorder.pushFrame(frame, 0);
    recorder.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() == 2; }));
    EXPECT_EQ(reports.finishedCount, 2);
    // One frame, so the file holds the second recording alone and none of the first.
    EXPECT_EQ(probeMovie(path).decodedFrames, 1);
}

struct FailureCase {
    const char* name;
    bool unwritableFolder;
    // A non-negative value makes the instrumented writer fail once that many frames have been
    // written.
    int failAfterFrames; // -1: the writer never fails by itself
    int framesPushed;
    const char* errorContains;
};

class RecordingFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    TempHome home;
};

TEST_P(RecordingFailure, IsReportedOnTheMainThreadAndLeavesNoFile)
{
    const FailureCase& c = GetParam();
    QString folder = AppPaths::documentsDir();
    // A path below a plain file cannot be created, so the failure comes from the file system
    // itself, not the instrumented writer.
    if (c.unwritableFolder) {
        // A path below a plain file cannot be created, even by root.
        QFile blocker(folder + "/not-a-folder");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        // fileName() is the plain file's path, so `path` becomes a file name inside a file.
        folder = blocker.fileName();
    }
    const QString path = folder + "/output.mp4";

    MovieRecorder recorder;
    const auto controls = InstrumentedWriter::installIn(recorder, 64);
    controls->failAfterFrames = c.failAfterFrames;
    RecorderReports reports(recorder);

    ASSERT_TRUE(recorder.startRecording(path));
    for (int i = 0; i < c.framesPushed; ++i)
        (void)recorder.pushFrame(SyntheticCameraSource::renderPattern(QSize(96, 64), i, 30), i * 33333);
    recorder.stopRecording();

    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    EXPECT_EQ(reports.failedCount, 1);
    EXPECT_EQ(reports.finishedCount, 0);
    EXPECT_TRUE(reports.allOnMainThread);
    EXPECT_EQ(reports.path, path);
    // The expected fragments: the unwritable case must name output.mp4, the midway case "disk
    // full", and stopping with no frames "No frames".
    EXPECT_TRUE(reports.error.contains(c.errorContains)) << reports.error.toStdString();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFile::exists(path));
    // Only cases that fail after writing frames can prove a half-written file was removed, not
    // merely never created.
    if (c.failAfterFrames > 0)
        EXPECT_TRUE(controls->fileExistedAtFailure) << "the case must fail with a half-written file";
}

INSTANTIATE_TEST_SUITE_P(Media, RecordingFailure,
                         ::testing::Values(FailureCase{"UnwritableFolder", true, -1, 3, "output.mp4"},
                                           FailureCase{"WriterFailsMidway", false, 3, 6, "disk full"},
                                           FailureCase{"NoFramesBeforeStop", false, -1, 0, "No frames"}),
                         CaseName());

TEST(MovieRecorder, FailureEndsTheRecordingBeforeItIsStopped)
{
    TempHome home;
    QFile blocker(AppPaths::documentsDir() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    MovieRecorder recorder;
    RecorderReports reports(recorder);

    // No stopRecording before the wait: the write failure alone must end the recording and report
    // it.
    ASSERT_TRUE(recorder.startRecording(blocker.fileName() + "/output.mp4"));
    (void)recorder.pushFrame(SyntheticCameraSource::renderPattern(QSize(64, 48), 0, 30), 0);
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    EXPECT_EQ(reports.failedCount, 1);
    EXPECT_FALSE(recorder.isRecording());
    // Once failed, the recorder refuses further frames instead of queueing them.
    EXPECT_FALSE(recorder.pushFrame(SyntheticCameraSource::renderPattern(QSize(64, 48), 1, 30), 33333));
    // Neither this stop nor the event loop turn below may add a second report.
    recorder.stopRecording(); // nothing more to report
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.total(), 1);
}

TEST(MovieRecorder, SlowWriterMakesTheQueueDropAndCountNewFrames)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    constexpr int capacity = 4;
    constexpr int framesWhileBlocked = 10;
    MovieRecorder recorder;
    const auto controls = InstrumentedWriter::installIn(recorder, capacity);
    // The writer blocks inside its first frame until `release` is signalled, so the queue can fill
    // while it is held.
    controls->holdFirstFrame = true;
    RecorderReports reports(recorder);
    const QSize size(96, 64);

    ASSERT_TRUE(recorder.startRecording(path));
    ASSERT_TRUE(recorder.pushFrame(SyntheticCameraSource::renderPattern(size, 0, 30), 0));
    // Waits up to 60 s for the writer to be inside the first frame, so the queue is empty and the
    // writer busy before the burst.
    ASSERT_TRUE(controls->firstFrameEntered.tryAcquire(1, 60000));

    int taken = 0;
    // 10 frames against a queue of 4: the first 4 are taken and the other 6 refused and counted as
    // dropped.
    for (int i = 1; i <= framesWhileBlocked; ++i) {
        if (recorder.pushFrame(SyntheticCameraSource::renderPattern(size, i, 30), i * 33333))
            ++taken;
        EXPECT_LE(recorder.queuedFrameCount(), capacity);
    }
    EXPECT_EQ(taken, capacity);
    EXPECT_EQ(recorder.droppedFrameCount(), framesWhileBlocked - capacity);

    controls->release.release();
    recorder.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    ASSERT_EQ(reports.finishedCount, 1) << reports.error.toStdString();
    // The held first frame plus the 4 queued ones: 5 frames written.
    EXPECT_EQ(recorder.writtenFrameCount(), 1 + capacity);
    EXPECT_EQ(recorder.droppedFrameCount(), framesWhileBlocked - capacity);

    // The frames that made it keep their own times: a valid movie as long as
    // the frames taken span.
    const MovieProbe movie = probeMovie(path);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.decodedFrames, 1 + capacity);
    // 5 frames at 30 fps span about 0.167 s.
    EXPECT_NEAR(movie.durationSeconds, (capacity + 1) / 30.0, 0.1);
}

TEST(VideoWriter, FramesOfAnotherSizeAreScaledToTheMovieSize)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/sizes.mp4";
    VideoWriter writer;
    QString error;
    // The size given to open fixes the movie size for all later frames.
    ASSERT_TRUE(writer.open(path, QSize(200, 100), &error)) << error.toStdString();
    ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(QSize(200, 100), 0, 30), 0, &error));
    // A frame twice the size, to be scaled down to 200×100.
    ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(QSize(400, 200), 1, 30), 33333, &error));
    // A repeated timestamp must not make the muxer refuse the frame.
    ASSERT_TRUE(writer.writeFrame(
        SyntheticCameraSource::renderPattern(QSize(200, 100), 2, 30).convertToFormat(QImage::Format_RGB888), 33333,
        &error))
        << error.toStdString();
    // Three frames in: two of the pattern size, one twice that size, and one in another pixel
    // format sharing a timestamp.
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();

    const MovieProbe movie = probeMovie(path);
    EXPECT_EQ(QSize(movie.width, movie.height), QSize(200, 100));
    EXPECT_EQ(movie.decodedFrames, 3);
}

struct PrivacyCase {
    const char* name;
    mode_t processMask;
    bool fileAlreadyThere; // left world-readable by someone else
};

void PrintTo(const PrivacyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Member initialisers run in declaration order: umask(0) sets the mask to 0 and returns the
// previous one, which TearDown restores after each case.
class PrivateMovieFile : public ::testing::TestWithParam<PrivacyCase> {
protected:
    void TearDown() override { ::umask(m_savedMask); }
    TempHome home;
    mode_t m_savedMask = ::umask(0);
};

TEST_P(PrivateMovieFile, IsReadableByItsOwnerOnly)
{
    const PrivacyCase& c = GetParam();
    ::umask(c.processMask);
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    if (c.fileAlreadyThere) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older movie");
        old.close();
        // The old file is left at 0644, readable by group and others.
        ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    VideoWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(path, QSize(64, 48), &error)) << error.toStdString();
    // Private from its first byte, not only once finished.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 0777 keeps only the permission bits; 0600 is read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(QSize(64, 48), 0, 30), 0, &error));
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();

    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(probeMovie(path).decodedFrames, 1);
}

// The rows cover a usual mask, no mask and an existing file already readable by others; each must
// still end at 0600.
INSTANTIATE_TEST_SUITE_P(Media, PrivateMovieFile,
                         ::testing::Values(PrivacyCase{"OpenProcessMask", 022, false},
                                           PrivacyCase{"NoMaskAtAll", 0, false},
                                           PrivacyCase{"ReplacesAReadableFile", 022, true}),
                         CaseName());

// What a kill or a power cut leaves is the file as the writer had written it
// at that moment: a copy taken while the writer is still at work.
TEST(VideoWriter, FileCutShortPlaysUpToItsLastFragment)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    const QString cut = AppPaths::documentsDir() + "/cut.mp4";
    constexpr int frameRate = 30;
    constexpr double recordedSeconds = 4.5;
    const QSize size(160, 120);
    // Options carries the frame rate the writer encodes at.
    VideoWriter writer(VideoWriter::Options{frameRate});
    QString error;
    ASSERT_TRUE(writer.open(path, size, &error)) << error.toStdString();
    // 4.5 s at 30 fps is 135 frames.
    const int frames = int(recordedSeconds * frameRate);
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(size, i, frameRate),
                                      i * 1000000LL / frameRate, &error));
    // Copying while the writer is still open captures the file as a sudden stop would leave it.
    ASSERT_TRUE(QFile::copy(path, cut));
    // Discards the writer's own output; only the copy is examined.
    writer.abort();

    const MovieProbe movie = probeMovie(cut);
    ASSERT_TRUE(movie.opened) << movie.error.toStdString();
    EXPECT_EQ(movie.codecName, "h264");
    // At most the fragment under way (a second) and the frames inside the
    // encoder are lost.
    EXPECT_GE(movie.durationSeconds, recordedSeconds - 2.0);
    EXPECT_LE(movie.durationSeconds, recordedSeconds);
    // At least 2.5 s at 30 fps, i.e. 75 frames, must survive.
    EXPECT_GE(movie.decodedFrames, int((recordedSeconds - 2.0) * frameRate));
    // Frame count and duration must agree within one frame, so no frames are missing from the
    // middle.
    EXPECT_NEAR(movie.decodedFrames, movie.durationSeconds * frameRate, 1);
    // Still in its true colours: the red bar stays red.
    ASSERT_FALSE(movie.lastFrame.isNull());
    // No scaling is needed here: the movie keeps the frame size.
    EXPECT_LE(
        colourDistance(pixelAt(movie.lastFrame, QPoint(size.width() * 11 / 14, size.height() / 4)), QColor(191, 0, 0)),
        30);
}

struct FinishNowCase {
    const char* name;
    int framesPushed;
    int failAfterFrames;
    // True means stopRecording runs before finishNow, so finishNow must wait for a file already
    // finishing.
    bool stoppedBefore; // the file is already being finished in the background
    bool expectedSuccess;
};

void PrintTo(const FinishNowCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecorderFinishNow : public ::testing::TestWithParam<FinishNowCase> {
protected:
    TempHome home;
};

TEST_P(RecorderFinishNow, WaitsForTheFileAndAnswersInsteadOfReporting)
{
    const FinishNowCase& c = GetParam();
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    MovieRecorder recorder;
    const auto controls = InstrumentedWriter::installIn(recorder, 64);
    controls->failAfterFrames = c.failAfterFrames;
    RecorderReports reports(recorder);

    ASSERT_TRUE(recorder.startRecording(path));
    for (int i = 0; i < c.framesPushed; ++i)
        ASSERT_TRUE(recorder.pushFrame(SyntheticCameraSource::renderPattern(QSize(96, 64), i, 30), i * 33333));
    if (c.stoppedBefore)
        recorder.stopRecording();

    QString error;
    // finishNow blocks until the file is done and returns success or failure with its error.
    EXPECT_EQ(recorder.finishNow(&error), c.expectedSuccess) << error.toStdString();
    EXPECT_FALSE(recorder.isRecording());
    if (c.expectedSuccess) {
        // Finished on return, without a turn of the event loop.
        EXPECT_EQ(probeMovie(path).decodedFrames, c.framesPushed);
    } else {
        EXPECT_FALSE(error.isEmpty());
        // On failure the partly written file must be gone by the time finishNow returns.
        EXPECT_FALSE(QFile::exists(path));
    }
    QCoreApplication::processEvents();
    // Even after an event loop turn, no finished or failed arrives: finishNow's return value takes
    // their place.
    EXPECT_EQ(reports.total(), 0) << "the answer replaces the report";
    QString again;
    EXPECT_TRUE(recorder.finishNow(&again)) << "nothing is left to finish";
}

// WriterFails pushes 6 frames with a failure after 3; NoFrames fails for lack of frames; both must
// return false.
INSTANTIATE_TEST_SUITE_P(Media, RecorderFinishNow,
                         ::testing::Values(FinishNowCase{"UnderWay", 20, -1, false, true},
                                           FinishNowCase{"AlreadyStopped", 20, -1, true, true},
                                           FinishNowCase{"WriterFails", 6, 3, false, false},
                                           FinishNowCase{"NoFrames", 0, -1, false, false}),
                         CaseName());

TEST(VideoWriter, DestroyedBeforeFinishLeavesNoFile)
{
    TempHome home;
    const QString path = AppPaths::documentsDir() + "/abandoned.mp4";
    {
        VideoWriter writer;
        QString error;
        ASSERT_TRUE(writer.open(path, QSize(64, 48), &error));
        ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(QSize(64, 48), 0, 30), 0, &error));
        // The file is already on disk while the writer works.
        ASSERT_TRUE(QFile::exists(path));
    }
    // Destroying the writer without finish removes what it had written.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
