#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/base/Device.h"
#include "platform/ui/ViewController.h"

class PresentationHost;
class QLocalServer;

// The app's side of the process lifecycle. Not owned by the Application.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Runs once, before the window is shown. The answer is kept but changes
    // nothing (the app always goes on).
    virtual bool didFinishLaunching() { return true; }
    // Coming back from the background (not at launch).
    virtual void willEnterForeground() {}
    // Every time the app becomes active, the first activation at launch too.
    virtual void didBecomeActive() {}
    // The event loop has ended and the window with every screen is gone: the
    // last chance to write what still waits. Whatever cannot be kept goes to
    // Application::reportLossAtExit.
    virtual void willTerminate() {}
};

// The one window: sized as the device's screen (points), fixed. It shows the
// root screen, the screens presented over it, and above them the overlay
// layers (review prompt, progress indicator, banners).
class Window : public QWidget {
    Q_OBJECT
public:
    enum class Level { Alert = 100, ProgressIndicator = 200, Banner = 300 };

    explicit Window(const DeviceProfile& device = Device::current(), QWidget* parent = nullptr);
    ~Window() override;

    // Replaces the root screen. The old root (with anything it presented)
    // disappears and is deleted later; the new one appears when the window
    // is visible (otherwise when it is shown). The window owns the root.
    void setRootViewController(ViewController* vc);
    ViewController* rootViewController() const { return m_root; }

    // The screen at the top: the last presented screen, else the root.
    ViewController* topViewController() const;

    // Overlay layers stay above every screen, ordered by level.
    void addOverlay(QWidget* overlay, Level level);
    // Keeps the overlays on top after something was added below them.
    void raiseOverlays();

    const DeviceProfile& device() const { return m_device; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DeviceProfile m_device;
    QPointer<ViewController> m_root;
};

// The process entry: owns the window, tells the delegate about launch and
// about the application-state changes reported by Qt.
class Application : public QObject {
    Q_OBJECT
public:
    static Application& shared();

    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* delegate() const { return m_delegate; }

    // Creates (or replaces) the window for a device.
    Window* createWindow(const DeviceProfile& device = Device::current());
    Window* window() const { return m_window; }
    // Where overlays go: the app's window, else Qt's active window.
    QWidget* overlayHost() const;

    // Creates the window when there is none, runs didFinishLaunching, shows
    // the window and starts following application-state changes (the
    // current state counts as the first change).
    void launch();
    // launch(), then the event loop (SIGTERM and SIGINT end it as a quit
    // does), then the ending in order: the window and every screen in it are
    // destroyed, finishing the files they write, then the delegate's
    // willTerminate, before the answer: the loop's exit code, or 1 when
    // something could not be kept.
    int run();
    bool hasLaunched() const { return m_launched; }

    // The first SIGTERM or SIGINT quits the event loop; a second one during
    // the ending ends the process at once.
    void quitOnTerminationSignals();
    // True from the end of the event loop on, while the window goes.
    bool isTerminating() const { return m_terminating; }
    // Something the user made could not be kept while the app ended: the
    // reason goes to the console and the process exits with a failure.
    void reportLossAtExit(const QString& reason);

    // Another start on this home asked for this process: the window is shown
    // if hidden, restored if minimised, raised and activated.
    void bringWindowForward();

    // Application-state change (Qt's signal lands here; tests call it).
    // Hidden/Suspended -> Inactive/Active: willEnterForeground;
    // anything else -> Active: didBecomeActive.
    void handleApplicationStateChange(Qt::ApplicationState state);
    Qt::ApplicationState applicationState() const { return m_state; }

    // System-look settings kept for the screens that ask for them.
    void setStatusBarStyle(ViewController::StatusBarStyle style) { m_statusBarStyle = style; }
    ViewController::StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setApplicationIconBadgeNumber(int number) { m_badgeNumber = number; }
    int applicationIconBadgeNumber() const { return m_badgeNumber; }

    // Tests: forget the window, the delegate and the launch state.
    void reset();

private:
    Application();
    ApplicationDelegate* m_delegate = nullptr;
    QPointer<Window> m_window;
    bool m_launched = false;
    bool m_following = false;
    bool m_terminating = false;
    bool m_lostAtExit = false;
    QPointer<QObject> m_terminationNotifier;
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    ViewController::StatusBarStyle m_statusBarStyle = ViewController::StatusBarStyle::Default;
    int m_badgeNumber = 0;
};

// One process owns a home (its settings, history and recordings): two on one
// home would each keep their own copy of the settings and overwrite the
// other's writes. The first start takes a lock file in the home's data
// folder and answers later starts on a local socket named after that folder;
// a later start asks it to bring its window forward and ends. A lock left by
// a process that died (killed, crashed) is taken over at once.
//
// Main thread only; claim() needs the application object, because the owner
// answers from its event loop. The lock is held until this object goes.
class HomeLock {
public:
    enum class Claim {
        owned,      // this process owns the home
        handedOver, // another process owns it and brought its window forward
        unanswered, // another process owns it but did not answer
        unguarded,  // the data folder cannot hold the lock; going on without it
    };

    // How long a later start waits for the owner, which may still be
    // launching when it is asked.
    static constexpr int kHandOverTimeoutMs = 15000;
    // A lock file exists but its owner is not listening yet: tried again after.
    static constexpr int kConnectRetryMs = 20;

    static inline const QString lockFileName = QStringLiteral("velumo.lock");

    explicit HomeLock(const QString& dataFolder);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    [[nodiscard]] Claim claim();
    // The console line for every claim but owned.
    QString message() const { return m_message; }

    // The local socket's name for a data folder (the same for every spelling
    // of the folder's path).
    static QString serverName(const QString& dataFolder);

private:
    // Asks the owner to come forward; true once it said it did.
    [[nodiscard]] bool handOver(int timeoutMs);
    void listen();

    QString m_dataFolder;
    QLockFile m_lock;
    QPointer<QLocalServer> m_server;
    QString m_message;
};
