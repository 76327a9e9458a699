#pragma once

#include <QString>

// Walks the app's main screens as a first-time user would, on a fresh data
// folder, once as a phone and once as a tablet, and writes one PNG of the
// window per screen into `outDir` ("phone-01-onboarding-1.png", ...).
// Needs a QApplication; uses the synthetic camera and keeps adverts off so
// every run shows the same screens. Returns 0 when every screen was reached,
// 1 when some were not (each is named on the console), 2 when `outDir`
// cannot be written.
int runScreenshotTour(const QString& outDir);
