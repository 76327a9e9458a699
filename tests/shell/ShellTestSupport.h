#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QUrl>
#include <memory>

#include "core/AppDelegate.h"
#include "core/FIRRemoteManagement.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UrlOpener.h"
#include "platform/services/RemoteConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/Storyboard.h"
#include "shell/WebEngineSetup.h"
#include "support/ClassName.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& local)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press and release in the middle of `widget`, as a finger tap.
inline void tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const QPointF centre = QRectF(widget->rect()).center();
    sendMouse(widget, QEvent::MouseButtonPress, centre);
    sendMouse(widget, QEvent::MouseButtonRelease, centre);
}

// A phone window on a manual clock, a fresh data folder and defaults, an
// application delegate, the remote flags under the test's control, and the
// store page, review prompt and haptics recorded instead of acted on.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareWebEngine();
        Storyboard::clear();
        Haptics::resetCount();
        ReviewPrompt::resetCount();
        m_savedOpener = UrlOpener::setHandler([this](const QUrl& url) {
            openedUrls << url;
            return true;
        });
        m_savedRemote = FIRRemoteManagement::shared().remoteConfig;
        setRemoteFlags(false, false);
        Device::setCurrent(DeviceProfile::phone());
        Application::shared().reset();
        delegate = std::make_unique<AppDelegate>();
        setAppDelegate(delegate.get());
        window = Application::shared().createWindow(DeviceProfile::phone());
    }

    void TearDown() override
    {
        ReviewPrompt::dismiss();
        Application::shared().reset();
        runDeferredDeletes();
        setAppDelegate(nullptr);
        delegate.reset();
        runDeferredDeletes();
        FIRRemoteManagement::shared().remoteConfig = m_savedRemote;
        UrlOpener::setHandler(std::move(m_savedOpener));
        Storyboard::clear();
    }

    void setRemoteFlags(bool enableGoogleAds, bool showNewReviewScreen)
    {
        auto remote = std::make_shared<RemoteConfigDouble>();
        remote->setDefaults({{"enableGoogleAds", enableGoogleAds}, {"showNewReviewScreen", showNewReviewScreen}});
        FIRRemoteManagement::shared().remoteConfig = remote;
    }

    // Shows `root` as the window's root screen and lets it settle.
    void showRoot(ViewController* root)
    {
        window->setRootViewController(root);
        window->show();
        // The shown window is the app in the foreground, as after a launch.
        Application::shared().handleApplicationStateChange(Qt::ApplicationActive);
        advance(0.5);
    }

    // Runs the clock in small steps, handling Qt events in between.
    void advance(double seconds)
    {
        const int steps = std::max(1, int(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            clock.advance(seconds / steps);
            QCoreApplication::processEvents();
        }
    }

    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempHome home;
    ManualClock clock;
    std::unique_ptr<AppDelegate> delegate;
    Window* window = nullptr;
    QList<QUrl> openedUrls;

private:
    UrlOpener::Handler m_savedOpener;
    std::shared_ptr<RemoteConfig> m_savedRemote;
};
