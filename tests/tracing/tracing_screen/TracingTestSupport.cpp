/*
 * Supplies the mouse helpers and the fixture for tests that drive the tracing screens through a
 * phone window. SetUp swaps the camera and media player factories, the banner observer and the
 * remote config for test doubles before the window exists, so any screen built later gets those
 * doubles; TearDown puts the saved ones back. Cameras and players made by the factories are
 * tracked through QPointer lists, so a destroyed one reads as null rather than dangling. Time
 * moves only through advance, which steps the manual clock and handles Qt events between steps.
 */
#include "TracingTestSupport.h"

#include <QFile>
#include <QImage>

#include "core/FIRRemoteManagement.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingScreens.h"
#include "tracing/tracing_screen/TracingWidgets.h"

void sendMouse(QWidget* widget, QEvent::Type type, QPointF local)
{
    // On release no button is still held, so the held-buttons set is empty; press and move report
    // the left button as held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // A move changes no button, so only press and release name the left button as the one that
    // changed.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void dragMouse(QWidget* widget, QPointF from, QPointF by, int steps)
{
    sendMouse(widget, QEvent::MouseButtonPress, from);
    // With steps 4 and by (40,0), moves land at from plus 10, 20, 30 and 40; with steps 0 there
    // are no moves, only press and release.
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, from + by * (double(i) / steps));
    sendMouse(widget, QEvent::MouseButtonRelease, from + by);
}

void TracingScreenTest::SetUp()
{
    Storyboard::clear();
    registerTracingScreens();
    Haptics::resetCount();

    // A None setup yields a camera that is not recorded, so lastCamera stays null and camerasMade
    // does not count it.
    m_savedCameraFactory = CameraSource::setFactory([this]() -> std::unique_ptr<CameraSource> {
        if (cameraSetup.kind == CameraSetup::Kind::None)
            return std::make_unique<NoCameraSource>();
        auto camera = std::make_unique<SyntheticCameraSource>(QSize(320, 240), 30);
        camera->setHasTorch(cameraSetup.hasTorch);
        m_cameras.append(camera.get());
        return camera;
    });
    m_savedPlayerFactory = MediaPlayer::setFactory([this]() -> std::unique_ptr<MediaPlayer> {
        auto player = std::make_unique<ManualMediaPlayer>();
        players.append(player.get());
        return player;
    });
    m_savedBannerObserver = Banner::setObserver([this](const Banner::Message& message) { banners.append(message); });
    m_savedRemote = FIRRemoteManagement::shared().remoteConfig;
    // Cleared so no remote values leak in from earlier tests; setRemoteShowNewReviewScreen
    // installs a double when a test needs one.
    FIRRemoteManagement::shared().remoteConfig = nullptr;

    Device::setCurrent(DeviceProfile::phone());
    Application::shared().reset();
    window = Application::shared().createWindow(DeviceProfile::phone());
    root = new ViewController;
    navigation = new NavigationController(root);
    window->setRootViewController(navigation);
    window->show();
    clock.runPending();
}

void TracingScreenTest::TearDown()
{
    Banner::hideAll();
    ProgressHUD::dismiss();
    Application::shared().reset();
    // Objects queued for deferred deletion are destroyed here, while the test factories and
    // observer are still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Banner::setObserver(std::move(m_savedBannerObserver));
    MediaPlayer::setFactory(std::move(m_savedPlayerFactory));
    CameraSource::setFactory(std::move(m_savedCameraFactory));
    FIRRemoteManagement::shared().remoteConfig = m_savedRemote;
    Storyboard::clear();
}

void TracingScreenTest::push(ViewController* screen)
{
    navigation->pushViewController(screen, true);
    // One second is 100 clock steps.
    advance(1.0);
}

DrawingMainViewController* TracingScreenTest::pushOnVideoControls()
{
    auto* screen = new DrawingMainViewController;
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    screen->image = picture;
    push(screen);
    screen->cameraButton->click();
    advance(0.7);
    screen->cameraSegmentVideoButton->click();
    advance(0.4);
    return screen;
}

void TracingScreenTest::advance(double seconds)
{
    // Whole milliseconds, as the clock counts them, so steps add up exactly.
    const int steps = int(std::lround(seconds * 100));
    // lround matters: 0.7 * 100 is slightly below 70 in floating point, and truncation would give
    // 69 steps. Zero or negative seconds run no steps.
    for (int i = 0; i < steps; ++i) {
        clock.advance(0.01);
        QCoreApplication::processEvents();
    }
}

void TracingScreenTest::setRemoteShowNewReviewScreen(bool on)
{
    auto remote = std::make_shared<RemoteConfigDouble>();
    // Ads are switched off together with the flag.
    remote->setDefaults({{"showNewReviewScreen", on}, {"enableGoogleAds", false}});
    FIRRemoteManagement::shared().remoteConfig = remote;
}
