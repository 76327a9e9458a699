#include "platform/base/Console.h"

#include <QLoggingCategory>
#include <cstdio>

namespace Console {
namespace {
Sink& currentSink()
{
    static Sink sink;
    return sink;
}
} // namespace

void log(const QString& line)
{
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString libraryLoggingRules()
{
    // Qt's video back-end (it also relays the video library's own lines)
    // and the pages' script console.
    return QStringLiteral("qt.multimedia.*.debug=false\n"
                          "qt.multimedia.*.info=false\n"
                          "qt.multimedia.debug=false\n"
                          "qt.multimedia.info=false\n"
                          "js.debug=false\n"
                          "js.info=false\n");
}

QByteArray quietEngineFlags(const QByteArray& userFlags)
{
    if (userFlags.contains("--log-level"))
        return userFlags;
    // The engine's levels: 0 information, 1 warnings, 2 errors.
    const QByteArray level = "--log-level=1";
    return userFlags.trimmed().isEmpty() ? level : userFlags + ' ' + level;
}

void quietLibraryChatter()
{
    // Rules from QT_LOGGING_RULES are applied after these, so they win.
    QLoggingCategory::setFilterRules(libraryLoggingRules());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", quietEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

Sink setSink(Sink sink)
{
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace Console
