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

} // namespace Console
