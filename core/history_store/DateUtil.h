#pragma once

#include <QDateTime>
#include <QString>

// Date-format patterns (Unicode date syntax), in declaration order. Cases 3
// and 6 share one text.
enum class DateFormatPattern {
    p0,
    p1,
    p2,
    p3,
    p4,
    p5,
    p6,
    p7,
    p8,
    p9,
    p10,
    p11,
    p12,
    p13,
    p14,
    p15,
    p16,
    p17,
    p18,
    p19,
    p20,
    p21,
    p22,
    p23,
    p24,
    p25,
    p26,
    p27,
    p28,
    p29,
    p30,
    p31,
    p32,
    p33,
    p34,
    p35,
    p36,
    p37,
    p38,
};

constexpr int kDateFormatPatternCount = 39;

QString patternText(DateFormatPattern pattern);

namespace DateUtil {

// The same wall-clock time read as UTC: the date moved forward by the local
// time zone's offset from GMT at that date.
QDateTime toLocalTime(const QDateTime& date);

// The date formatted in UTC with locale en_US_POSIX.
QString toString(const QDateTime& date, DateFormatPattern pattern);
QString toString(const QDateTime& date, const QString& patternText);

} // namespace DateUtil
