// The entry point of the browser engine module (see shell/WebEngineSetup.h):
// the app finds this function by name when the first web page opens.
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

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

} // namespace

extern "C" __attribute__((visibility("default"))) QWidget* velumoCreateWebView(QWidget* parent, QObject* context,
                                                                                const WebViewHooks* hooks)
{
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
