#pragma once

#include <QString>
#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}
