/*
 * Opens a URL through a replaceable, process-wide handler, or QDesktopServices when none is set.
 * The result reaches the caller later, through MainQueue.
 */
#include "platform/base/UrlOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "platform/base/MainQueue.h"

namespace UrlOpener {
namespace {
Handler& customHandler()
{
    static Handler handler;
    return handler;
}
} // namespace

void open(const QUrl& url, std::function<void(bool opened)> completion)
{
    bool opened = false;
    if (url.isValid() && !url.isEmpty()) {
        const Handler& handler = customHandler();
        opened = handler ? handler(url) : QDesktopServices::openUrl(url);
    }
    if (completion)
        MainQueue::async(QCoreApplication::instance(), [completion, opened] { completion(opened); });
}

Handler setHandler(Handler handler)
{
    // The moved-from handler is overwritten on the next line, so nothing ever reads its
    // unspecified state.
    Handler previous = std::move(customHandler());
    customHandler() = std::move(handler);
    return previous;
}

} // namespace UrlOpener
