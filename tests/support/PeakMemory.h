#pragma once

#include <QByteArray>
#include <QFile>

// The process's peak resident memory (VmHWM), which a test resets before the
// work it measures: what that work cost at its worst, whatever thread did it.
namespace PeakMemory {

// Writing 5 to clear_refs resets the peak to what the process holds now;
// false where the kernel does not allow it.
inline bool reset()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// -1 when it cannot be read.
inline qint64 kilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace PeakMemory
