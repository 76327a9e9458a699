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

} // namespace Console
