#pragma once

// The sequence of writes the crash test's writer makes, shared by the writer
// and the test that checks what survived. Write n sets the key of its slot
// ("k<n mod 50>") to n, every 7th write also replaces "big" with a value the
// size of a cached collection, and "counter" is set to n last.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace DefaultsWriterSequence {

constexpr int kSlots = 50;

inline QString slotKey(qint64 n)
{
    return QStringLiteral("k%1").arg(n % kSlots);
}

inline bool replacesBig(qint64 n)
{
    return n % 7 == 0;
}

inline QVariantList bigValue(qint64 n)
{
    QVariantList list;
    for (int i = 0; i < 2000; ++i)
        list.append(QVariantMap{{"url", QStringLiteral("https://cdn.example/%1/%2.png").arg(n).arg(i)},
                                {"no", QVariant::fromValue<qlonglong>(n)}});
    return list;
}

// Only every third write waits for the disk; the others ride along with it.
inline bool flushesAfter(qint64 n)
{
    return n % 3 != 0;
}

} // namespace DefaultsWriterSequence
