#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QStringList>
#include <memory>
#include <ostream>

#include "platform/base/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "support/LoggingScreen.h"

// Readable failure messages for step logs.
inline void PrintTo(const QList<QString>& list, std::ostream* os)
{
    *os << "[" << list.join(", ").toStdString() << "]";
}

// Runs the deletions queued with deleteLater (tests have no event loop).
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends a left-button mouse event to `widget` at `local` (its coordinates),
// as the window system would deliver it.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint local)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A manual clock and a shown phone-sized window for one test; overlays and
// the window are cleared afterwards.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Device::setCurrent(DeviceProfile::phone());
        window = Application::shared().createWindow(DeviceProfile::phone());
        window->show();
    }
    void TearDown() override
    {
        Banner::hideAll();
        ProgressHUD::dismiss();
        Application::shared().reset();
        runDeferredDeletes();
    }

    ManualClock clock;
    Window* window = nullptr;
    QStringList log;
};
