/*
 * Formats dates with ICU from a fixed table of patterns chosen by DateFormatPattern, or from any
 * pattern text. Output always uses the en_US_POSIX locale and the UTC zone, so it does not depend
 * on the user's settings. To show local wall-clock time, a date is first shifted by toLocalTime
 * and then formatted.
 */
#include "core/history_store/DateUtil.h"

#include <QTimeZone>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {
// Indexed by the integer value of DateFormatPattern, so entries must stay in the enum's order.
const char* const kPatterns[kDateFormatPatternCount] = {
    "YYYY-MM-dd",
    "MMM dd, yyyy",
    "h:mm a",
    "yyyy-MM-dd",
    "H:mm",
    "yyyy-MM-dd H:mm",
    "yyyy-MM-dd",
    "EEEE, MMMM dd",
    "dd",
    "d",
    "yyyy-MM-dd HH:mm:ss.SSS",
    "MM-dd-yyyy hh:mm:ss a",
    "MMMM",
    "yyyy-MM-dd HH:mm:ss Z",
    "dd/MM/yyyy HH:mm",
    "MM/dd/yyyy hh:mm:ss a",
    "HH:mm:ss",
    "yyyy-MM-dd HH:mm:ss",
    "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
    "EEE dd MMM, yyyy hh:mm a",
    "d MMM yyyy",
    "dd MMM, EEE HH:mm",
    "hh:mm a",
    "EEE",
    "d MMM",
    "MMMM d",
    "MMMM yyyy",
    "YYYY-M-dd",
    "YYYY-M-dd hh:mm a",
    "dd-MM-yyyy hh:mm a",
    "dd MMMM yyyy",
    "dd MMM yyyy",
    "MMM yyyy hh:mm a",
    "dd/MM/yyyy",
    "dd MMM hh:mm a",
    "dd-MM-yyyy",
    "h:mm a d-MMM-YYYY",
    "dd MMM, EEEE",
    "dd MMM, yyyy",
};
} // namespace

QString patternText(DateFormatPattern pattern)
{
    const int index = int(pattern);
    // An out-of-range pattern gives an empty pattern text rather than reading past the table.
    if (index < 0 || index >= kDateFormatPatternCount)
        return {};
    return QString::fromLatin1(kPatterns[index]);
}

namespace DateUtil {

QDateTime toLocalTime(const QDateTime& date)
{
    // The offset is taken at that instant, so daylight saving follows the date. For example, 12:00
    // UTC at a +2h offset becomes 14:00 UTC, which toString prints as 14:00.
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(date);
    return date.toUTC().addSecs(offset);
}

QString toString(const QDateTime& date, DateFormatPattern pattern)
{
    return toString(date, patternText(pattern));
}

QString toString(const QDateTime& date, const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    icu::SimpleDateFormat formatter(icuPattern, icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return {};
    // Formatting in UTC prints the instant's UTC fields, which are the local fields after
    // toLocalTime.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    // ICU's week-based year ("Y") follows the locale's week rules; en_US_POSIX
    // weeks start on Sunday with one minimal day, as the platform's formatter.
    const UDate millis = UDate(date.toMSecsSinceEpoch());
    icu::UnicodeString out;
    formatter.format(millis, out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace DateUtil
