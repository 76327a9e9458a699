#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "MediaTestSupport.h"
#include "platform/base/AppModule.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/RecorderModule.h"
#include "support/CaseName.h"
#include "support/ModuleBytes.h"
#include "support/MovieProbe.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace {

QString builtModule()
{
    return QDir(AppModule::folder()).filePath(RecorderModule::appFileName());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shared library that is not the recorder: Qt's own core.
QString someOtherLibrary()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&qVersion), &info);
    return QString::fromLocal8Bit(info.dli_fname);
}

// The app's module as a build from other sources would leave it: the same
// file with another build identifier.
QByteArray moduleOfAnotherBuild()
{
    return withAnotherBuildId(readAll(builtModule()));
}

class BrokenRecorderModule : public ::testing::TestWithParam<BrokenModuleCase> {
protected:
    TempHome home;
    QTemporaryDir appFolder;
    QTemporaryDir output;
};

// A module the app must not run is refused at load with the reason, and a
// recording then fails like any other: the recorder reports it with the
// reason, no file is left behind, and the process lives on.
TEST_P(BrokenRecorderModule, IsRefusedAndRecordingFailsWithTheReason)
{
    const BrokenModuleCase& c = GetParam();
    if (c.moduleBytes) {
        const QByteArray bytes = c.moduleBytes();
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(putModule(appFolder.filePath(RecorderModule::appFileName()), bytes));
    }
    const ModuleFolder beside(appFolder.path());
    RecorderModule module;
    QString loadError;
    EXPECT_FALSE(module.load(&loadError));
    for (const QString& words : c.expectedWords)
        EXPECT_TRUE(loadError.contains(words)) << loadError.toStdString();

    MovieRecorder recorder;
    RecorderReports reports(recorder);
    recorder.setWriterFactory([&module] { return module.makeWriter({}); });
    const QString path = output.filePath(QStringLiteral("output.mp4"));
    ASSERT_TRUE(recorder.startRecording(path));
    (void)recorder.pushFrame(CameraFrame(QImage(64, 48, QImage::Format_RGB32)), 0);
    recorder.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    EXPECT_EQ(reports.failedCount, 1);
    EXPECT_EQ(reports.error, loadError);
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRecorderModule,
    ::testing::Values(
        BrokenModuleCase{"MissingBesideTheApp", {}, {"is missing", "beside the app"}},
        BrokenModuleCase{
            "NotALibrary", [] { return QByteArray("not a library"); }, {"was refused", "no build identifier"}},
        BrokenModuleCase{
            "SomeOtherLibrary", [] { return readAll(someOtherLibrary()); }, {"was refused", "no build identifier"}},
        BrokenModuleCase{
            "FromAnotherBuild", &moduleOfAnotherBuild, {"was refused", "not built with this copy", "eeeeeeeeeeee"}},
        BrokenModuleCase{"CutShortAfterItsIdentifier",
                         [] { return cutAfterBuildId(readAll(builtModule())); },
                         {"was refused", "cut short"}},
        BrokenModuleCase{"NeedsWhatTheAppDoesNotLend",
                         [] { return readAll(QStringLiteral(VELUMO_UNRESOLVED_RECORDER_MODULE)); },
                         {"could not be loaded", "velumoFunctionNobodyDefines"}}),
    CaseName());

// A copied app with no module beside it does not reach back into the folder
// it was built in: this test program is such an app (the build put the
// module in the folder above it).
TEST(RecorderModule, AnAppWithoutItsModuleLooksNowhereElse)
{
    ASSERT_TRUE(QFile::exists(builtModule()));
    const ModuleFolder executableFolder({});
    EXPECT_EQ(AppModule::folder(), QCoreApplication::applicationDirPath());
    RecorderModule module;
    QString error;
    EXPECT_FALSE(module.load(&error));
    EXPECT_TRUE(error.contains("is missing")) << error.toStdString();
    EXPECT_TRUE(error.contains(QCoreApplication::applicationDirPath())) << error.toStdString();
}

TEST(RecorderModule, AModuleWithoutTheEntryPointIsRefused)
{
    AppModule module(RecorderModule::appFileName(), "velumoNoSuchEntry");
    QString error;
    EXPECT_EQ(module.entry(&error), nullptr);
    EXPECT_TRUE(error.contains("has no entry point")) << error.toStdString();
}

// The app's own module, in the folder named for it, writes a movie.
TEST(RecorderModule, AppModuleWritesAMovie)
{
    TempHome home;
    QTemporaryDir folder;
    RecorderModule module;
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
    EXPECT_EQ(movie.decodedFrames, 5);
}

} // namespace
