/*
 * Installs a sink that appends each console line to m_lines, keeps the sink that setSink hands
 * back, and restores it on destruction, so nested captures unwind in stack order.
 */
#pragma once

#include <QStringList>

#include "platform/base/Console.h"

// Collects every console line written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        m_previous = Console::setSink([this](const QString& line) { m_lines << line; });
    }
    ~ConsoleCapture() { Console::setSink(std::move(m_previous)); }

    const QStringList& lines() const { return m_lines; }
    // Matches substrings, so any line that merely contains `text` counts.
    bool contains(const QString& text) const
    {
        for (const QString& line : m_lines)
            if (line.contains(text))
                return true;
        return false;
    }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    Console::Sink m_previous;
};
