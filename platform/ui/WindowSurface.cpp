#include "platform/ui/WindowSurface.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>

bool WindowSurface::openGLAvailable()
{
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    return shared && shared->isValid() && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool WindowSurface::prepareForOpenGL(QWidget* window)
{
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created))
        return false;
    // A native widget gets its QWindow at once, before its native window is
    // made; the kind of surface can only be chosen in between. For a
    // top-level, which is native anyway, the attribute changes nothing else.
    window->setAttribute(Qt::WA_NativeWindow);
    QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    handle->setSurfaceType(QSurface::OpenGLSurface);
    return true;
}
