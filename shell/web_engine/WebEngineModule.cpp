// The entry point of the browser engine module (see shell/WebEngineSetup.h):
// the app finds this function by name when the first web page opens.
#include <QBackingStore>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <qpa/qplatformbackingstore.h>

#include "shell/WebEngineSetup.h"

namespace {

// The empty documents the engine gives a new frame before it loads anything.
bool isEngineBlankDocument(const QUrl& url)
{
    return url.scheme() == QLatin1String("about")
        && (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

// Keeps the page where the screen allows it, in every frame: a link to
// another kind of address (a file, a custom scheme, mail) is not followed,
// also from inside an embedded frame, where the engine would otherwise hand
// it to the system's opener.
class GuardedPage final : public QWebEnginePage {
public:
    GuardedPage(std::function<bool(const QUrl&)> allows, QObject* parent)
        : QWebEnginePage(parent)
        , m_allows(std::move(allows))
    {
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_allows && !m_allows(url) && !(!isMainFrame && isEngineBlankDocument(url)))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    std::function<bool(const QUrl&)> m_allows;
};

// The app's window is OpenGL-capable from the start (platform/ui/WindowSurface.h)
// but draws without OpenGL until the engine's view, drawn into a texture,
// joins it. Qt 6.4 gives a backing store its OpenGL renderer only when it
// creates the native window with such a view already in it; a window that
// keeps its native window has to be given one before the view joins, or the
// view finds none and the window is no longer drawn.
void composeWindowWithOpenGL(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    // Not created yet: Qt sets the renderer up itself when it creates the window.
    if (!handle || handle->surfaceType() != QSurface::OpenGLSurface || !window->backingStore())
        return;
    QPlatformBackingStore* store = window->backingStore()->handle();
    if (store && !store->rhi())
        store->setRhiConfig(QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
}

} // namespace

extern "C" __attribute__((visibility("default"))) QWidget* velumoCreateWebView(QWidget* parent, QObject* context,
                                                                               const WebViewHooks* hooks)
{
    composeWindowWithOpenGL(parent);
    auto* view = new QWebEngineView(parent);
    view->setPage(new GuardedPage(hooks->allowsAddress, view));
    if (hooks->loadStarted)
        QObject::connect(view, &QWebEngineView::loadStarted, context, hooks->loadStarted);
    if (hooks->loadProgress)
        QObject::connect(view, &QWebEngineView::loadProgress, context, hooks->loadProgress);
    if (hooks->loadFinished)
        QObject::connect(view, &QWebEngineView::loadFinished, context, hooks->loadFinished);
    if (hooks->titleChanged)
        QObject::connect(view, &QWebEngineView::titleChanged, context, hooks->titleChanged);
    return view;
}
