#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/base/MainQueue.h"
#include "platform/media/CameraSource.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/SyntheticCameraSource.h"
#include "platform/services/RemoteConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "support/ClassName.h"
#include "support/ConsoleCapture.h"
#include "support/MovieProbe.h"
#include "support/TempHome.h"
#include "support/Wait.h"

// Sends a left-button mouse event to `widget` at `local`.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF local);
// A left-button drag from `from` by `by`, in steps.
void dragMouse(QWidget* widget, QPointF from, QPointF by, int steps = 4);

// The cameras a test hands to the screens.
struct CameraSetup {
    enum class Kind { Synthetic, None } kind = Kind::Synthetic;
    bool hasTorch = true;
};

// A phone window with a navigation stack on a manual clock, a fresh data
// folder, the tracing screens registered, small synthetic cameras, manual
// media players, and every banner recorded.
class DrawingMainViewController;

class TracingScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes `screen` on the stack and lets the motion end.
    void push(ViewController* screen);
    // Pushes the tracing screen over a plain blue picture and opens its
    // camera panel on the video controls.
    DrawingMainViewController* pushOnVideoControls();
    // Lets the clock run in 10 ms steps (frames, animations, delays),
    // handling Qt events between them.
    void advance(double seconds);
    // The screen on top of the navigation stack.
    ViewController* top() const { return navigation->topViewController(); }
    int stackCount() const { return int(navigation->viewControllers().size()); }
    // The newest camera made for the screens (the factory keeps track).
    SyntheticCameraSource* lastCamera() const { return m_cameras.isEmpty() ? nullptr : m_cameras.last().data(); }
    int camerasMade() const { return int(m_cameras.size()); }

    void setRemoteShowNewReviewScreen(bool on);

    TempHome home;
    // Keeps the app's console lines out of the test output.
    ConsoleCapture quietConsole;
    ManualClock clock;
    CameraSetup cameraSetup;
    Window* window = nullptr;
    ViewController* root = nullptr;
    NavigationController* navigation = nullptr;
    QList<Banner::Message> banners;
    QList<QPointer<ManualMediaPlayer>> players;

private:
    QList<QPointer<SyntheticCameraSource>> m_cameras;
    CameraSource::Factory m_savedCameraFactory;
    MediaPlayer::Factory m_savedPlayerFactory;
    Banner::Observer m_savedBannerObserver;
    std::shared_ptr<RemoteConfig> m_savedRemote;
};
