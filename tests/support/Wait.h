#pragma once

#include <functional>

// Runs the Qt event loop (worker-thread reports and real timers arrive
// through it) until `done` holds or the generous limit passes; answers
// whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
