#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

// The device the app presents itself as. The window takes the device's
// screen in points (phone 390x844, tablet 820x1180) where the desktop has room
// for it; on a smaller screen it takes the height it gets, and `screenSize`
// follows the window. Below the shortest screen of the kind (phone 667,
// tablet 1024) the interface is drawn smaller where the screen allows (see
// WindowFit).
struct DeviceProfile {
    enum class Kind { Phone, Tablet };
    Kind kind = Kind::Phone;
    QString model;                   // "iPhone" or "iPad"
    QSizeF screenSize;               // points
    double smallestScreenHeight = 0; // points; the shortest screen of the kind
    double topSafeAreaInset = 0;
    double bottomSafeAreaInset = 0;
    double scale = 2.0; // pixels per point when rendering images

    bool isTablet() const { return kind == Kind::Tablet; }

    static DeviceProfile phone();
    static DeviceProfile tablet();
};

namespace Device {
const DeviceProfile& current();
void setCurrent(const DeviceProfile& profile);

// Whether the user's pointer is a finger: a touch screen is attached. On a
// desktop without one the pointer is a mouse or a touchpad, with no pinch
// or twist. Tests set the answer (none: ask the system again).
bool hasTouchScreen();
void setTouchScreenForTesting(std::optional<bool> hasTouchScreen);
} // namespace Device
