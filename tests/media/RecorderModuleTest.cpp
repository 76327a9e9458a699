/*
 * Checks that a recording whose writer module cannot be loaded fails through the recorder's usual
 * failure report, carries the loader's reason and leaves no file. Three candidates are tried: a
 * missing path, a file that is not a library, and a real library without the entry point. A second
 * test loads the module from the default candidates, writes five frames and checks with probeMovie
 * that all five decode as H.264.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "MediaTestSupport.h"
#include "platform/MovieRecorder.h"
#include "platform/RecorderModule.h"
#include "support/MovieProbe.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/CaseName.h"

namespace {

// A shared library that is not the recorder: Qt's own core.
QString someOtherLibrary()
{
    // dladdr on the address of qVersion gives the path of the loaded object that defines it: a
    // real shared library that has no recorder entry point.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&qVersion), &info);
    return QString::fromLocal8Bit(info.dli_fname);
}

// One row per broken module: the test's name, a function that places or picks the candidate file
// in the test's folder, and the words the load error must contain.
struct BrokenModuleCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> makeCandidate;
    const char* expectedError;
};

class BrokenRecorderModule : public ::testing::TestWithParam<BrokenModuleCase> {
protected:
    TempHome home;
    // Created per test, so every candidate file and every output is removed together with the
    // fixture.
    QTemporaryDir folder;
};

// A recording without its module fails like any other: the recorder reports
// it with the reason, and no file is left behind.
TEST_P(BrokenRecorderModule, RecordingFailsWithTheReason)
{
    const BrokenModuleCase& c = GetParam();
    RecorderModule module({c.makeCandidate(folder)});
    QString loadError;
    EXPECT_FALSE(module.load(&loadError));
    EXPECT_TRUE(loadError.contains(QLatin1String(c.expectedError))) << loadError.toStdString();

    MovieRecorder recorder;
    RecorderReports reports(recorder);
    recorder.setWriterFactory([&module] { return module.makeWriter({}); });
    const QString path = folder.filePath(QStringLiteral("output.mp4"));
    // Starting succeeds even though the module failed to load; the failure shows only as a report
    // afterwards.
    ASSERT_TRUE(recorder.startRecording(path));
    recorder.pushFrame(CameraFrame(QImage(64, 48, QImage::Format_RGB32)), 0);
    recorder.stopRecording();
    // Reports arrive through the event loop, so waitUntil keeps it running until the first one has
    // come.
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    EXPECT_EQ(reports.failedCount, 1);
    // The recorder's reason must be the loader's own message, word for word.
    EXPECT_EQ(reports.error, loadError);
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRecorderModule,
    ::testing::Values(
        BrokenModuleCase{"Missing", [](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("libnothing.so")); },
                         "is missing"},
        BrokenModuleCase{"NotALibrary",
                         [](const QTemporaryDir& dir) {
                             // Named like the recorder's module but holding plain text, so the
                             // dynamic loader turns it down.
                             const QString path = dir.filePath(QStringLiteral("libvelumo_recorder.so"));
                             QFile file(path);
                             file.open(QIODevice::WriteOnly);
                             file.write("not a library");
                             return path;
                         },
                         "could not be loaded"},
        BrokenModuleCase{"NoEntryPoint", [](const QTemporaryDir&) { return someOtherLibrary(); }, "has no entry point"}),
    CaseName());

// The app's own module, found where the app looks for it, writes a movie.
TEST(RecorderModule, AppModuleWritesAMovie)
{
    TempHome home;
    QTemporaryDir folder;
    RecorderModule module(RecorderModule::defaultCandidates());
    QString error;
    ASSERT_TRUE(module.load(&error)) << error.toStdString();

    std::unique_ptr<FrameWriter> writer = module.makeWriter({});
    const QString path = folder.filePath(QStringLiteral("output.mp4"));
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    ASSERT_TRUE(writer->open(path, frame.size(), &error)) << error.toStdString();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writer->writeFrame(CameraFrame(frame), i * 33333, &error)) << error.toStdString();
    ASSERT_TRUE(writer->finish(&error)) << error.toStdString();

    const MovieProbe movie = probeMovie(path);
    EXPECT_TRUE(movie.opened) << movie.error.toStdString();
    EXPECT_EQ(movie.codecName, QStringLiteral("h264"));
    // Every written frame must decode, which shows that finish flushed the encoder.
    EXPECT_EQ(movie.decodedFrames, 5);
}

} // namespace
