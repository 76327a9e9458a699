#include "platform/ui/Application.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/Console.h"

namespace {
const char* const kOverlayLevelProperty = "windowOverlayLevel";
const QColor kWindowBackground(Qt::black);

// A signal handler may do next to nothing: it hands the signal to the event
// loop through this pipe, and the loop quits as for any other reason.
int terminationPipe[2] = {-1, -1};
constexpr int terminationSignals[] = {SIGTERM, SIGINT};

void passTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = savedErrno;
}

// The one request a later start makes of the owner of its home, and the
// owner's answer once its window is forward. Anything longer is not ours.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
constexpr qint64 kMaxHandOverLine = 64;
} // namespace

// ---------------------------------------------------------------------------

Window::Window(const DeviceProfile& device, QWidget* parent)
    : QWidget(parent)
    , m_device(device)
{
    setObjectName("window");
    setWindowTitle(QCoreApplication::applicationName());
    setFixedSize(device.screenSize.toSize());
    QPalette p = palette();
    p.setColor(QPalette::Window, kWindowBackground);
    setPalette(p);
    setAutoFillBackground(true);
}

Window::~Window()
{
    // The root's presentations are widgets of this window too; let them go
    // with it without appearance steps.
    if (m_root)
        m_root->tearDownPresentations(false);
}

void Window::setRootViewController(ViewController* vc)
{
    if (vc == m_root)
        return;
    QPointer<ViewController> old = m_root;
    const bool onScreen = isVisible();

    if (old)
        old->tearDownPresentations(onScreen);
    if (vc) {
        if (vc->parentViewController())
            vc->removeFromParentViewController();
        vc->setParent(this);
        vc->setGeometry(rect());
        vc->loadViewIfNeeded();
    }
    m_root = vc;

    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (vc)
            vc->beginAppearanceTransition(true, false);
    }
    if (vc) {
        vc->show();
        vc->lower();
    }
    if (old)
        old->hide();
    if (onScreen) {
        if (old)
            old->endAppearanceTransition();
        if (vc)
            vc->endAppearanceTransition();
    }
    if (old)
        old->deleteLater();
    raiseOverlays();
}

ViewController* Window::topViewController() const
{
    ViewController* top = m_root;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

void Window::addOverlay(QWidget* overlay, Level level)
{
    if (!overlay)
        return;
    overlay->setParent(this);
    overlay->setProperty(kOverlayLevelProperty, int(level));
    overlay->show();
    raiseOverlays();
}

void Window::raiseOverlays()
{
    QList<QWidget*> overlays;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->property(kOverlayLevelProperty).isValid())
            overlays << child;
    std::stable_sort(overlays.begin(), overlays.end(), [](QWidget* a, QWidget* b) {
        return a->property(kOverlayLevelProperty).toInt() < b->property(kOverlayLevelProperty).toInt();
    });
    for (QWidget* overlay : overlays)
        overlay->raise();
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_root && m_root->appearanceState() == ViewController::AppearanceState::Disappeared) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
}

// ---------------------------------------------------------------------------

Application& Application::shared()
{
    static Application* application = new Application;
    return *application;
}

Application::Application()
    : QObject(QCoreApplication::instance())
{
}

Window* Application::createWindow(const DeviceProfile& device)
{
    delete m_window.data();
    m_window = new Window(device);
    return m_window;
}

QWidget* Application::overlayHost() const
{
    if (m_window)
        return m_window;
    return QApplication::activeWindow();
}

void Application::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    if (!m_window)
        createWindow(Device::current());
    if (m_delegate)
        m_delegate->didFinishLaunching();
    if (m_window)
        m_window->show();
    if (!m_following) {
        m_following = true;
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { handleApplicationStateChange(state); });
    }
    // The state Qt already reports is the first change (the first
    // activation happens at launch on most platforms).
    handleApplicationStateChange(QGuiApplication::applicationState());
}

int Application::run()
{
    quitOnTerminationSignals();
    launch();
    const int exitCode = QApplication::exec();

    m_terminating = true;
    // The screens go with the window, each finishing what it still writes;
    // screens already on their way out go too.
    delete m_window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_delegate)
        m_delegate->willTerminate();
    return exitCode == 0 && m_lostAtExit ? 1 : exitCode;
}

void Application::quitOnTerminationSignals()
{
    if (m_terminationNotifier)
        return;
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Console::log(QStringLiteral("Cannot follow termination signals: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    m_terminationNotifier = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [] {
        unsigned char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) > 0) {
        }
        for (int signalNumber : terminationSignals)
            std::signal(signalNumber, SIG_DFL);
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = passTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : terminationSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void Application::reportLossAtExit(const QString& reason)
{
    Console::log(reason);
    m_lostAtExit = true;
}

void Application::bringWindowForward()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Application::handleApplicationStateChange(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_state;
    if (state == previous)
        return;
    m_state = state;
    const bool wasBackground = previous == Qt::ApplicationHidden || previous == Qt::ApplicationSuspended;
    const bool isForeground = state == Qt::ApplicationInactive || state == Qt::ApplicationActive;
    if (wasBackground && isForeground && m_delegate)
        m_delegate->willEnterForeground();
    if (state == Qt::ApplicationActive && m_delegate)
        m_delegate->didBecomeActive();
}

void Application::reset()
{
    delete m_window.data();
    m_window = nullptr;
    m_delegate = nullptr;
    m_launched = false;
    m_terminating = false;
    m_lostAtExit = false;
    m_state = Qt::ApplicationInactive;
    m_statusBarStyle = ViewController::StatusBarStyle::Default;
    m_badgeNumber = 0;
}

// ---------------------------------------------------------------------------

namespace {

enum class Reply { noListener, answered, silent };

// One hand-over attempt: connects to the owner's socket and asks it to come
// forward, waiting at most until the deadline for its answer.
Reply askToComeForward(const QString& serverName, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Reply::noListener;
    socket.write(kShowRequest);
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxHandOverLine || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Reply::silent;
    }
    return socket.readLine(kMaxHandOverLine + 1) == kShownAnswer ? Reply::answered : Reply::silent;
}

// The owner's side: one line in, the window forward, one line out.
void answerLaterStart(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxHandOverLine)
            socket->abort();
        return;
    }
    if (socket->readLine(kMaxHandOverLine + 1) == kShowRequest) {
        Application::shared().bringWindowForward();
        socket->write(kShownAnswer);
    }
    // Written out before the connection closes.
    socket->disconnectFromServer();
}

QString lockFailure(QLockFile::LockError error)
{
    return error == QLockFile::PermissionError ? QStringLiteral("no permission to write there")
                                               : QStringLiteral("the lock file could not be written");
}

} // namespace

HomeLock::HomeLock(const QString& dataFolder)
    : m_dataFolder(dataFolder)
    , m_lock(QDir(dataFolder).filePath(lockFileName))
{
    // A lock is stale only when its process is gone, never by its age: the
    // app may run for weeks.
    m_lock.setStaleLockTime(0);
}

HomeLock::~HomeLock()
{
    delete m_server.data();
}

QString HomeLock::serverName(const QString& dataFolder)
{
    QString path = QFileInfo(dataFolder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(dataFolder).absolutePath());
    // Two users may name the same folder; each has a home of their own.
    const QByteArray key = path.toUtf8() + '\0' + QByteArray::number(::getuid());
    return QStringLiteral("velumo-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

HomeLock::Claim HomeLock::claim()
{
    const QString name = serverName(m_dataFolder);
    const QDeadlineTimer deadline(kHandOverTimeoutMs);
    const QString handedOver = QStringLiteral("Velumo is already running with the data folder %1; its window was brought forward.")
                                   .arg(QDir::toNativeSeparators(m_dataFolder));
    while (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError) {
            // A read-only or full data folder: no store there can be written
            // either, so a second process does little harm. The socket still
            // finds a process that got here first.
            if (askToComeForward(name, deadline) == Reply::answered) {
                m_message = handedOver;
                return Claim::handedOver;
            }
            m_message = QStringLiteral("The data folder %1 cannot hold the lock that keeps a second Velumo off it (%2); going on without it.")
                            .arg(QDir::toNativeSeparators(m_dataFolder), lockFailure(m_lock.error()));
            listen();
            return Claim::unguarded;
        }
        switch (askToComeForward(name, deadline)) {
        case Reply::answered:
            m_message = handedOver;
            return Claim::handedOver;
        case Reply::silent:
        case Reply::noListener:
            // The owner took the lock but does not listen yet, or is on its
            // way out (it hung up) and the lock is about to be free: both
            // pass quickly. An owner that hangs holds the line till the end.
            if (!deadline.hasExpired()) {
                QThread::msleep(kConnectRetryMs);
                continue;
            }
            break;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        const bool known = m_lock.getLockInfo(&pid, &host, &application);
        m_message = QStringLiteral("Velumo is already running with the data folder %1%2 but did not answer; this start ends.")
                        .arg(QDir::toNativeSeparators(m_dataFolder),
                             known ? QStringLiteral(" (process %1 on %2)").arg(pid).arg(host) : QString());
        return Claim::unanswered;
    }
    listen();
    return Claim::owned;
}

void HomeLock::listen()
{
    // Owned by the application object: the socket goes with the event loop.
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(serverName(m_dataFolder))) {
        Console::log(QStringLiteral("Later starts with the data folder %1 cannot reach this one: %2")
                         .arg(QDir::toNativeSeparators(m_dataFolder), server->errorString()));
        delete server;
        return;
    }
    m_server = server;
    // A start that comes while this one ends waits for the lock instead.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, &QLocalServer::close);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { answerLaterStart(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            answerLaterStart(socket);
        }
    });
}
