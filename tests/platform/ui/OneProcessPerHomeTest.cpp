// One process owns a home. These tests start the app itself as child
// processes on a temporary home (offscreen, synthetic camera) and watch what
// a later start does while the first runs, and after the first was killed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>

#include "platform/base/AppPaths.h"
#include "platform/ui/Application.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace {

constexpr int kChildTimeoutMs = 60000;

QString handedOverLine(const QString& dataFolder)
{
    return QStringLiteral("Velumo is already running with the data folder %1; its window was brought forward.")
        .arg(dataFolder);
}

class OneProcessPerHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().reset();
        QFile::setPermissions(runtime.path(), AppPaths::privateFolderPermissions);
    }
    void TearDown() override
    {
        for (QProcess* app : {&first, &second}) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(kChildTimeoutMs);
            }
        }
        Application::shared().reset();
    }

    QString dataFolder() const { return AppPaths::dataDir(); }
    QString lockPath() const { return QDir(dataFolder()).filePath(HomeLock::lockFileName); }

    // The app on this test's home, with nothing of the caller's settings.
    void start(QProcess& app)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys())
            if (name.startsWith(QLatin1String("VELUMO_")))
                environment.remove(name);
        environment.insert("VELUMO_HOME", home.path());
        environment.insert("VELUMO_CAMERA", "synthetic");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        app.setProcessEnvironment(environment);
        app.setProgram(QStringLiteral(VELUMO_APP));
        app.start();
        ASSERT_TRUE(app.waitForStarted(kChildTimeoutMs)) << app.errorString().toStdString();
    }

    // The process the home's lock names (0: none).
    qint64 lockOwner() const
    {
        QLockFile lock(lockPath());
        qint64 pid = 0;
        QString host;
        QString application;
        return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
    }

    // Waits until the app owns the home (or has ended).
    bool ownsTheHome(QProcess& app)
    {
        return waitUntil([&] { return lockOwner() == app.processId() || app.state() == QProcess::NotRunning; },
                         kChildTimeoutMs)
            && app.state() == QProcess::Running;
    }

    // Everything the app wrote, line by line.
    static QStringList consoleLines(QProcess& app)
    {
        const QString text = QString::fromLocal8Bit(app.readAllStandardOutput() + app.readAllStandardError());
        return text.split('\n', Qt::SkipEmptyParts);
    }

    // Ends the app the way the system does and answers its exit code.
    static int terminate(QProcess& app)
    {
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(kChildTimeoutMs) || app.exitStatus() != QProcess::NormalExit)
            return -1;
        return app.exitCode();
    }

    TempHome home;
    QTemporaryDir runtime;
    QProcess first;
    QProcess second;
};

TEST_F(OneProcessPerHome, ASecondStartHandsOverAndEndsWhileTheFirstRunsOn)
{
    start(first);
    ASSERT_TRUE(ownsTheHome(first)) << consoleLines(first).join('\n').toStdString();

    start(second);
    ASSERT_TRUE(second.waitForFinished(kChildTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(consoleLines(second), QStringList{handedOverLine(dataFolder())});

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(lockOwner(), first.processId());
    EXPECT_EQ(terminate(first), 0) << consoleLines(first).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath())) << "the lock goes with its process";
}

TEST_F(OneProcessPerHome, TheLockOfAKilledFirstStartIsTakenOverAtOnce)
{
    start(first);
    ASSERT_TRUE(ownsTheHome(first));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(first.waitForFinished(kChildTimeoutMs));
    ASSERT_TRUE(QFileInfo::exists(lockPath())) << "nothing removed the lock of the killed process";

    start(second);
    ASSERT_TRUE(ownsTheHome(second)) << consoleLines(second).join('\n').toStdString();
    // The new owner answers later starts as the first did.
    HomeLock later(dataFolder());
    EXPECT_EQ(later.claim(), HomeLock::Claim::handedOver) << later.message().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(terminate(second), 0) << consoleLines(second).join('\n').toStdString();
}

// This process owns the home with a real window behind another one, and the
// app started on the same home brings that window forward.
TEST_F(OneProcessPerHome, TheHandOverBringsTheOwnersWindowForward)
{
    Window* window = Application::shared().createWindow(DeviceProfile::phone());
    window->show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    window->showMinimized();

    HomeLock owner(dataFolder());
    ASSERT_EQ(owner.claim(), HomeLock::Claim::owned);
    start(second);
    // The event loop runs meanwhile: that is where the owner answers.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, kChildTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(consoleLines(second), QStringList{handedOverLine(dataFolder())});

    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
}

struct UnlockableCase {
    const char* name;
    bool dataFolderIsAFile; // else: a data folder that refuses writes
    const char* reason;
};

class UnlockableHome : public ::testing::TestWithParam<UnlockableCase> {
protected:
    TempHome home;
};

// A home whose data folder cannot hold the lock (read-only, full, not a
// folder) does not stop the app: it says so and goes on.
TEST_P(UnlockableHome, GoesOnAndSaysWhy)
{
    const UnlockableCase& c = GetParam();
    QString folder = AppPaths::dataDir();
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (c.dataFolderIsAFile) {
        folder = home.path() + "/not-a-folder";
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    } else {
        readOnly = std::make_unique<ReadOnlyFolder>(folder);
    }

    HomeLock lock(folder);
    EXPECT_EQ(lock.claim(), HomeLock::Claim::unguarded);
    EXPECT_EQ(lock.message(),
              QStringLiteral("The data folder %1 cannot hold the lock that keeps a second Velumo off it (%2); going on without it.")
                  .arg(folder, QString::fromLatin1(c.reason)));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnlockableHome,
    ::testing::Values(UnlockableCase{"ReadOnlyDataFolder", false, "no permission to write there"},
                      UnlockableCase{"DataFolderIsAFile", true, "the lock file could not be written"}),
    [](const ::testing::TestParamInfo<UnlockableCase>& info) { return std::string(info.param.name); });

} // namespace
