#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

#include "platform/base/Device.h"
#include "platform/ui/ViewController.h"

class PresentationHost;
class QAbstractButton;
class QDeadlineTimer;
class QLocalServer;
class QScreen;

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

// How a device's window fits a screen: `available` is the screen's free area
// and `frame` the title bar and borders around the window, both in the
// screen's points. The window keeps the device's width and takes the height
// there is room for, at most the device's (on a screen narrower than the
// device, the width there is too). Below the kind's smallest screen
// the interface is drawn smaller, `scale` screen points to one of its points,
// so that the smallest screen fits, but never below `smallestScale`: Qt paints
// no finer than one device pixel to a point, so a screen at 100 % leaves no
// room to shrink (200 %: down to a half). Where even that is not enough the
// window is shorter than any device of its kind and the screens lay out for
// it too: on a tiny screen, or at a large scale the user chose, the window
// still never passes the room there is. The frame stays as the window
// manager draws it.
struct WindowFit {
    double scale = 1.0;
    QSize size; // the interface's points

    // Title bar and borders around a window whose frame is not known yet.
    static constexpr QMargins kFrameAllowance{8, 40, 8, 8};
    // Scales go in these steps (a screen's own smallest scale aside).
    static constexpr double kScaleStep = 0.05;

    static WindowFit of(const DeviceProfile& device, const QSize& available, const QMargins& frame,
                        double smallestScale = 1.0);

    // Where a window goes on a screen's free area (`available`, the screen's
    // points, with the interface drawn at `interfaceScale`): the fit for the
    // frame it has, or for the allowance while the window manager has not
    // said (no `frame`: not framed yet, or no window manager at all), and its
    // frame's top-left kept at `placed` unless part of the window, title bar
    // included, would lie off the free area.
    struct Placement {
        QSize size;           // the window's, without its frame
        QMargins frame;       // the frame reckoned with
        QPoint framePosition; // the frame's top-left
    };
    static Placement place(const DeviceProfile& device, const QRect& available, const std::optional<QMargins>& frame,
                           double interfaceScale, const QPoint& placed);
};

// The one window: sized as the device's screen (points), fixed. It shows the
// root screen, the screens presented over it, and above them the overlay
// layers (review prompt, progress indicator, banners). The app's own window
// fits the screen it is on (setFitsScreen); the screens lay out for its
// height.
//
// A desktop user has a keyboard: Escape and Enter, wherever the focus is in
// the window, go first to the topmost layer that takes keys (setLayerKeys),
// else to the screen on top (ViewController::pressEscape, pressEnter). What
// neither takes reaches the focused widget as usual (Shift+Enter too).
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

    // What Escape and Enter press while `layer`, a child of the window drawn
    // over the screens (an advert, a prompt), is shown: `escape` and `enter`
    // (either may be null), when enabled. A layer with keys takes them from
    // everything below it, also while its buttons are off.
    static void setLayerKeys(QWidget* layer, QAbstractButton* escape, QAbstractButton* enter);

    // From now on the window takes the height its screen has room for, title
    // bar included (WindowFit, at the interface's scale), and stays on that
    // screen: when it is shown, when it is moved (onto another screen, or
    // partly off its own), when its frame or the screen's free area changes.
    // A move or resize the fit makes itself starts no other fit, and a frame
    // the window manager keeps against the fit is answered once, not fought.
    // Full screen or maximised, the window keeps what the window manager
    // gives it and afterwards returns to the place and size it had. The
    // device's screen (Device::current()) takes the window's size.
    void setFitsScreen(bool fits);
    bool fitsScreen() const { return m_fitsScreen; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Escape or Enter: true when a layer or the top screen took it.
    bool pressKey(int key);
    void scheduleFit();
    void fitScreen();
    void followScreen(QScreen* screen);
    void takeDeviceSize(const QSize& size);

    DeviceProfile m_device;
    QPointer<ViewController> m_root;
    bool m_fitsScreen = false;
    bool m_fitQueued = false;
    QPointer<QScreen> m_followedScreen;
    // The key whose press was taken: its repeats are taken too.
    int m_takenKey = 0;
    // Frames in screen points, title bar included. What the last fit asked
    // for (its arrival is the fit's own doing), and what it answered (the
    // same frame again means the window manager kept it).
    std::optional<QRect> m_requestedFrame;
    std::optional<QRect> m_answeredFrame;
    // Where the window was before full screen or maximised took it.
    std::optional<QRect> m_normalFrame;
    std::optional<QMargins> m_normalFrameMargins;
    bool m_heldByWindowManager = false;
};

// The process entry: owns the window, tells the delegate about launch and
// about the application-state changes reported by Qt.
class Application : public QObject {
    Q_OBJECT
public:
    static Application& shared();

    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* delegate() const { return m_delegate; }

    // Once at start, after the application object exists and before the
    // first window: windows created from then on fit their screen, and when
    // the primary screen has no room for the device's smallest screen but
    // device pixels to spare the interface is drawn at a smaller scale
    // (WindowFit), unless the user set one (QT_SCALE_FACTOR,
    // QT_SCREEN_SCALE_FACTORS). Answers the scale.
    double fitWindowsToScreen(const DeviceProfile& device = Device::current());
    // Screen points per interface point that this process chose (1 if none).
    double interfaceScale() const { return m_interfaceScale; }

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
    bool m_fitWindows = false;
    double m_interfaceScale = 1.0;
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
// other's writes. The first start holds an advisory lock (flock) on the
// home's data folder itself, which no one can remove or replace while it is
// in use; a lock file in it names the owner (process, host, machine, boot)
// and the local socket where it answers later starts. A later start asks it
// to bring its window forward and ends. A lock file removed, replaced or
// made unreadable while the owner runs costs later starts only the way to
// it: they then ask on the folder's usual socket name, where the owner also
// listens, and otherwise end without a hand-over; none takes the home.
//
// The kernel's lock is the only word on whether the home is held: a lock file
// whose lock is free is taken over whatever it names (a process that died, a
// home copied from another machine), so no file left behind locks the user
// out. A folder that cannot be locked (some network file systems) falls back
// to the lock file's own lock; a file system that offers no locks at all
// (ENOLCK) leaves the home unguarded, and the file's owner is then believed
// only while it can be running here and answers on its socket.
//
// The socket talks only to processes of the same user, on both ends (the
// kernel's peer credentials), and on the asking end only to the process the
// lock file names. The owner keeps a few waiting connections, each for a short
// time, so idle connections cannot use up its descriptors.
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

    // Takes the advisory lock of an open file without waiting: 0 once held,
    // else the errno (EWOULDBLOCK while another holds it). Tests play file
    // systems without locks through it.
    using LockPrimitive = std::function<int(int fd)>;
    static int flockExclusive(int fd);

    // How long a later start waits for the owner, which may still be
    // launching when it is asked.
    static constexpr int kHandOverTimeoutMs = 15000;
    // A lock file exists but its owner is not listening yet: tried again after.
    static constexpr int kConnectRetryMs = 20;
    // The owner keeps at most this many later starts waiting for their
    // request, each at most this long; a newer one pushes the oldest out.
    static constexpr int kMaxWaitingStarts = 8;
    static constexpr int kRequestDeadlineMs = 2000;

    static inline const QString lockFileName = QStringLiteral("velumo.lock");

    // `handOverTimeoutMs`: how long claim() waits for an owner to answer
    // (tests shorten it where no owner can).
    explicit HomeLock(const QString& dataFolder, LockPrimitive lockPrimitive = flockExclusive, uid_t user = ::getuid(),
                      int handOverTimeoutMs = kHandOverTimeoutMs);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    [[nodiscard]] Claim claim();
    // The console line for every claim but owned.
    QString message() const { return m_message; }

    // The local socket's name for a data folder that cannot hold a lock file
    // (the same for every spelling of the folder's path); an owner with a lock
    // file listens on this name with a suffix of its own, written in the file.
    static QString serverName(const QString& dataFolder, uid_t user = ::getuid());

    // Whether the process at the other end of a connected local socket runs
    // as `user`; its process id goes to `pid`.
    [[nodiscard]] static bool peerRunsAs(qintptr socketDescriptor, uid_t user, qint64* pid = nullptr);

private:
    // With the data folder's lock held: the lock file, the sockets.
    [[nodiscard]] Claim takeHome();
    // A folder that cannot be locked: the lock file's own lock.
    [[nodiscard]] Claim claimByFile(const QDeadlineTimer& deadline);
    [[nodiscard]] Claim claimWithoutLocks(int fd, int lockError, const QDeadlineTimer& deadline);
    [[nodiscard]] Claim goOnUnguarded(const QString& reason, const QDeadlineTimer& deadline);
    // Listens on `name`, or says on the console that it cannot (unless
    // `quietly`: the folder's usual name, which another program may hold).
    QLocalServer* listen(const QString& name, bool quietly = false);
    // Our own line in the lock file, naming where this process listens.
    [[nodiscard]] bool writeOwnEntry(int fd, const QString& serverName);
    QString lockPath() const;

    QString m_dataFolder;
    LockPrimitive m_lockPrimitive;
    uid_t m_user;
    int m_handOverTimeoutMs;
    int m_folderFd = -1;       // the data folder while this process holds its lock
    int m_fd = -1;             // the lock file while this process holds it
    bool m_fileLocked = false; // the kernel's lock, not just the file's word
    QString m_entryName;       // the socket name this process wrote there
    QPointer<QLocalServer> m_server;
    QPointer<QLocalServer> m_folderServer; // on the folder's usual name
    QString m_message;
};
