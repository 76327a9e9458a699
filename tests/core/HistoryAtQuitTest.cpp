// A history record whose save failed gets a last chance when the app quits;
// one that still cannot be written is lost, and a loss at quit is never
// silent: a console line and exit status 1, as for a recording that could not
// be finished. The test runs this program again as a child that saves while
// its data folder refuses writes, then quits through the app's own ending.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/AppDelegate.h"
#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempHome.h"
#include "support/TestChild.h"

namespace {

const char* const kFolderAtQuitVariable = "VELUMO_TEST_FOLDER_AT_QUIT";
const char* const kChildFilter = "--gtest_filter=HistoryAtQuitChild.*";
const char* const kRecordId = "made-before-quit";
constexpr int kChildTimeoutMs = 60000;

// The child: one save while the data folder refuses writes (it waits in
// memory), then the app's event loop, ended by a quit.
TEST(HistoryAtQuitChild, SavesWhileRefusedThenQuits)
{
    const QString folderAtQuit = qEnvironmentVariable(kFolderAtQuitVariable);
    if (folderAtQuit.isEmpty())
        GTEST_SKIP() << "runs only as the child of HistoryAtQuit";
    AppPaths::setHomeOverride(qEnvironmentVariable("VELUMO_HOME"));
    UserDefaults::resetStandard(UserDefaults::standardFilePath());
    Application::shared().reset();

    auto refusing = std::make_unique<ReadOnlyFolder>(AppPaths::dataDir());
    ASSERT_FALSE(DBManager::shared().saveArtImage(kRecordId, "https://img/made.png", "a lighthouse"));
    ASSERT_EQ(DBManager::shared().pendingCount(), 1);

    AppDelegate delegate;
    setAppDelegate(&delegate);
    Application::shared().setDelegate(&delegate);
    QTimer::singleShot(0, QCoreApplication::instance(), [&refusing, folderAtQuit] {
        if (folderAtQuit == "writable")
            refusing->release();
        QCoreApplication::quit();
    });
    const int exitCode = Application::shared().run();
    // The process ends here as it does when main() returns: this test's own
    // clean-up must not get a chance to write what the app did not.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

struct QuitCase {
    const char* name;
    const char* folderAtQuit; // "writable" again, or still "refusing"
    int exitCode;
    bool stored;
};

void PrintTo(const QuitCase& c, std::ostream* os)
{
    *os << c.name;
}

class HistoryAtQuit : public ::testing::TestWithParam<QuitCase> {
protected:
    TempHome home;
};

TEST_P(HistoryAtQuit, WritesTheWaitingRecordOrReportsItLost)
{
    const QuitCase& c = GetParam();
    QProcess child;
    startTestChild(child, QString::fromLatin1(kChildFilter), home.path(),
                   {{QString::fromLatin1(kFolderAtQuitVariable), QString::fromLatin1(c.folderAtQuit)}});
    ASSERT_TRUE(child.waitForFinished(kChildTimeoutMs));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    // The child leaves nothing locked behind that this test must clean up.
    QFile::setPermissions(AppPaths::dataDir(), AppPaths::privateFolderPermissions);

    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), c.exitCode) << child.readAllStandardOutput().toStdString() << errors.toStdString();

    const QString storePath = QDir(AppPaths::dataDir()).filePath(DBManager::storeFileName);
    const QString lostLine = QStringLiteral("A history record could not be saved in %1 and is lost.").arg(storePath);
    EXPECT_EQ(errors.split('\n').contains(lostLine), !c.stored) << errors.toStdString();

    DBManager store(storePath);
    const auto records = store.fetchArtImages();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), c.stored ? 1 : 0);
    if (c.stored)
        EXPECT_EQ(records->first()->id, std::optional<QString>(kRecordId));
}

INSTANTIATE_TEST_SUITE_P(Folders, HistoryAtQuit,
                         ::testing::Values(QuitCase{"WritableAgainAtQuit", "writable", 0, true},
                                           QuitCase{"StillRefusingAtQuit", "refusing", 1, false}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
