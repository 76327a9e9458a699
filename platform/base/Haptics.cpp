/*
 * Counts soft haptic taps in one process-wide counter that tests read and reset.
 */
#include "platform/base/Haptics.h"

namespace Haptics {
namespace {
int& count()
{
    static int taps = 0;
    return taps;
}
} // namespace

void impactSoft()
{
    ++count();
}

int impactCount()
{
    return count();
}

void resetCount()
{
    count() = 0;
}

} // namespace Haptics
