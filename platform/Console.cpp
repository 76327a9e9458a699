/*
 * Sends each line to the installed sink, or else writes it to stderr as UTF-8 with a newline and a
 * flush; setSink swaps sinks and returns the old one.
 */
#include "platform/Console.h"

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

Sink setSink(Sink sink)
{
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace Console
