/*
 * Checks DateUtil's formatting and local-time conversion against fixed UTC instants. A table pairs
 * each pattern with its expected string. Two tests set the process zone through TZ and clear it
 * again afterwards. The last test pins the pattern text at both ends of the enumeration.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/history_store/DateUtil.h"

namespace {

struct FormatCase {
    DateFormatPattern pattern;
    QDateTime date;
    const char* expected;
};

// Builds the instant in UTC, so the expected strings don't depend on the machine's zone; omitted
// time parts default to zero.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(DateFormat, PatternTable)
{
    // 13:07 shows as 1:07 PM in twelve-hour patterns, and 45 ms shows as ".045" in patterns with
    // milliseconds.
    const QDateTime sample = utc(2024, 1, 5, 13, 7, 9, 45);
    const FormatCase cases[] = {
        {DateFormatPattern::p0, utc(2024, 12, 30), "2025-12-30"}, // week-based year
        {DateFormatPattern::p0, utc(2024, 6, 30), "2024-06-30"},
        {DateFormatPattern::p1, sample, "Jan 05, 2024"},
        {DateFormatPattern::p2, sample, "1:07 PM"},
        {DateFormatPattern::p3, sample, "2024-01-05"},
        {DateFormatPattern::p6, sample, "2024-01-05"},
        {DateFormatPattern::p7, sample, "Friday, January 05"},
        {DateFormatPattern::p10, sample, "2024-01-05 13:07:09.045"},
        {DateFormatPattern::p13, sample, "2024-01-05 13:07:09 +0000"},
        {DateFormatPattern::p18, sample, "2024-01-05T13:07:09.045Z"},
        {DateFormatPattern::p19, sample, "Fri 05 Jan, 2024 01:07 PM"},
        {DateFormatPattern::p22, sample, "01:07 PM"},
        {DateFormatPattern::p22, utc(2024, 1, 5, 0, 5), "12:05 AM"},
        {DateFormatPattern::p23, sample, "Fri"},
        {DateFormatPattern::p36, utc(2024, 12, 30, 9, 3), "9:03 AM 30-Dec-2025"},
        {DateFormatPattern::p37, sample, "05 Jan, Friday"},
        {DateFormatPattern::p38, sample, "05 Jan, 2024"},
    };
    // All rows share one assertion, so the streamed pattern text names the row that failed.
    for (const FormatCase& c : cases)
        EXPECT_EQ(DateUtil::toString(c.date, c.pattern), QString(c.expected)) << patternText(c.pattern).toStdString();
}

TEST(DateFormat, IsUtcWhateverTheLocalZone)
{
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    // Kolkata is five and a half hours ahead, yet 13:07 UTC still formats as 01:07 PM, so
    // formatting ignores the process zone.
    EXPECT_EQ(DateUtil::toString(utc(2024, 1, 5, 13, 7), DateFormatPattern::p22), "01:07 PM");
    qunsetenv("TZ");
    // Clears TZ again so that later tests don't run in Kolkata time.
    tzset();
}

TEST(DateFormat, LocalTimeShiftsByTheZoneOffset)
{
    qputenv("TZ", "Asia/Kolkata"); // UTC+05:30, no daylight saving
    tzset();
    // 10:00 UTC plus 05:30 gives 15:30.
    EXPECT_EQ(DateUtil::toLocalTime(utc(2024, 1, 5, 10, 0)), utc(2024, 1, 5, 15, 30));
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(DateUtil::toLocalTime(utc(2024, 1, 5, 10, 0)), utc(2024, 1, 5, 10, 0));
    qunsetenv("TZ");
    tzset();
}

TEST(DateFormat, ThirtyNinePatternsInOrder)
{
    EXPECT_EQ(patternText(DateFormatPattern::p0), "YYYY-MM-dd");
    EXPECT_EQ(patternText(DateFormatPattern::p27), "YYYY-M-dd");
    EXPECT_EQ(patternText(DateFormatPattern::p38), "dd MMM, yyyy");
    // The count itself, cast to a pattern, lies past p38 and yields an empty text.
    EXPECT_EQ(patternText(DateFormatPattern(kDateFormatPatternCount)), QString());
}

} // namespace
