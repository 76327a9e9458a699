#pragma once

// Start-up measurement: with VELUMO_EXIT_AFTER_FIRST_PAINT=1 in the
// environment, the process ends as soon as its first window has been painted
// (without tearing anything down), so a script can time exec → first frame.
// Does nothing otherwise.
namespace FirstPaintProbe {
void installIfRequested();
}
