#pragma once

class QWidget;

// The kind of native window a top-level gets. A widget drawn with OpenGL (a
// texture child: the browser engine's page, a QOpenGLWidget) needs its
// top-level on an OpenGL-capable native window. Qt gives a top-level a raster
// one unless such a child is in it when it is created, and replaces it when
// the first one joins later: the window is unmapped and mapped again (its
// title bar blinks, it loses the focus, its id changes). A top-level prepared
// here is OpenGL-capable from the start and keeps its native window; it still
// draws without OpenGL, and no OpenGL context is made for it, until a texture
// child joins.
//
// Main thread only.
namespace WindowSurface {

// Whether top-levels here are worth preparing: the shared context Qt makes
// at start (when contexts are shared, see Qt::AA_ShareOpenGLContexts) exists
// and works, and the windows are X11 ones (elsewhere a window drawn without
// OpenGL on an OpenGL-capable native window is untried).
bool openGLAvailable();

// Asks for an OpenGL-capable native window for `window`, a top-level whose
// native window has not been created yet. False (nothing done) for a child
// widget or a top-level already created.
bool prepareForOpenGL(QWidget* window);

} // namespace WindowSurface
