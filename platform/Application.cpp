/*
 * Hosts the app's single fixed-size window, with its root view controller and overlay widgets, and
 * drives the process lifecycle around Qt's event loop. Application::shared creates the object
 * once; run installs termination-signal handling, then launches by creating the window, telling
 * the delegate and showing the window, runs exec, and finally deletes the window and flushes
 * deferred deletions. Qt's application-state changes become willEnterForeground and
 * didBecomeActive calls on the delegate.
 */
#include "platform/Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Console.h"

namespace {
// A widget counts as an overlay exactly when it carries this property, whose integer value is its
// level.
const char* const kOverlayLevelProperty = "windowOverlayLevel";
const QColor kWindowBackground(Qt::black);

// A signal handler may do next to nothing: it hands the signal to the event
// loop through this pipe, and the loop quits as for any other reason.
int terminationPipe[2] = {-1, -1};
constexpr int terminationSignals[] = {SIGTERM, SIGINT};

void passTerminationSignal(int signalNumber)
{
    // write may change errno while the interrupted code is using it; restoring errno leaves that
    // code undisturbed.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // On a full pipe the nonblocking write drops the byte, which is enough, since one pending byte
    // already wakes the loop.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = savedErrno;
}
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

    // The old root's presented screens go first, with appearance steps only while the window is
    // showing.
    if (old)
        old->tearDownPresentations(onScreen);
    if (vc) {
        // A controller that is still the child of another one is detached before it becomes the
        // root.
        if (vc->parentViewController())
            vc->removeFromParentViewController();
        vc->setParent(this);
        vc->setGeometry(rect());
        vc->loadViewIfNeeded();
    }
    m_root = vc;

    // Both transitions begin before the show and hide and end after them, so the old root
    // disappears and the new one appears around the swap.
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (vc)
            vc->beginAppearanceTransition(true, false);
    }
    if (vc) {
        vc->show();
        // Lowering keeps the root beneath the overlays, which raiseOverlays puts back on top.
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
    // Deletion waits for the event loop, so the old root still exists when this call returns.
    if (old)
        old->deleteLater();
    raiseOverlays();
}

ViewController* Window::topViewController() const
{
    ViewController* top = m_root;
    // Follows the chain of presented controllers to the last one; with no root the result is null.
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
    // Stable sorting keeps child order within one level, and raising in ascending order leaves the
    // highest level on top: levels 2, 0, 1 are raised as 0, 1, 2.
    std::stable_sort(overlays.begin(), overlays.end(), [](QWidget* a, QWidget* b) {
        return a->property(kOverlayLevelProperty).toInt() < b->property(kOverlayLevelProperty).toInt();
    });
    for (QWidget* overlay : overlays)
        overlay->raise();
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A root set while the window was hidden got no appearance steps; the first show gives them.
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

// Parented to the application object if one already exists, so Qt deletes it along with that
// object.
Application::Application()
    : QObject(QCoreApplication::instance())
{
}

Window* Application::createWindow(const DeviceProfile& device)
{
    // Any previous window goes first; deleting a null pointer does nothing.
    delete m_window.data();
    m_window = new Window(device);
    return m_window;
}

QWidget* Application::overlayHost() const
{
    if (m_window)
        return m_window;
    // Without a window of its own the active window hosts overlays, and this may be null.
    return QApplication::activeWindow();
}

void Application::launch()
{
    // Launch runs once until reset clears the flag.
    if (m_launched)
        return;
    m_launched = true;
    if (!m_window)
        createWindow(Device::current());
    if (m_delegate)
        m_delegate->didFinishLaunching();
    if (m_window)
        m_window->show();
    // m_following survives reset, so a relaunch never connects the state signal twice.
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

    // Set before the window is deleted, so it already holds during teardown.
    m_terminating = true;
    // The screens go with the window, each finishing what it still writes;
    // screens already on their way out go too.
    delete m_window.data();
    // The event loop has ended, so deleteLater requests, such as old roots, are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A clean exit becomes 1 when reportLossAtExit was called: exec returning 0 after a reported
    // loss gives 1, while any nonzero code is kept as it is.
    return exitCode == 0 && m_lostAtExit ? 1 : exitCode;
}

void Application::quitOnTerminationSignals()
{
    if (m_terminationNotifier)
        return;
    // Nonblocking ends keep the handler's write from blocking and let the drain loop stop once the
    // pipe is empty.
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Console::log(QStringLiteral("Cannot follow termination signals: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    m_terminationNotifier = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [] {
        unsigned char byte = 0;
        // Draining every pending byte keeps the notifier from firing again for signals already
        // handled.
        while (::read(terminationPipe[0], &byte, 1) > 0) {
        }
        // With default handling restored, a second signal during shutdown ends the process at
        // once.
        for (int signalNumber : terminationSignals)
            std::signal(signalNumber, SIG_DFL);
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = passTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : terminationSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void Application::reportLossAtExit(const QString& reason)
{
    Console::log(reason);
    m_lostAtExit = true;
}

void Application::handleApplicationStateChange(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_state;
    if (state == previous)
        return;
    m_state = state;
    // Hidden to Active calls willEnterForeground and then didBecomeActive, while Inactive to
    // Active calls only didBecomeActive.
    const bool wasBackground = previous == Qt::ApplicationHidden || previous == Qt::ApplicationSuspended;
    const bool isForeground = state == Qt::ApplicationInactive || state == Qt::ApplicationActive;
    if (wasBackground && isForeground && m_delegate)
        m_delegate->willEnterForeground();
    if (state == Qt::ApplicationActive && m_delegate)
        m_delegate->didBecomeActive();
}

// Deletes the window and returns the launch, delegate and status fields to their first values; the
// termination notifier and the state connection stay in place.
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
