#include "platform/ui/WindowCurtain.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWindow>

#include "platform/base/MainQueue.h"

bool WindowCurtain::needsCover(const QWidget* window)
{
    if (!window || !window->isVisible())
        return false;
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed() && handle->surfaceType() == QSurface::RasterSurface;
}

void WindowCurtain::coverWhile(QWidget* window, QObject* context, std::function<void()> work)
{
    if (window)
        window = window->window();
    if (!needsCover(window)) {
        MainQueue::async(context, std::move(work));
        return;
    }
    auto* curtain = new WindowCurtain(window, context, std::move(work));
    curtain->waitToShow();
}

WindowCurtain::WindowCurtain(QWidget* window, QObject* context, std::function<void()> work)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput)
    , m_window(window)
    , m_context(context)
    , m_hadContext(context != nullptr)
    , m_work(std::move(work))
    , m_picture(window->grab())
{
    setObjectName(QStringLiteral("windowCurtain"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->geometry());
    // Owned by nobody but itself: a child window would be replaced with the
    // window it covers. It still never outlives that window or the app.
    connect(window, &QObject::destroyed, this, &WindowCurtain::lift);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WindowCurtain::lift);
    show();
}

void WindowCurtain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_picture);
    m_painted = true;
}

// `work` may hold the main thread for a while (the browser engine starts in
// it): the curtain must be on screen, drawn, before it runs.
void WindowCurtain::waitToShow()
{
    if (m_lifted)
        return;
    if (m_hadContext && !m_context) {
        lift();
        return;
    }
    const QWindow* handle = windowHandle();
    if (handle && handle->isExposed()) {
        if (!m_painted)
            repaint();
        if (m_painted) {
            runWork();
            return;
        }
    }
    if (m_waited >= kLongestWaitToShow) {
        runWork();
        return;
    }
    m_waited += kCheckInterval;
    MainQueue::asyncAfter(kCheckInterval, this, [this] { waitToShow(); });
}

void WindowCurtain::runWork()
{
    if (m_hadContext && !m_context) {
        lift();
        return;
    }
    m_waited = 0;
    auto work = std::move(m_work);
    m_work = nullptr;
    if (work)
        work();
    if (m_lifted)
        return;
    MainQueue::asyncAfter(kCheckInterval, this, [this] { waitForRedraw(); });
}

// The window may be a new native window by now, not yet mapped, or mapped
// and not yet drawn: the curtain stays until it has been exposed, and one
// more look later, when the frame Qt draws on exposing it has reached the
// screen. The window is never told to repaint from here: on an OpenGL
// surface a whole-window repaint skips the opaque screens and draws the
// translucent layers over them (a dimmed backdrop) onto their own last
// pixels, darker with every repaint.
void WindowCurtain::waitForRedraw()
{
    if (m_lifted)
        return;
    m_waited += kCheckInterval;
    if (!m_window || m_waited >= kLongestCover || m_redrawn) {
        lift();
        return;
    }
    const QWindow* handle = m_window->windowHandle();
    if (m_window->isVisible() && handle && handle->isExposed())
        m_redrawn = true;
    MainQueue::asyncAfter(kCheckInterval, this, [this] { waitForRedraw(); });
}

void WindowCurtain::lift()
{
    if (m_lifted)
        return;
    m_lifted = true;
    hide();
    deleteLater();
}
