#pragma once

#include <QUrl>
#include <functional>

// Opens an address in the system's handler (browser, mail, store page).
namespace UrlOpener {

// The opening happens at once; the completion runs on the next main-queue
// turn with whether it opened. An invalid or empty address never opens.
void open(const QUrl& url, std::function<void(bool opened)> completion = {});

// Replaces the opener (tests record addresses instead of starting a
// browser); an empty handler restores the system one. Returns the previous.
using Handler = std::function<bool(const QUrl&)>;
Handler setHandler(Handler handler);

} // namespace UrlOpener
