#pragma once

// Prepares the process for the embedded browser engine. Call from main,
// before the QApplication is created: the engine needs shared OpenGL
// contexts, and when the app runs as root its sandbox cannot start, so it
// is switched off then (and only then).
void prepareWebEngine();
