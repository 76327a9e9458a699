/*
 * Turns typed text into the fixed forms of card numbers, expiry dates and amounts, and reads
 * numbers back from text. The card and expiry formatters keep only decimal digits and insert
 * separators by position. formatWithCommas renders the whole and fractional parts separately
 * through formatDecimal and groups the whole part. The readers accept only an entire text of plain
 * shape, and number falls back to 0.
 */
#include "components/fields/NumberFormatting.h"

#include <QList>
#include <QStringView>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Every decimal digit the text holds, in order, as ASCII. Card and expiry
// fields may receive digits of other scripts (a paste), which still count.
QString decimalDigits(const QString& text)
{
    QString digits;
    for (char32_t codePoint : text.toUcs4()) {
        // The category test keeps only characters that Unicode classes as decimal digits, and each
        // becomes the ASCII digit of the same value.
        const int value = QChar::digitValue(codePoint);
        if (value >= 0 && QChar::category(codePoint) == QChar::Number_DecimalDigit)
            digits.append(QChar(u'0' + value));
    }
    return digits;
}

} // namespace

QString formatCardNumber(const QString& text)
{
    const QString digits = decimalDigits(text);
    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Spaces go before digit indexes 4, 8 and 12, so a 16-digit number reads as four groups of
        // four.
        if (i == 4 || i == 8 || i == 12)
            result.append(u' ');
        result.append(digits.at(i));
    }
    return result;
}

QString formatExpiryDate(const QString& text)
{
    const QString digits = decimalDigits(text);
    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == 2)
            result.append(u'/');
        result.append(digits.at(i));
    }
    return result;
}

QString formatDecimal(double value)
{
    if (!std::isfinite(value))
        return QString::asprintf("%.2f ", value);

    // std::to_chars is locale-free and rounds the exact binary value to the
    // nearest, ties to even, as the platform's number formatter does.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return QString::asprintf("%.2f ", value);
    QString text = QString::fromLatin1(buffer, end - buffer);

    // Trailing zeros and then a bare point are dropped: 2.50 gives "2.5" and 3.00 gives "3".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);

    const bool negative = text.startsWith(u'-');
    QString magnitude = negative ? text.mid(1) : text;
    // A value that rounds to zero of either sign is written as "0": -0.001 gives "-0.00", which
    // shrinks to "-0" and then to magnitude "0".
    if (magnitude == u"0" || magnitude.isEmpty())
        return QStringLiteral("0");
    // The leading zero goes and the sign stays: -0.25 becomes "-.25".
    if (magnitude.startsWith(u"0."))
        magnitude.remove(0, 1);
    return negative ? u'-' + magnitude : magnitude;
}

QString formatWithCommas(double value)
{
    const QString integerPart = formatDecimal(std::floor(value));

    // The fraction's leading point is cut off. When the fraction rounds up to 1 its text is "1",
    // which leaves nothing, so 12.999 shows "12", not "13".
    QString fraction = formatDecimal(std::fmod(value, 1.0)).mid(1);
    if (fraction == u".0")
        fraction.clear();
    if (!fraction.isEmpty())
        fraction.prepend(u'.');

    const qsizetype n = integerPart.size();
    // Integer texts of 1 to 3 or of 16 or more characters, a minus sign included, stay ungrouped.
    // For "1234567" a comma goes before each index where the characters left are a multiple of
    // three, i = 1 and i = 4.
    const bool grouped = n >= 4 && n <= 15;
    QString result;
    for (qsizetype i = 0; i < n; ++i) {
        if (grouped && i >= 1 && (n - i) % 3 == 0)
            result.append(u',');
        result.append(integerPart.at(i));
    }
    return result + fraction;
}

namespace NumberText {

std::optional<double> readDecimal(const QString& text)
{
    int index = 0;
    // The shape is checked before any conversion, so "", ".", "+" and "1.2.3" are refused.
    if (index < text.size() && (text.at(index) == u'+' || text.at(index) == u'-'))
        ++index;
    int digits = 0;
    int dots = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && dots == 0)
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;

    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    // from_chars does not accept a leading "+", so it is skipped here; a leading "-" is left for
    // from_chars.
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc() || end != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> readWholeNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* last = begin + latin.size();
    // "+-5" is refused because, once the "+" is skipped, from_chars would read the "-".
    if (*begin == '+') {
        ++begin;
        if (begin != last && *begin == '-')
            return std::nullopt;
    }
    if (begin == last)
        return std::nullopt;
    qint64 value = 0;
    // A value beyond 64 bits makes from_chars fail, so "9223372036854775808" reads as none.
    const auto [end, error] = std::from_chars(begin, last, value, 10);
    if (error != std::errc() || end != last)
        return std::nullopt;
    // from_chars would take a lone "-" sign only before digits; make sure the
    // text really was ASCII (toLatin1 turns other characters into "?").
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    return value;
}

double number(const QString& text)
{
    return readDecimal(text).value_or(0.0);
}

} // namespace NumberText
