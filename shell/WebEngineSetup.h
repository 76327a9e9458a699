#pragma once

#include <QString>
#include <functional>

class QObject;
class QUrl;
class QWidget;

// Prepares the process for the embedded browser engine. Call from main,
// before the QApplication is created: the engine needs shared OpenGL
// contexts, and when the app runs as root its sandbox cannot start, so it
// is switched off then (and only then).
void prepareWebEngine();

// The browser engine lives in a module of its own ("libvelumo_webengine.so"
// beside the executable, see platform/base/AppModule.h), loaded when the first web page opens: linked into
// the app, it would load its libraries and set up the graphics stack on
// every start.
//
// What a web view tells its screen. Every hook runs on the main thread,
// bound to the context object given with it.
struct WebViewHooks {
    // Whether the page may go to this address, in any of its frames. An
    // address the engine cannot show itself (mail, a custom scheme) is never
    // handed to the system either way.
    std::function<bool(const QUrl&)> allowsAddress;
    std::function<void()> loadStarted;
    std::function<void(int percent)> loadProgress;
    std::function<void(bool ok)> loadFinished;
    std::function<void(const QString& title)> titleChanged;
};

// A web view owned by `parent`, or null with the reason in `error` when the
// module cannot be loaded. The view loads an address given to its "url"
// property and stops on its "stop()" slot. Disconnecting the view from
// `context` silences every hook.
QWidget* createWebView(QWidget* parent, QObject* context, const WebViewHooks& hooks, QString* error = nullptr);

// The name of the factory the module exports.
inline constexpr const char* kWebViewFactorySymbol = "velumoCreateWebView";
