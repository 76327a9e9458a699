/*
 * Turns a second count into clock text by whole divisions; a negative count is clamped, so -5
 * shows 00:00:00.
 */
#include "tracing/tracing_screen/TracingTime.h"

QString clockText(qint64 seconds)
{
    const qint64 total = seconds < 0 ? 0 : seconds;
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}
