/*
 * Builds the two fixed device profiles and holds one process-wide current profile, which is the
 * phone until setCurrent copies another over it; touch detection asks Qt's input devices unless a
 * test has set the answer.
 */
#include "platform/base/Device.h"

#include <QInputDevice>

DeviceProfile DeviceProfile::phone()
{
    DeviceProfile p;
    p.kind = Kind::Phone;
    p.model = "iPhone";
    p.screenSize = QSizeF(390, 844);
    p.smallestScreenHeight = 667;
    p.topSafeAreaInset = 47;
    p.bottomSafeAreaInset = 34;
    p.scale = 2.0;
    return p;
}

DeviceProfile DeviceProfile::tablet()
{
    DeviceProfile p;
    p.kind = Kind::Tablet;
    p.model = "iPad";
    p.screenSize = QSizeF(820, 1180);
    p.smallestScreenHeight = 1024;
    p.topSafeAreaInset = 24;
    p.bottomSafeAreaInset = 20;
    p.scale = 2.0;
    return p;
}

namespace Device {
namespace {
DeviceProfile& profile()
{
    // Made on first call, so current() before any setCurrent gives the phone; references already
    // handed out see later setCurrent values.
    static DeviceProfile p = DeviceProfile::phone();
    return p;
}
} // namespace

const DeviceProfile& current()
{
    return profile();
}

void setCurrent(const DeviceProfile& p)
{
    profile() = p;
}

namespace {
std::optional<bool>& touchScreenForTesting()
{
    static std::optional<bool> answer;
    return answer;
}
} // namespace

bool hasTouchScreen()
{
    // A set override answers even when false; only an empty optional asks the system.
    if (touchScreenForTesting())
        return *touchScreenForTesting();
    for (const QInputDevice* device : QInputDevice::devices())
        if (device->type() == QInputDevice::DeviceType::TouchScreen)
            return true;
    return false;
}

void setTouchScreenForTesting(std::optional<bool> hasTouchScreen)
{
    touchScreenForTesting() = hasTouchScreen;
}
} // namespace Device
