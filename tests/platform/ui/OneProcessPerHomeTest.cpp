// One process owns a home. These tests start the app itself as child
// processes on a temporary home (offscreen, synthetic camera) and watch what
// a later start does while the first runs, and after the first was killed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/AppPaths.h"
#include "platform/ui/Application.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace {

constexpr int kChildTimeoutMs = 60000;
// How long a claim in this process waits for an owner that cannot answer
// (its event loop is this process's, which the claim blocks).
constexpr int kUnansweredWithinMs = 300;

QString handedOverLine(const QString& dataFolder)
{
    return QStringLiteral("Velumo is already running with the data folder %1; its window was brought forward.")
        .arg(dataFolder);
}

QString unguardedLine(const QString& dataFolder, const QString& reason)
{
    return QStringLiteral(
               "The data folder %1 cannot hold the lock that keeps a second Velumo off it (%2); going on without it.")
        .arg(dataFolder, reason);
}

// A lock file as every Qt program writes it: process, program, host,
// machine, boot.
void writeLockFile(const QString& path, qint64 pid, const QString& host, const QByteArray& machineId)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::number(pid) + "\nvelumo\n" + host.toUtf8() + '\n' + machineId + '\n'
               + QSysInfo::bootUniqueId() + '\n');
}

// A process number that ran here and is gone.
qint64 goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A connected abstract local socket to `name`, or -1; gives up after the
// time limit while the listener's queue stays full.
int connectTo(const QString& name, int timeoutMs)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8();
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Another program of this user holding the name the app listened on for a
// home: it answers from a thread of its own, so the app's start and the
// test's event loop go on meanwhile.
class Squatter {
public:
    enum class Behaviour { answersWrongly, answersShown, neverAnswers, neverAccepts };

    Squatter(const QString& name, Behaviour behaviour)
        : m_behaviour(behaviour)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = name.toUtf8();
        std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
        m_listening = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), length) == 0
            && ::listen(m_listener, 64) == 0 && ::pipe2(m_stop, O_CLOEXEC) == 0;
        if (m_listening)
            m_thread = std::thread([this] { serve(); });
    }
    ~Squatter()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const ssize_t written = ::write(m_stop[1], "x", 1);
            m_thread.join();
            ::close(m_stop[0]);
            ::close(m_stop[1]);
        }
        for (int fd : m_held)
            ::close(fd);
        ::close(m_listener);
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool isListening() const { return m_listening; }

private:
    void serve()
    {
        pollfd watched[2] = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        const nfds_t count = m_behaviour == Behaviour::neverAccepts ? 1 : 2;
        while (::poll(watched, count, -1) >= 0 && !(watched[0].revents & POLLIN)) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            if (m_behaviour == Behaviour::answersWrongly || m_behaviour == Behaviour::answersShown) {
                const char* answer = m_behaviour == Behaviour::answersShown ? "shown\n" : "busy\n";
                // The start it answers may already have hung up on it (a
                // listener of another user is refused unheard): no SIGPIPE.
                [[maybe_unused]] const ssize_t written = ::send(connection, answer, std::strlen(answer), MSG_NOSIGNAL);
                ::close(connection);
            } else {
                m_held.push_back(connection);
            }
        }
    }

    Behaviour m_behaviour;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    bool m_listening = false;
    std::thread m_thread;
    std::vector<int> m_held;
};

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

    // Where the home's owner answers later starts, as its lock file says.
    QString ownersSocket() const
    {
        QFile file(lockPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().split('\n');
        return lines.size() > 5 ? QString::fromUtf8(lines[5]) : QString();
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

// A data folder that is not a folder cannot hold the lock: the app says so
// and goes on.
TEST(UnlockableHome, ADataFolderThatIsAFileGoesOnAndSaysWhy)
{
    TempHome home;
    const QString folder = home.path() + "/not-a-folder";
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    HomeLock lock(folder);
    EXPECT_EQ(lock.claim(), HomeLock::Claim::unguarded);
    EXPECT_EQ(lock.message(), unguardedLine(folder, "the lock file could not be written"));
}

// A read-only data folder holds the lock all the same (the lock is on the
// folder); only the lock file cannot be written there, which one line says,
// and a later start finds the owner by the folder's name.
TEST(UnlockableHome, AReadOnlyDataFolderIsStillOwnedAndSaysWhereLaterStartsAsk)
{
    TempHome home;
    Application::shared().reset();
    const QString folder = AppPaths::dataDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    ReadOnlyFolder readOnly(folder);
    ConsoleCapture console;

    HomeLock lock(folder);
    EXPECT_EQ(lock.claim(), HomeLock::Claim::owned) << lock.message().toStdString();
    EXPECT_EQ(console.lines(),
              QStringList{QStringLiteral("The data folder %1 cannot hold the lock file that tells later starts where "
                                         "this one answers (no permission to write there); they ask by the folder's "
                                         "name.")
                              .arg(folder)});
    // Asked from this process, whose event loop does not run meanwhile.
    HomeLock later(folder, HomeLock::flockExclusive, ::getuid(), kUnansweredWithinMs);
    EXPECT_EQ(later.claim(), HomeLock::Claim::unanswered) << later.message().toStdString();
    Application::shared().reset();
}

// A home restored from another machine keeps that machine's lock file, which
// names a process that cannot be running here: the start takes it over and
// says so once.
TEST_F(OneProcessPerHome, ALockFileFromAnotherMachineIsTakenOver)
{
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    // The number of a process running here, so only the machine tells.
    writeLockFile(lockPath(), QCoreApplication::applicationPid(), "elsewhere", "0123456789abcdef0123456789abcdef");

    start(first);
    ASSERT_TRUE(ownsTheHome(first)) << consoleLines(first).join('\n').toStdString();
    // The lock is taken before the line is written.
    QStringList lines;
    waitUntil(
        [&] {
            lines += consoleLines(first);
            return !lines.filter("took the lock over").isEmpty();
        },
        kChildTimeoutMs);
    EXPECT_EQ(lines.filter("took the lock over").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(
        lines.filter("took the lock over").value(0),
        QStringLiteral(
            "The data folder %1 was locked by process %2 on elsewhere, another machine; this start took the lock over.")
            .arg(dataFolder())
            .arg(QCoreApplication::applicationPid()));
    // The new owner answers later starts.
    HomeLock later(dataFolder());
    EXPECT_EQ(later.claim(), HomeLock::Claim::handedOver) << later.message().toStdString();
    EXPECT_EQ(terminate(first), 0) << consoleLines(first).join('\n').toStdString();
}

// Another program of this user got the name first: the app starts all the
// same, and a later start still finds it.
TEST_F(OneProcessPerHome, ASquatterOnTheNameStopsNeitherStart)
{
    for (const auto& [name, behaviour] : {std::pair{"answers wrongly", Squatter::Behaviour::answersWrongly},
                                          std::pair{"never answers", Squatter::Behaviour::neverAnswers},
                                          std::pair{"never accepts", Squatter::Behaviour::neverAccepts}}) {
        SCOPED_TRACE(name);
        Squatter squatter(HomeLock::serverName(dataFolder()), behaviour);
        ASSERT_TRUE(squatter.isListening());
        QProcess owner;
        QProcess later;
        start(owner);
        ASSERT_TRUE(ownsTheHome(owner)) << consoleLines(owner).join('\n').toStdString();

        start(later);
        ASSERT_TRUE(later.waitForFinished(kChildTimeoutMs));
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(consoleLines(later), QStringList{handedOverLine(dataFolder())});
        EXPECT_EQ(terminate(owner), 0) << consoleLines(owner).join('\n').toStdString();
    }
}

// Idle connections from a program of this user cannot use up the owner's
// descriptors: a later start is still answered at once.
TEST_F(OneProcessPerHome, AFloodOfIdleConnectionsLeavesTheOwnerAnswering)
{
    start(first);
    ASSERT_TRUE(ownsTheHome(first)) << consoleLines(first).join('\n').toStdString();
    // Few descriptors, so that the flood stays small.
    constexpr int kOwnersDescriptors = 256;
    const rlimit limit{kOwnersDescriptors, kOwnersDescriptors};
    ASSERT_EQ(::prlimit(pid_t(first.processId()), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
    const QString socketName = ownersSocket();
    ASSERT_FALSE(socketName.isEmpty());
    const auto ownersDescriptors = [&] {
        return QDir(QStringLiteral("/proc/%1/fd").arg(first.processId())).entryList(QDir::Files | QDir::System).size();
    };
    const int before = int(ownersDescriptors());

    std::vector<int> flood;
    while (flood.size() < size_t(kOwnersDescriptors + 100)) {
        const int fd = connectTo(socketName, 2000);
        if (fd < 0)
            break; // the owner no longer takes connections
        flood.push_back(fd);
    }
    QElapsedTimer asked;
    asked.start();
    start(second);
    ASSERT_TRUE(second.waitForFinished(kChildTimeoutMs));
    EXPECT_EQ(second.exitCode(), 0) << consoleLines(second).join('\n').toStdString();
    EXPECT_EQ(consoleLines(second), QStringList{handedOverLine(dataFolder())});
    EXPECT_LT(asked.elapsed(), HomeLock::kHandOverTimeoutMs) << "the answer came only after the flood timed out";
    EXPECT_LE(int(ownersDescriptors()), before + HomeLock::kMaxWaitingStarts + 16);
    for (int fd : flood)
        ::close(fd);
    EXPECT_EQ(terminate(first), 0) << consoleLines(first).join('\n').toStdString();
}

// On a file system without locks the lock file is the owner's word: a
// running owner is still asked to come forward.
TEST_F(OneProcessPerHome, WithoutFileLocksARunningOwnerIsStillAsked)
{
    start(first);
    ASSERT_TRUE(ownsTheHome(first)) << consoleLines(first).join('\n').toStdString();
    // This process's event loop does not run during the claim: the answer
    // comes from the owner's.
    HomeLock later(dataFolder(), [](int) { return ENOLCK; });
    EXPECT_EQ(later.claim(), HomeLock::Claim::handedOver) << later.message().toStdString();
    EXPECT_EQ(terminate(first), 0);
}

struct LeftLockCase {
    const char* name;
    bool fileSystemLocks; // else every lock fails as a file system without them fails it
    enum class Holder { none, goneHere, otherMachine } holder;
    HomeLock::Claim claim;
    bool saysTakenOver;
};

class LeftLock : public ::testing::TestWithParam<LeftLockCase> {
protected:
    TempHome home;
};

// A lock file whose owner cannot be running here is taken over at once,
// with or without the file system's locks, and at most one line says so.
TEST_P(LeftLock, IsTakenOverAtOnce)
{
    const LeftLockCase& c = GetParam();
    const QString folder = AppPaths::dataDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(HomeLock::lockFileName);
    if (c.holder == LeftLockCase::Holder::goneHere)
        writeLockFile(path, goneProcess(), QSysInfo::machineHostName(), QSysInfo::machineUniqueId());
    if (c.holder == LeftLockCase::Holder::otherMachine)
        writeLockFile(path, QCoreApplication::applicationPid(), "elsewhere", "0123456789abcdef0123456789abcdef");

    ConsoleCapture console;
    QElapsedTimer claiming;
    claiming.start();
    {
        HomeLock lock(
            folder, c.fileSystemLocks ? HomeLock::LockPrimitive(HomeLock::flockExclusive) : [](int) { return ENOLCK; });
        EXPECT_EQ(lock.claim(), c.claim) << lock.message().toStdString();
        EXPECT_LT(claiming.elapsed(), HomeLock::kHandOverTimeoutMs / 2);
        if (c.claim == HomeLock::Claim::unguarded)
            EXPECT_EQ(lock.message(), unguardedLine(folder, "its file system offers no file locks"));
        QStringList expected;
        if (c.saysTakenOver)
            expected << QStringLiteral("The data folder %1 was locked by process %2 on elsewhere, another machine; "
                                       "this start took the lock over.")
                            .arg(folder)
                            .arg(QCoreApplication::applicationPid());
        EXPECT_EQ(console.lines(), expected);

        QLockFile reader(path);
        qint64 pid = 0;
        QString host;
        QString application;
        ASSERT_TRUE(reader.getLockInfo(&pid, &host, &application)) << "later starts find this process";
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the lock goes with its holder";
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LeftLock,
    ::testing::Values(
        LeftLockCase{"gone here", true, LeftLockCase::Holder::goneHere, HomeLock::Claim::owned, false},
        LeftLockCase{"other machine", true, LeftLockCase::Holder::otherMachine, HomeLock::Claim::owned, true},
        LeftLockCase{"none without locks", false, LeftLockCase::Holder::none, HomeLock::Claim::unguarded, false},
        LeftLockCase{"gone here without locks", false, LeftLockCase::Holder::goneHere, HomeLock::Claim::unguarded,
                     false},
        LeftLockCase{"other machine without locks", false, LeftLockCase::Holder::otherMachine,
                     HomeLock::Claim::unguarded, true}),
    CaseName());

struct ReplacedLockCase {
    const char* name;
    bool fileSystemLocks; // else every lock fails as a file system without them fails it
    HomeLock::Claim claim;
};

void PrintTo(const ReplacedLockCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplacedLock : public ::testing::TestWithParam<ReplacedLockCase> {
protected:
    TempHome home;
};

// Someone removed the lock file while its owner ran, and another start put
// its own in its place: the owner, on its way out, leaves that one alone.
TEST_P(ReplacedLock, IsLeftToItsNewOwner)
{
    const ReplacedLockCase& c = GetParam();
    const QString folder = AppPaths::dataDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(HomeLock::lockFileName);
    QByteArray newOwners;
    {
        HomeLock lock(
            folder, c.fileSystemLocks ? HomeLock::LockPrimitive(HomeLock::flockExclusive) : [](int) { return ENOLCK; });
        ASSERT_EQ(lock.claim(), c.claim) << lock.message().toStdString();
        ASSERT_TRUE(QFileInfo::exists(path));
        const QString replacement = path + QStringLiteral(".new");
        writeLockFile(replacement, goneProcess(), QSysInfo::machineHostName(), QSysInfo::machineUniqueId());
        ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        newOwners = file.readAll();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the owner removed a lock file that was no longer its own";
    EXPECT_EQ(file.readAll(), newOwners);
}

INSTANTIATE_TEST_SUITE_P(Locks, ReplacedLock,
                         ::testing::Values(ReplacedLockCase{"HeldByTheKernel", true, HomeLock::Claim::owned},
                                           ReplacedLockCase{"WithoutFileLocks", false, HomeLock::Claim::unguarded}),
                         CaseName());

TEST(HomeLockPeer, CredentialsNameTheUserAtTheOtherEnd)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    qint64 pid = 0;
    EXPECT_TRUE(HomeLock::peerRunsAs(pair[0], ::getuid(), &pid));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    EXPECT_FALSE(HomeLock::peerRunsAs(pair[0], ::getuid() + 1));
    EXPECT_FALSE(HomeLock::peerRunsAs(-1, ::getuid())) << "no socket, no user";
    ::close(pair[0]);
    ::close(pair[1]);
}

struct PeerCase {
    const char* name;
    uid_t userOffset; // the user the lock talks to, from this process's own
    bool talks;
};

class HomeLockUsers : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override { Application::shared().reset(); }
    void TearDown() override { Application::shared().reset(); }
    TempHome home;
};

// The owner answers only starts of its own user.
TEST_P(HomeLockUsers, TheOwnerAnswersItsOwnUserOnly)
{
    const PeerCase& c = GetParam();
    const QString folder = AppPaths::dataDir();
    HomeLock owner(folder, HomeLock::flockExclusive, ::getuid() + c.userOffset);
    ASSERT_EQ(owner.claim(), HomeLock::Claim::owned);
    QFile file(QDir(folder).filePath(HomeLock::lockFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString name = QString::fromUtf8(file.readAll().split('\n').value(5));

    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("show\n");
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] {
        if (socket.bytesAvailable() > 0)
            answer += socket.readAll();
        return answer.endsWith('\n') || socket.state() == QLocalSocket::UnconnectedState;
    }));
    if (socket.bytesAvailable() > 0)
        answer += socket.readAll();
    EXPECT_EQ(answer, c.talks ? QByteArray("shown\n") : QByteArray());
}

// A later start believes only a listener of its own user.
TEST_P(HomeLockUsers, ALaterStartBelievesItsOwnUserOnly)
{
    const PeerCase& c = GetParam();
    const QString folder = AppPaths::dataDir();
    const uid_t user = ::getuid() + c.userOffset;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is held and has no lock file: its own name is all a later
    // start has.
    const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(HomeLock::flockExclusive(held), 0);
    Squatter squatter(HomeLock::serverName(folder, user), Squatter::Behaviour::answersShown);
    ASSERT_TRUE(squatter.isListening());

    HomeLock later(folder, HomeLock::flockExclusive, user, kUnansweredWithinMs);
    EXPECT_EQ(later.claim(), c.talks ? HomeLock::Claim::handedOver : HomeLock::Claim::unanswered)
        << later.message().toStdString();
    ::close(held);
}

INSTANTIATE_TEST_SUITE_P(Users, HomeLockUsers,
                         ::testing::Values(PeerCase{"same user", 0, true}, PeerCase{"another user", 1, false}),
                         CaseName());

struct TamperedLockCase {
    const char* name;
    // Done to the lock file of the running owner; false when it cannot be.
    std::function<bool(const QString& path, std::unique_ptr<ReadOnlyFolder>& readOnly)> tamper;
    // Another user's program holds the folder's usual socket name.
    bool squatter;
};

void PrintTo(const TamperedLockCase& c, std::ostream* os)
{
    *os << c.name;
}

class TamperedLock : public ::testing::TestWithParam<TamperedLockCase> {
protected:
    void SetUp() override { Application::shared().reset(); }
    void TearDown() override { Application::shared().reset(); }
    TempHome home;
};

// The lock file of a running owner is removed, replaced or made unopenable:
// a later start still finds the home held, and never takes it over nor goes
// on without the lock.
TEST_P(TamperedLock, KeepsALaterStartOff)
{
    const TamperedLockCase& c = GetParam();
    const QString folder = AppPaths::dataDir();
    HomeLock owner(folder);
    ASSERT_EQ(owner.claim(), HomeLock::Claim::owned);
    const QString path = QDir(folder).filePath(HomeLock::lockFileName);
    std::unique_ptr<ReadOnlyFolder> readOnly;
    ASSERT_TRUE(c.tamper(path, readOnly));

    // The later start acts for another user than the squatter's (this
    // process's), so the squatter is to it another user's program.
    const uid_t user = c.squatter ? ::getuid() + 1 : ::getuid();
    std::unique_ptr<Squatter> squatter;
    if (c.squatter) {
        squatter = std::make_unique<Squatter>(HomeLock::serverName(folder, user), Squatter::Behaviour::answersShown);
        ASSERT_TRUE(squatter->isListening());
    }
    HomeLock later(folder, HomeLock::flockExclusive, user, kUnansweredWithinMs);
    EXPECT_EQ(later.claim(), HomeLock::Claim::unanswered) << later.message().toStdString();
    // The owner's process is named where its lock file can still be read.
    const std::string message = later.message().toStdString();
    EXPECT_TRUE(
        later.message().startsWith(QStringLiteral("Velumo is already running with the data folder %1").arg(folder)))
        << message;
    EXPECT_TRUE(later.message().endsWith(QStringLiteral(" but did not answer; this start ends."))) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Tamperings, TamperedLock,
    ::testing::Values(
        TamperedLockCase{"Removed", [](const QString& path, auto&) { return QFile::remove(path); }, false},
        TamperedLockCase{"ReplacedByAFolder",
                         [](const QString& path, auto&) { return QFile::remove(path) && QDir().mkdir(path); }, false},
        TamperedLockCase{
            "ReplacedByALink",
            [](const QString& path, auto&) { return QFile::remove(path) && QFile::link(path + ".elsewhere", path); },
            false},
        // Read-only, in a read-only folder: it can be neither opened for the
        // lock nor replaced.
        TamperedLockCase{"UnwritableInAReadOnlyFolder",
                         [](const QString& path, std::unique_ptr<ReadOnlyFolder>& readOnly) {
                             readOnly = std::make_unique<ReadOnlyFolder>(QFileInfo(path).path(),
                                                                         ReadOnlyFolder::Files::readOnly);
                             return true;
                         },
                         false},
        TamperedLockCase{"RemovedWithAnotherUsersProgramOnTheName",
                         [](const QString& path, auto&) { return QFile::remove(path); }, true},
        TamperedLockCase{"ReplacedByAFolderWithAnotherUsersProgramOnTheName",
                         [](const QString& path, auto&) { return QFile::remove(path) && QDir().mkdir(path); }, true}),
    CaseName());

// A lock file left unopenable in its place (here a folder) while no one runs
// is cleared by the start that takes the home, which then writes its own.
TEST_F(OneProcessPerHome, AnUnopenableLeftLockFileIsReplaced)
{
    ASSERT_TRUE(QDir().mkpath(lockPath()));
    HomeLock lock(dataFolder());
    EXPECT_EQ(lock.claim(), HomeLock::Claim::owned) << lock.message().toStdString();
    EXPECT_EQ(lockOwner(), QCoreApplication::applicationPid());
}

// The app's own lock file is removed while it runs: a second start is still
// handed over to it, on the folder's usual name, and ends.
TEST_F(OneProcessPerHome, ASecondStartIsHandedOverWhenTheLockFileWasRemoved)
{
    start(first);
    ASSERT_TRUE(ownsTheHome(first)) << consoleLines(first).join('\n').toStdString();
    ASSERT_TRUE(QFile::remove(lockPath()));

    start(second);
    EXPECT_TRUE(second.waitForFinished(HomeLock::kHandOverTimeoutMs + 5000)) << "the second start runs on the home too";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(consoleLines(second), QStringList{handedOverLine(dataFolder())});
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(terminate(first), 0) << consoleLines(first).join('\n').toStdString();
}

} // namespace
