#pragma once

// Haptic taps. The desktop has no haptic engine, so a tap is only counted
// (tests check that a change was marked by its tap).
namespace Haptics {

void impactSoft();
int impactCount();
void resetCount();

} // namespace Haptics
