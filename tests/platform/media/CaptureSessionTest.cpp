// The capture session plugs its recorder into the camera for a recording
// and nowhere else: once the recording ends, however it ends, the camera's
// frames no longer reach the recorder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <functional>

#include "MediaTestSupport.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/HandFedCameraSource.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

namespace {

using State = MovieRecorder::State;

class CaptureSessionTest : public ::testing::Test {
public:
    // Frames of one running pattern, whichever camera they come from.
    void feed(HandFedCameraSource& source, int frames)
    {
        for (int i = 0; i < frames; ++i, ++m_frameIndex)
            source.feed(SyntheticCameraSource::renderPattern(QSize(64, 48), m_frameIndex, 30), m_frameIndex * 33333);
    }

    TempHome home;
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    const QString secondPath = AppPaths::documentsDir() + "/second.mp4";
    HandFedCameraSource camera;
    HandFedCameraSource otherCamera;
    CaptureSession session;
    const std::shared_ptr<InstrumentedWriter::Controls> controls = InstrumentedWriter::installIn(*session.recorder(),
                                                                                                 64);
    RecorderReports reports{*session.recorder()};

private:
    int m_frameIndex = 0;
};

struct EndingCase {
    const char* name;
    int failAfterFrames; // -1: the writer never fails
    std::function<void(CaptureSessionTest&)> end;
    State stateAfter;
    int framesInMovie; // of the recording that ended
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureSessionEnding : public CaptureSessionTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(CaptureSessionEnding, LeavesTheRecorderUnplugged)
{
    const EndingCase& c = GetParam();
    controls->failAfterFrames = c.failAfterFrames;
    session.setCamera(&camera);
    ASSERT_TRUE(session.startRecording(path));
    EXPECT_EQ(session.recorder()->frameRate(), camera.frameRate());
    feed(camera, 3);

    c.end(*this);
    EXPECT_EQ(session.state(), c.stateAfter);

    // A recording started on the recorder behind the session's back would
    // take any frame still sent its way: it must get none.
    MovieRecorder& recorder = *session.recorder();
    const bool restarted = !recorder.isRecording();
    if (restarted)
        ASSERT_TRUE(recorder.startRecording(secondPath));
    feed(camera, 5);
    feed(otherCamera, 5);
    QString error;
    EXPECT_EQ(recorder.finishNow(&error), !restarted) << error.toStdString();
    if (restarted)
        EXPECT_TRUE(error.contains("No frames")) << error.toStdString();
    EXPECT_EQ(probeMovie(path).decodedFrames, c.framesInMovie);
}

INSTANTIATE_TEST_SUITE_P(
    Media, CaptureSessionEnding,
    ::testing::Values(
        EndingCase{"Stopped", -1, [](CaptureSessionTest& t) { t.session.stopRecording(); }, State::Finishing, 3},
        EndingCase{"StoppedAndReported", -1,
                   [](CaptureSessionTest& t) {
                       t.session.stopRecording();
                       ASSERT_TRUE(waitUntil([&] { return t.reports.finishedCount == 1; }));
                   },
                   State::Idle, 3},
        // Not stopped by anyone: the failure itself ends the recording.
        EndingCase{"WriterFailed", 2,
                   [](CaptureSessionTest& t) { ASSERT_TRUE(waitUntil([&] { return t.reports.failedCount == 1; })); },
                   State::Idle, 0},
        EndingCase{"FinishedNow", -1, [](CaptureSessionTest& t) { EXPECT_TRUE(t.session.finishNow()); }, State::Idle,
                   3},
        // The recording goes on, but no camera feeds it any more.
        EndingCase{"CameraLetGo", -1, [](CaptureSessionTest& t) { t.session.setCamera(nullptr); }, State::Recording, 3},
        EndingCase{"CameraReplaced", -1, [](CaptureSessionTest& t) { t.session.setCamera(&t.otherCamera); },
                   State::Recording, 3}),
    CaseName());

struct RefusedStartCase {
    const char* name;
    // The camera the session is given, made by the case (null: none).
    std::function<std::unique_ptr<CameraSource>()> makeCamera;
    bool deleteCameraBeforeStart;
    State stateAfter;
    int failedReports;
};

void PrintTo(const RefusedStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureSessionRefusedStart : public CaptureSessionTest, public ::testing::WithParamInterface<RefusedStartCase> {};

TEST_P(CaptureSessionRefusedStart, EndsIdleWithNoFileAndFailsAloudOnlyWhenStarted)
{
    const RefusedStartCase& c = GetParam();
    std::unique_ptr<CameraSource> source = c.makeCamera ? c.makeCamera() : nullptr;
    session.setCamera(source.get());
    if (c.deleteCameraBeforeStart)
        source.reset();

    EXPECT_FALSE(session.startRecording(path));
    EXPECT_EQ(session.state(), c.stateAfter);
    ASSERT_TRUE(waitUntil([&] { return session.state() == State::Idle; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.failedCount, c.failedReports);
    EXPECT_EQ(reports.finishedCount, 0);
    if (c.failedReports > 0)
        EXPECT_TRUE(reports.error.contains("No frames")) << reports.error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Media, CaptureSessionRefusedStart,
                         ::testing::Values(
                             // Nothing to record from: the recorder is never started.
                             RefusedStartCase{"NoCamera", nullptr, false, State::Idle, 0},
                             RefusedStartCase{"CameraDeletedMeanwhile",
                                              [] { return std::make_unique<HandFedCameraSource>(); }, true, State::Idle,
                                              0},
                             // A camera without a device takes no sink: the recording that had
                             // started ends as a failed one, and says so.
                             RefusedStartCase{"CameraWithoutDevice", [] { return std::make_unique<NoCameraSource>(); },
                                              false, State::Finishing, 1}),
                         CaseName());

TEST_F(CaptureSessionTest, EndingMidRecordingFinishesTheMovieAndLetsGoOfTheCamera)
{
    auto ending = std::make_unique<CaptureSession>();
    (void)InstrumentedWriter::installIn(*ending->recorder(), 64);
    ending->setCamera(&camera);
    ASSERT_TRUE(ending->startRecording(path));
    feed(camera, 4);

    ending.reset();
    // The camera lives on; its frames have nowhere to go.
    feed(camera, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(probeMovie(path).decodedFrames, 4);
}

TEST_F(CaptureSessionTest, EachRecordingIsPluggedIntoTheCameraOfItsStart)
{
    session.setCamera(&camera);
    ASSERT_TRUE(session.startRecording(path));
    feed(camera, 2);
    session.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() == 1; }));

    session.setCamera(&otherCamera);
    ASSERT_TRUE(session.startRecording(secondPath));
    feed(camera, 5);
    feed(otherCamera, 3);
    session.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() == 2; }));
    ASSERT_EQ(reports.finishedCount, 2) << reports.error.toStdString();
    EXPECT_EQ(probeMovie(path).decodedFrames, 2);
    EXPECT_EQ(probeMovie(secondPath).decodedFrames, 3);
}

} // namespace
