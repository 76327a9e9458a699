// A child program for the console tests: quiets the libraries as the app
// does at its start, then does what its arguments ask, in order, and ends.
// What it and its libraries print on stderr is what the app would print.
//
//   console_chatter [--play MOVIE]... [--web URL] [--warn]
//
// --play: a new player of the app's plays the movie for half a second of
//         its time, then goes. --web: the first web page of the process
//         loads the address. --warn: warnings and errors of the app and its
//         libraries, and chatter of the kinds the libraries write (debug
//         and information lines, a failure of the video library's hardware
//         probe); after a --play, since the app hears the video library's
//         lines once a player has loaded it.
// Its own report goes to stdout, one line a step ("played", "loaded").
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QUrl>
#include <QWidget>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

#include "platform/base/AppModule.h"
#include "platform/base/Console.h"
#include "platform/media/MediaPlayer.h"
#include "shell/WebEngineSetup.h"

Q_LOGGING_CATEGORY(lcBackEnd, "qt.multimedia.ffmpeg.decoder")
Q_LOGGING_CATEGORY(lcEngine, "qt.webenginecontext")

namespace {

bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void report(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool play(const QString& movie)
{
    QWidget screen;
    const auto player = MediaPlayer::create();
    player->view()->setParent(&screen);
    screen.resize(160, 120);
    screen.show();
    player->setSource(movie);
    player->play();
    if (!runUntil([&] { return player->currentTime() >= 0.5; }))
        return false;
    report(QStringLiteral("played %1").arg(movie));
    return true;
}

bool openPage(const QUrl& url)
{
    QWidget window;
    window.resize(390, 600);
    QObject context;
    bool finished = false;
    WebViewHooks hooks;
    hooks.allowsAddress = [](const QUrl&) { return true; };
    hooks.loadFinished = [&](bool ok) {
        finished = true;
        report(ok ? QStringLiteral("loaded") : QStringLiteral("failed to load"));
    };
    QString error;
    QWidget* view = createWebView(&window, &context, hooks, &error);
    if (!view) {
        report(error);
        return false;
    }
    view->resize(window.size());
    window.show();
    view->setProperty("url", url);
    return runUntil([&] { return finished; });
}

void warn()
{
    qWarning("console_chatter: an uncategorised warning");
    qCWarning(lcBackEnd, "console_chatter: a video back-end warning");
    qCCritical(lcEngine, "console_chatter: a browser engine error");
    Console::log(QStringLiteral("console_chatter: the app's own line"));
    // Chatter, as the back-end and the engine write it.
    qDebug("console_chatter: an uncategorised debug line");
    qInfo("console_chatter: an uncategorised information");
    qCInfo(lcEngine, "console_chatter: the engine's start-up report");

    // The video library's own lines, through whatever the app made of them.
    AVCodecContext* codec = avcodec_alloc_context3(nullptr);
    av_log(codec, AV_LOG_ERROR, "console_chatter: a decoding error\n");
    av_log(codec, AV_LOG_WARNING, "console_chatter: a decoding warning in ");
    av_log(codec, AV_LOG_WARNING, "two parts\n");
    av_log(codec, AV_LOG_INFO, "console_chatter: a decoder's information\n");
    avcodec_free_context(&codec);
    AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VAAPI);
    if (device)
        av_log(device->data, AV_LOG_ERROR, "console_chatter: a hardware probe failure\n");
    av_buffer_unref(&device);
    report(QStringLiteral("warned"));
}

} // namespace

int main(int argc, char** argv)
{
    // The app's own start, in its order.
    Console::quietLibraryChatter();
    prepareWebEngine();
    QApplication app(argc, argv);
    MediaBackend::ensureSelected();
    AppModule::setFolder(QStringLiteral(VELUMO_MODULE_DIR));

    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        bool ok = true;
        if (argument == "--play" && i + 1 < arguments.size())
            ok = play(arguments.at(++i));
        else if (argument == "--web" && i + 1 < arguments.size())
            ok = openPage(QUrl(arguments.at(++i)));
        else if (argument == "--warn")
            warn();
        else
            ok = false;
        if (!ok) {
            report(QStringLiteral("failed at %1").arg(argument));
            return 1;
        }
    }
    return 0;
}
