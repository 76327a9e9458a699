#pragma once

#include <QString>
#include <functional>

// Plain console lines, no levels or time stamps. Tests swap the sink to read
// what the app wrote.
namespace Console {

using Sink = std::function<void(const QString& line)>;

void log(const QString& line);

// Installs a sink and returns the previous one (an empty sink means stderr).
Sink setSink(Sink sink);

// The video library and the browser engine describe their whole start-up on
// the console; from here on only their warnings and errors get there. Call
// before the application object exists (the engine reads its flags once).
// Rules and flags the user set in the environment still win.
void quietLibraryChatter();

// What quietLibraryChatter() turns off, as logging rules and engine flags.
QString libraryLoggingRules();
QByteArray quietEngineFlags(const QByteArray& userFlags);

// The video library (FFmpeg) writes its own lines straight to stderr, and
// the media back-end has it try every kind of video hardware for each movie
// it opens, each failure an error line. Once a back-end has loaded the
// library, this sends its lines through the logging category
// "velumo.ffmpeg" at their own level, and those of the hardware probe (its
// device contexts) through "velumo.ffmpeg.hwdevice", so the rules above and
// QT_LOGGING_RULES decide what is printed. The library's own level still
// applies first. False while the library is not loaded (call again once a
// back-end has loaded it); true once installed. Any thread.
[[nodiscard]] bool routeVideoLibraryLog();

} // namespace Console
