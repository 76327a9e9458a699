#pragma once

#include <QList>
#include <QStringList>

#include "platform/base/Device.h"
#include "platform/ui/Banner.h"

class NavigationController;
class ViewController;
class Window;

// The app's window started afresh for a device, showing a navigation stack
// over a plain root screen, as the screens under test expect to live in.
struct NavigationWindow {
    Window* window = nullptr;
    ViewController* root = nullptr;
    NavigationController* navigation = nullptr;
};
NavigationWindow makeNavigationWindow(const DeviceProfile& device);

// The bodies of recorded banners, in order.
QStringList bannerBodies(const QList<Banner::Message>& banners);
