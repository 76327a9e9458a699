/*
 * Parses the decimal ordering numbers that drawings and AI categories sort by, refusing anything
 * outside a signed 64-bit value.
 */
#include "core/Models.h"

#include <limits>

qint64 orderingNumber(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.size())
        return 0;
    // Accumulate as a negative number so that the most negative value fits.
    qint64 value = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Keeps value * 10 - digit at or above the minimum; "9223372036854775808" fits only with a
        // leading minus.
        if (value < (minValue + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == minValue)
        return 0;
    return -value;
}
