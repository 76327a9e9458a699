#include "shell/WebEngineSetup.h"

#include <QCoreApplication>
#include <unistd.h>

#include "platform/base/AppModule.h"

void prepareWebEngine()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Also with the engine in its module: it cannot turn this on once the
    // application object exists.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWidget* createWebView(QWidget* parent, QObject* context, const WebViewHooks& hooks, QString* error)
{
    using Factory = QWidget* (*)(QWidget*, QObject*, const WebViewHooks*);
    static AppModule module(QStringLiteral(VELUMO_WEBENGINE_FILE_NAME), kWebViewFactorySymbol);
    const auto factory = reinterpret_cast<Factory>(module.entry(error));
    return factory ? factory(parent, context, &hooks) : nullptr;
}
