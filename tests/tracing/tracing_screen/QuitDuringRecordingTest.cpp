// Quitting while a recording is under way, the way a real process ends: the
// test runs this program again as a child that records on the tracing
// screen and then lives in the application's own event loop, and ends it by
// closing the window, quitting, or a signal from outside.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include <csignal>

#include "TracingTestSupport.h"
#include "platform/base/AppPaths.h"
#include "platform/media/MovieRecorder.h"
#include "support/CaseName.h"
#include "support/TestChild.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

const char* const kEndingVariable = "VELUMO_TEST_RECORDING_ENDING";
const char* const kChildFilter = "--gtest_filter=QuitDuringRecordingChild.*";
const char* const kRecordedMarker = "RECORDED-SECONDS ";
constexpr double kRecordedSeconds = 3.0;
constexpr int kChildTimeoutMs = 20000;

class QuitDuringRecordingChild : public TracingScreenTest {};

// The child: records on a manual clock (so the recorded length is exact),
// says how long, then runs the app's event loop until it is ended.
TEST_F(QuitDuringRecordingChild, RecordsThenRunsTheApp)
{
    const QString ending = qEnvironmentVariable(kEndingVariable);
    if (ending.isEmpty())
        GTEST_SKIP() << "runs only as the child of QuitDuringRecording";
    // The parent reads the movie from its own folder.
    AppPaths::setHomeOverride(qEnvironmentVariable("VELUMO_HOME"));
    // Before the parent hears that it may send one.
    Application::shared().quitOnTerminationSignals();

    auto* screen = new DrawingMainViewController;
    push(screen);
    screen->cameraButton->click();
    advance(0.7);
    screen->cameraSegmentVideoButton->click();
    advance(0.4);
    screen->cameraVideoButton->click();
    advance(DrawingMainViewController::kRecordingStepDelay);
    ASSERT_TRUE(screen->isRecording());
    const double started = clock.elapsed();
    for (int i = 0; i < int(kRecordedSeconds * 100); ++i) {
        clock.advance(0.01);
        waitUntil([screen] { return screen->videoOutput()->queuedFrameCount() == 0; });
    }
    std::printf("%s%.3f\n", kRecordedMarker, clock.elapsed() - started);
    std::fflush(stdout);

    if (ending == "close")
        QTimer::singleShot(0, window, [this] { window->close(); });
    else if (ending == "quit")
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    const int exitCode = Application::shared().run();
    // The process ends here as it does when main() returns: what the app
    // did not finish by itself, this test's own clean-up must not finish.
    std::fflush(stdout);
    std::_Exit(exitCode);
}

struct QuitCase {
    const char* name;
    const char* ending; // what the child does by itself: "close", "quit" or "wait"
    int signalNumber;   // sent by the test once the child has recorded; 0: none
};

void PrintTo(const QuitCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuitDuringRecording : public ::testing::TestWithParam<QuitCase> {
protected:
    TempHome home;

    // Starts the child and answers how many seconds it recorded.
    double startRecordingChild(QProcess& child)
    {
        startTestChild(child, QString::fromLatin1(kChildFilter), home.path(),
                       {{QString::fromLatin1(kEndingVariable), QString::fromLatin1(GetParam().ending)}});
        const QByteArray output = readTestChildUntil(child, kRecordedMarker, kChildTimeoutMs);
        if (output.isEmpty())
            return -1;
        const int at = output.indexOf(kRecordedMarker) + int(qstrlen(kRecordedMarker));
        return output.mid(at, output.indexOf('\n', at) - at).toDouble();
    }
};

TEST_P(QuitDuringRecording, LeavesAMovieAsLongAsWhatWasRecorded)
{
    const QuitCase& c = GetParam();
    QProcess child;
    const double recorded = startRecordingChild(child);
    ASSERT_GT(recorded, 0) << child.readAllStandardError().toStdString();
    ASSERT_NEAR(recorded, kRecordedSeconds, 0.05);
    if (c.signalNumber != 0)
        ASSERT_EQ(::kill(pid_t(child.processId()), c.signalNumber), 0);
    ASSERT_TRUE(child.waitForFinished(kChildTimeoutMs));

    const bool killed = c.signalNumber == SIGKILL;
    if (!killed) {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal itself, not by a quit";
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }

    const MovieProbe movie = probeMovie(AppPaths::documentsDir() + "/output.mp4");
    ASSERT_TRUE(movie.opened) << movie.error.toStdString();
    EXPECT_EQ(movie.codecName, "h264");
    if (killed) {
        // Nothing could finish the file: what was written before the last
        // second or so is there all the same.
        EXPECT_GE(movie.durationSeconds, recorded - 2.0);
        EXPECT_LE(movie.durationSeconds, recorded + 0.05);
        EXPECT_NEAR(movie.decodedFrames, movie.durationSeconds * 30, 1);
    } else {
        EXPECT_NEAR(movie.durationSeconds, recorded, 0.1);
        EXPECT_NEAR(movie.decodedFrames, recorded * 30, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, QuitDuringRecording,
                         ::testing::Values(QuitCase{"WindowClosed", "close", 0}, QuitCase{"ApplicationQuit", "quit", 0},
                                           QuitCase{"Terminated", "wait", SIGTERM},
                                           QuitCase{"Interrupted", "wait", SIGINT},
                                           QuitCase{"Killed", "wait", SIGKILL}),
                         CaseName());

} // namespace
