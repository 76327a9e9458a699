#include "platform/ui/Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Console.h"
#include "platform/ui/WindowSurface.h"

namespace {
const char* const kOverlayLevelProperty = "windowOverlayLevel";
const char* const kLayerKeysProperty = "windowLayerKeys";
const char* const kLayerEscapeProperty = "windowLayerEscape";
const char* const kLayerEnterProperty = "windowLayerEnter";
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

WindowFit WindowFit::of(const DeviceProfile& device, const QSize& available, const QMargins& frame,
                        double smallestScale)
{
    const double deviceHeight = device.screenSize.height();
    const double smallest = device.smallestScreenHeight > 0 ? std::min(device.smallestScreenHeight, deviceHeight)
                                                            : deviceHeight;
    const double roomWidth = available.width() - frame.left() - frame.right();
    const double roomHeight = available.height() - frame.top() - frame.bottom();
    // Rounding must never push a fit that is exact over the edge.
    constexpr double kSlack = 1e-6;
    WindowFit fit;
    const double needed = std::min(roomHeight / smallest, roomWidth / device.screenSize.width());
    if (needed < 1.0 && smallestScale < 1.0)
        fit.scale = std::clamp(std::floor(needed / kScaleStep + kSlack) * kScaleStep, smallestScale, 1.0);
    // The window takes the room there is, up to the device's size: one
    // larger than the free area would put what lies at its foot (the tab
    // bar, the actions) out of reach.
    const double height = std::min(deviceHeight, std::floor(roomHeight / fit.scale + kSlack));
    const double width = std::min(device.screenSize.width(), std::floor(roomWidth / fit.scale + kSlack));
    fit.size = QSize(std::max(1, int(width)), std::max(1, int(height)));
    return fit;
}

WindowFit::Placement WindowFit::place(const DeviceProfile& device, const QRect& available,
                                      const std::optional<QMargins>& frame, double interfaceScale, const QPoint& placed)
{
    Placement placement;
    // The allowance is drawn at the screen's scale, not the interface's.
    const QMargins allowance = kFrameAllowance;
    placement.frame = frame.value_or(QMargins(
        int(std::ceil(allowance.left() / interfaceScale)), int(std::ceil(allowance.top() / interfaceScale)),
        int(std::ceil(allowance.right() / interfaceScale)), int(std::ceil(allowance.bottom() / interfaceScale))));
    placement.size = of(device, available.size(), placement.frame).size;
    const QSize outerSize = placement.size.grownBy(placement.frame);
    placement.framePosition = QPoint(
        std::max(available.left(), std::min(placed.x(), available.right() + 1 - outerSize.width())),
        std::max(available.top(), std::min(placed.y(), available.bottom() + 1 - outerSize.height())));
    return placement;
}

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

    // Web pages are drawn into the window with OpenGL: with an OpenGL-capable
    // native window from the start, the first page opens in the same native
    // window, where Qt would otherwise replace it.
    if (isWindow() && WindowSurface::openGLAvailable())
        WindowSurface::prepareForOpenGL(this);

    // Escape and Enter are looked at before the focused widget sees them: a
    // text view would otherwise keep Enter for a line break.
    qApp->installEventFilter(this);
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

void Window::setLayerKeys(QWidget* layer, QAbstractButton* escape, QAbstractButton* enter)
{
    if (!layer)
        return;
    layer->setProperty(kLayerKeysProperty, true);
    layer->setProperty(kLayerEscapeProperty, QVariant::fromValue<QObject*>(escape));
    layer->setProperty(kLayerEnterProperty, QVariant::fromValue<QObject*>(enter));
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    int pressed = 0;
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        pressed = Qt::Key_Escape;
    else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        pressed = Qt::Key_Return;
    if (!pressed)
        return false;
    // A held key runs its action once.
    if (key->isAutoRepeat())
        return m_takenKey == pressed;
    m_takenKey = pressKey(pressed) ? pressed : 0;
    return m_takenKey != 0;
}

bool Window::pressKey(int key)
{
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        QWidget* child = *it;
        if (!child->isVisible())
            continue;
        if (child->property(kLayerKeysProperty).isValid()) {
            const char* name = key == Qt::Key_Escape ? kLayerEscapeProperty : kLayerEnterProperty;
            auto* button = qobject_cast<QAbstractButton*>(child->property(name).value<QObject*>());
            if (button && button->isEnabled() && button->isVisible())
                button->click();
            return true;
        }
        // Banners and a progress indicator that lets taps through leave
        // the keys to the screens too.
        if (!child->property(kOverlayLevelProperty).isValid())
            break;
    }
    ViewController* top = topViewController();
    if (!top)
        return false;
    return key == Qt::Key_Escape ? top->pressEscape() : top->pressEnter();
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

void Window::setFitsScreen(bool fits)
{
    m_fitsScreen = fits;
    if (!fits) {
        setFixedSize(m_device.screenSize.toSize());
        return;
    }
    fitScreen();
}

void Window::followScreen(QScreen* screen)
{
    if (screen == m_followedScreen)
        return;
    if (m_followedScreen)
        disconnect(m_followedScreen, nullptr, this, nullptr);
    m_followedScreen = screen;
    // A panel that comes or goes changes the room there is.
    connect(screen, &QScreen::availableGeometryChanged, this, &Window::scheduleFit);
}

void Window::scheduleFit()
{
    if (!m_fitsScreen || m_fitQueued)
        return;
    m_fitQueued = true;
    // Once the window system's news of the moment is all in: a move across
    // screens comes as a change of screen and a change of position, and a
    // fit between the two would place the window by the one for the other.
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        fitScreen();
    });
}

void Window::takeDeviceSize(const QSize& size)
{
    DeviceProfile current = Device::current();
    if (current.kind == m_device.kind && current.screenSize != QSizeF(size)) {
        current.screenSize = QSizeF(size);
        Device::setCurrent(current);
    }
}

void Window::fitScreen()
{
    if (!m_fitsScreen)
        return;
    const bool shown = isVisible();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();

    // Full screen or maximised, the window manager decides the place and the
    // size: the screens lay out for what the window gets, and its place and
    // size before come back with the normal state.
    const bool held = shown && (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    const bool released = m_heldByWindowManager && !held;
    m_heldByWindowManager = held;
    if (held) {
        m_requestedFrame.reset();
        m_answeredFrame.reset();
        takeDeviceSize(size());
        return;
    }
    if (shown && !released) {
        if (m_requestedFrame == outer) {
            // The fit's own move or resize has arrived: nothing new to answer.
            m_requestedFrame.reset();
        } else if (m_answeredFrame == outer) {
            // The window manager kept (or put back) the frame the fit
            // answered: answering again would only fight it.
            return;
        } else {
            m_requestedFrame.reset();
            m_answeredFrame.reset();
        }
    }

    // The frame to restore, else the window's own: the screen under its
    // middle is the one the user put it on (Qt's screen() may still be the
    // one it left).
    const QRect placedFrame = released && m_normalFrame ? *m_normalFrame : outer;
    QScreen* screen = shown ? QGuiApplication::screenAt(placedFrame.center()) : nullptr;
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    followScreen(screen);

    // The window manager's frame is known once it has framed the shown
    // window; until then (and without a window manager) the allowance.
    // Coming back from full screen, the frame may not be drawn again yet: the
    // one it had before stands in.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    std::optional<QMargins> knownFrame = shown && !frame.isNull() ? std::optional(frame) : std::nullopt;
    if (released && !knownFrame)
        knownFrame = m_normalFrameMargins;
    const WindowFit::Placement placement = WindowFit::place(m_device, screen->availableGeometry(), knownFrame,
                                                            Application::shared().interfaceScale(),
                                                            placedFrame.topLeft());
    const bool resizing = placement.size != size();
    if (resizing)
        setFixedSize(placement.size);
    takeDeviceSize(placement.size);
    if (!shown)
        return;

    const QRect fitted(placement.framePosition, placement.size.grownBy(placement.frame));
    const bool moving = placement.framePosition != outer.topLeft();
    if (moving)
        move(placement.framePosition);
    m_normalFrame = fitted;
    m_normalFrameMargins = knownFrame;
    if (resizing || moving) {
        m_requestedFrame = fitted;
        m_answeredFrame = outer;
    }
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Framing a window moves it too: its frame is known from here on.
    if (isVisible())
        scheduleFit();
}

void Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible())
        scheduleFit();
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_fitsScreen) {
        if (QWindow* handle = windowHandle())
            connect(handle, &QWindow::screenChanged, this, &Window::scheduleFit, Qt::UniqueConnection);
        fitScreen();
    }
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
    // A window manager that sizes the window itself (full screen, maximised)
    // does so here.
    if (isVisible())
        scheduleFit();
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

double Application::fitWindowsToScreen(const DeviceProfile& device)
{
    m_fitWindows = true;
    if (m_window)
        m_window->setFitsScreen(true);
    // A scale the user asked for is the scale: the window then takes the
    // height there is at that scale.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") || !qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
        return m_interfaceScale;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Qt's scale changes safely only while no window exists.
    if (!screen || !QGuiApplication::allWindows().isEmpty())
        return m_interfaceScale;
    const QSize available = (QSizeF(screen->availableGeometry().size()) * m_interfaceScale).toSize();
    // The screen's own pixels per point, before any scale of ours.
    const double screenRatio = screen->devicePixelRatio() / m_interfaceScale;
    const WindowFit fit = WindowFit::of(device, available, WindowFit::kFrameAllowance, 1.0 / screenRatio);
    if (!qFuzzyCompare(fit.scale, m_interfaceScale)) {
        QHighDpiScaling::setGlobalFactor(fit.scale);
        m_interfaceScale = fit.scale;
    }
    return m_interfaceScale;
}

Window* Application::createWindow(const DeviceProfile& device)
{
    delete m_window.data();
    m_window = new Window(device);
    if (m_fitWindows)
        m_window->setFitsScreen(true);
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
        Console::log(QStringLiteral("Cannot follow termination signals: ")
                     + QString::fromLocal8Bit(std::strerror(errno)));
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
    m_fitWindows = false;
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

// What a lock file says about its owner. The first five lines are those every
// Qt lock file has, so tools that read those read ours; the sixth is the
// socket where the owner answers.
struct Holder {
    qint64 pid = 0;
    QString host;
    QByteArray machineId;
    QByteArray bootId;
    QString serverName;
};

constexpr qint64 kMaxLockFileSize = 4096;

QByteArray entryOf(const QString& serverName)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + QCoreApplication::applicationName().toUtf8()
        + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n' + serverName.toUtf8() + '\n';
}

// Nothing while the file is empty or still being written.
std::optional<Holder> readHolder(int fd)
{
    char buffer[kMaxLockFileSize];
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    if (size <= 0)
        return std::nullopt;
    const QList<QByteArray> lines = QByteArray(buffer, size).split('\n');
    // A finished entry ends with a newline after at least its host.
    if (lines.size() < 4 || !lines.last().isEmpty())
        return std::nullopt;
    Holder holder;
    bool isNumber = false;
    holder.pid = lines[0].toLongLong(&isNumber);
    if (!isNumber || holder.pid <= 0)
        return std::nullopt;
    holder.host = QString::fromUtf8(lines[2]);
    if (lines.size() > 4)
        holder.machineId = lines[3];
    if (lines.size() > 5)
        holder.bootId = lines[4];
    if (lines.size() > 6)
        holder.serverName = QString::fromUtf8(lines[5]);
    return holder;
}

bool isOnThisMachine(const Holder& holder)
{
    const QByteArray here = QSysInfo::machineUniqueId();
    if (!holder.machineId.isEmpty() && !here.isEmpty())
        return holder.machineId == here;
    return holder.host == QSysInfo::machineHostName();
}

// Without the kernel's lock only the file's word is left: its owner may be
// alive when it names this machine, this boot and a running process.
bool mayBeRunningHere(const Holder& holder)
{
    if (!isOnThisMachine(holder))
        return false;
    if (!holder.bootId.isEmpty() && holder.bootId != QSysInfo::bootUniqueId())
        return false;
    return ::kill(pid_t(holder.pid), 0) == 0 || errno == EPERM;
}

QString handedOverLine(const QString& dataFolder)
{
    return QStringLiteral("Velumo is already running with the data folder %1; its window was brought forward.")
        .arg(QDir::toNativeSeparators(dataFolder));
}

// The owner named, where the lock file names one.
QString unansweredLine(const QString& dataFolder, const Holder* holder)
{
    return QStringLiteral("Velumo is already running with the data folder %1%2 but did not answer; this start ends.")
        .arg(QDir::toNativeSeparators(dataFolder),
             holder ? QStringLiteral(" (process %1 on %2)").arg(holder->pid).arg(holder->host) : QString());
}

QString takenOverLine(const QString& dataFolder, const Holder& holder)
{
    return QStringLiteral(
               "The data folder %1 was locked by process %2 on %3, another machine; this start took the lock over.")
        .arg(QDir::toNativeSeparators(dataFolder))
        .arg(holder.pid)
        .arg(holder.host);
}

// The owner of a lock that was free on the way out removed the file (and may
// have closed it after this process opened it): a lock on a file no longer
// at its path keeps no one off the home.
bool isStillAt(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

QString openFailure(int error)
{
    return error == EACCES || error == EROFS || error == EPERM ? QStringLiteral("no permission to write there")
                                                               : QStringLiteral("the lock file could not be written");
}

enum class Reply { noListener, notOurs, answered, silent };

// One hand-over attempt: connects to the owner's socket and asks it to come
// forward, waiting at most until the deadline for its answer. A listener of
// another user, or another process than the one the lock names, is not asked.
Reply askToComeForward(const QString& serverName, uid_t user, qint64 ownerPid, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Reply::noListener;
    qint64 peerPid = 0;
    if (!HomeLock::peerRunsAs(socket.socketDescriptor(), user, &peerPid) || (ownerPid != 0 && peerPid != ownerPid))
        return Reply::notOurs;
    socket.write(kShowRequest);
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxHandOverLine || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Reply::silent;
    }
    return socket.readLine(kMaxHandOverLine + 1) == kShownAnswer ? Reply::answered : Reply::silent;
}

// The owner's side: one line in, the window forward, one line out. True once
// the connection is done with (answered or refused).
bool answerLaterStart(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() <= kMaxHandOverLine)
            return false;
        socket->abort();
        return true;
    }
    if (socket->readLine(kMaxHandOverLine + 1) == kShowRequest) {
        Application::shared().bringWindowForward();
        socket->write(kShownAnswer);
    }
    // Written out before the connection closes.
    socket->disconnectFromServer();
    return true;
}

void dropConnection(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

int HomeLock::flockExclusive(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

HomeLock::HomeLock(const QString& dataFolder, LockPrimitive lockPrimitive, uid_t user, int handOverTimeoutMs)
    : m_dataFolder(dataFolder)
    , m_lockPrimitive(std::move(lockPrimitive))
    , m_user(user)
    , m_handOverTimeoutMs(handOverTimeoutMs)
{
}

HomeLock::~HomeLock()
{
    delete m_server.data();
    delete m_folderServer.data();
    // The folder's lock goes last, once its lock file is gone: a start that
    // takes the lock next finds no file of ours.
    const auto releaseFolder = qScopeGuard([this] {
        if (m_folderFd >= 0)
            ::close(m_folderFd);
    });
    if (m_fd < 0)
        return;
    const QByteArray path = QFile::encodeName(lockPath());
    // The file at the path may no longer be the one this process holds:
    // someone removed it and a later start made its own, which is now that
    // start's lock. Without the kernel's lock another start may also have
    // taken this very file over; it is removed only while it still names
    // this process.
    const std::optional<Holder> holder = readHolder(m_fd);
    if (isStillAt(m_fd, lockPath())
        && (m_fileLocked
            || (holder && holder->pid == QCoreApplication::applicationPid() && holder->serverName == m_entryName)))
        ::unlink(path.constData());
    ::close(m_fd);
}

QString HomeLock::lockPath() const
{
    return QDir(m_dataFolder).filePath(lockFileName);
}

QString HomeLock::serverName(const QString& dataFolder, uid_t user)
{
    QString path = QFileInfo(dataFolder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(dataFolder).absolutePath());
    // Two users may name the same folder; each has a home of their own.
    const QByteArray key = path.toUtf8() + '\0' + QByteArray::number(user);
    return QStringLiteral("velumo-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

bool HomeLock::peerRunsAs(qintptr socketDescriptor, uid_t user, qint64* pid)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return false;
    if (pid)
        *pid = credentials.pid;
    return credentials.uid == user;
}

HomeLock::Claim HomeLock::claim()
{
    const QDeadlineTimer deadline(m_handOverTimeoutMs);
    for (;;) {
        const int folderFd = ::open(QFile::encodeName(m_dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return goOnUnguarded(openFailure(errno), deadline);
        const int lockError = m_lockPrimitive(folderFd);
        if (lockError == 0) {
            m_folderFd = folderFd;
            return takeHome();
        }
        ::close(folderFd);
        if (lockError != EWOULDBLOCK && lockError != EAGAIN && lockError != EINTR)
            return claimByFile(deadline);

        // Held. The owner may not have written its lock file yet, or be on
        // its way out; or the file was removed or made unreadable while it
        // runs, and the folder's usual name is the one way left to it.
        std::optional<Holder> holder;
        const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                holder = readHolder(fd);
            ::close(fd);
        }
        const bool named = holder && isOnThisMachine(*holder) && !holder->serverName.isEmpty();
        const QString name = named ? holder->serverName : serverName(m_dataFolder, m_user);
        if (askToComeForward(name, m_user, named ? holder->pid : 0, deadline) == Reply::answered) {
            m_message = handedOverLine(m_dataFolder);
            return Claim::handedOver;
        }
        if (deadline.hasExpired()) {
            m_message = unansweredLine(m_dataFolder, named ? &*holder : nullptr);
            return Claim::unanswered;
        }
        QThread::msleep(kConnectRetryMs);
    }
}

HomeLock::Claim HomeLock::takeHome()
{
    const QString path = lockPath();
    const QByteArray native = QFile::encodeName(path);
    const auto openLockFile = [&] {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                              0600);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    };
    int fd = openLockFile();
    int openError = errno;
    if (fd < 0 && openError != EROFS) {
        // What is in the lock file's place (a link, a folder, a file no one
        // may read) is no one's: this process holds the folder's lock.
        if (::unlink(native.constData()) == 0 || ::rmdir(native.constData()) == 0) {
            fd = openLockFile();
            openError = errno;
        }
    }
    const std::optional<Holder> previous = fd >= 0 ? readHolder(fd) : std::nullopt;
    const QString name = serverName(m_dataFolder, m_user) + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    // An owner nobody can reach still owns the home: later starts wait for
    // it and say so. The folder's usual name reaches it where the lock file
    // cannot, unless another program holds that name.
    m_server = listen(name);
    m_folderServer = listen(serverName(m_dataFolder, m_user), true);
    if (fd < 0 || !writeOwnEntry(fd, name)) {
        const int error = fd < 0 ? openError : errno;
        if (fd >= 0) {
            ::unlink(native.constData());
            ::close(fd);
        }
        Console::log(QStringLiteral("The data folder %1 cannot hold the lock file that tells later starts where this "
                                    "one answers (%2); they ask by the folder's name.")
                         .arg(QDir::toNativeSeparators(m_dataFolder), openFailure(error)));
        m_fileLocked = true;
        return Claim::owned;
    }
    m_fd = fd;
    m_fileLocked = true;
    if (previous && !isOnThisMachine(*previous))
        Console::log(takenOverLine(m_dataFolder, *previous));
    return Claim::owned;
}

HomeLock::Claim HomeLock::claimByFile(const QDeadlineTimer& deadline)
{
    const QString path = lockPath();
    for (;;) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return goOnUnguarded(openFailure(errno), deadline);
        const int lockError = m_lockPrimitive(fd);
        if (lockError == 0) {
            if (!isStillAt(fd, path)) {
                // Replaced while we locked it: try the new file, but a file
                // system that never agrees with itself must not spin here.
                ::close(fd);
                if (deadline.hasExpired())
                    return goOnUnguarded(QStringLiteral("its lock file keeps being replaced"), deadline);
                continue;
            }
            // Whatever the file names, its owner let go of the lock: it died
            // here, or the file came from another machine.
            const std::optional<Holder> previous = readHolder(fd);
            const QString name = serverName(m_dataFolder, m_user) + QLatin1Char('-')
                + QString::number(QRandomGenerator::system()->generate64(), 16);
            // An owner nobody can reach still owns the home: later starts
            // wait for it and say so.
            m_server = listen(name);
            if (!writeOwnEntry(fd, name)) {
                const int error = errno;
                delete m_server.data();
                ::unlink(QFile::encodeName(path).constData());
                ::close(fd);
                return goOnUnguarded(openFailure(error), deadline);
            }
            m_fd = fd;
            m_fileLocked = true;
            if (previous && !isOnThisMachine(*previous))
                Console::log(takenOverLine(m_dataFolder, *previous));
            return Claim::owned;
        }
        if (lockError != EWOULDBLOCK && lockError != EAGAIN && lockError != EINTR)
            return claimWithoutLocks(fd, lockError, deadline);

        // Held. The owner may not have written its entry or be listening yet
        // (both pass quickly), or be on its way out (it hung up and the lock
        // is about to be free). An owner that hangs holds the line till the end.
        const std::optional<Holder> holder = readHolder(fd);
        ::close(fd);
        if (holder && isOnThisMachine(*holder)) {
            const QString name = holder->serverName.isEmpty() ? serverName(m_dataFolder, m_user) : holder->serverName;
            if (askToComeForward(name, m_user, holder->pid, deadline) == Reply::answered) {
                m_message = handedOverLine(m_dataFolder);
                return Claim::handedOver;
            }
        }
        if (deadline.hasExpired()) {
            m_message = unansweredLine(m_dataFolder, holder ? &*holder : nullptr);
            return Claim::unanswered;
        }
        QThread::msleep(kConnectRetryMs);
    }
}

HomeLock::Claim HomeLock::claimWithoutLocks(int fd, int lockError, const QDeadlineTimer& deadline)
{
    const std::optional<Holder> holder = readHolder(fd);
    if (holder && holder->pid != QCoreApplication::applicationPid() && mayBeRunningHere(*holder)
        && !holder->serverName.isEmpty()) {
        switch (askToComeForward(holder->serverName, m_user, holder->pid, deadline)) {
        case Reply::answered:
            ::close(fd);
            m_message = handedOverLine(m_dataFolder);
            return Claim::handedOver;
        case Reply::silent:
            ::close(fd);
            m_message = QStringLiteral("Velumo is already running with the data folder %1 (process %2 on %3) but did "
                                       "not answer; this start ends.")
                            .arg(QDir::toNativeSeparators(m_dataFolder))
                            .arg(holder->pid)
                            .arg(holder->host);
            return Claim::unanswered;
        case Reply::noListener:
        case Reply::notOurs:
            // A process of that number runs, but not the owner: it is gone.
            break;
        }
    }
    const QString reason = lockError == ENOLCK || lockError == EOPNOTSUPP || lockError == ENOSYS || lockError == EINVAL
        ? QStringLiteral("its file system offers no file locks")
        : QStringLiteral("the lock could not be taken: %1").arg(QString::fromLocal8Bit(std::strerror(lockError)));
    m_message =
        QStringLiteral(
            "The data folder %1 cannot hold the lock that keeps a second Velumo off it (%2); going on without it.")
            .arg(QDir::toNativeSeparators(m_dataFolder), reason);
    // The file still tells later starts where this process answers.
    const QString name = serverName(m_dataFolder, m_user) + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    m_server = listen(name);
    if (writeOwnEntry(fd, name)) {
        m_fd = fd;
        m_entryName = name;
        if (holder && !isOnThisMachine(*holder))
            Console::log(takenOverLine(m_dataFolder, *holder));
    } else {
        ::close(fd);
    }
    return Claim::unguarded;
}

HomeLock::Claim HomeLock::goOnUnguarded(const QString& reason, const QDeadlineTimer& deadline)
{
    // A read-only or full data folder: no store there can be written either,
    // so a second process does little harm. The folder's own socket still
    // finds a process that got here first.
    const QString name = serverName(m_dataFolder, m_user);
    if (askToComeForward(name, m_user, 0, deadline) == Reply::answered) {
        m_message = handedOverLine(m_dataFolder);
        return Claim::handedOver;
    }
    m_message =
        QStringLiteral(
            "The data folder %1 cannot hold the lock that keeps a second Velumo off it (%2); going on without it.")
            .arg(QDir::toNativeSeparators(m_dataFolder), reason);
    m_server = listen(name);
    return Claim::unguarded;
}

bool HomeLock::writeOwnEntry(int fd, const QString& serverName)
{
    const QByteArray entry = entryOf(serverName);
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, entry.constData(), size_t(entry.size()), 0) == entry.size();
}

QLocalServer* HomeLock::listen(const QString& name, bool quietly)
{
    // Owned by the application object: the socket goes with the event loop.
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(name)) {
        // Someone else holds the name: this process goes on all the same.
        if (!quietly)
            Console::log(QStringLiteral("Later starts with the data folder %1 cannot reach this one: %2")
                             .arg(QDir::toNativeSeparators(m_dataFolder), server->errorString()));
        delete server;
        return nullptr;
    }
    // A start that comes while this one ends waits for the lock instead.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, &QLocalServer::close);
    // Connections that have not sent their request yet, oldest first.
    auto waiting = std::make_shared<std::deque<QPointer<QLocalSocket>>>();
    const uid_t user = m_user;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, user, waiting] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerRunsAs(socket->socketDescriptor(), user)) {
                dropConnection(socket);
                continue;
            }
            // A later start has usually written its request by now.
            if (answerLaterStart(socket))
                continue;
            std::erase_if(*waiting, [](const QPointer<QLocalSocket>& s) {
                return !s || s->state() != QLocalSocket::ConnectedState;
            });
            if (waiting->size() >= size_t(kMaxWaitingStarts)) {
                dropConnection(waiting->front());
                waiting->pop_front();
            }
            waiting->push_back(socket);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { answerLaterStart(socket); });
            QTimer::singleShot(kRequestDeadlineMs, socket, [socket] { dropConnection(socket); });
        }
    });
    return server;
}
