#pragma once

#include <QString>
#include <optional>

// Text formatters of the form fields' input filter. They never follow the
// user's locale: card numbers, expiry dates and amounts are always written
// with ASCII digits, "." as the decimal point and "," for thousands.

// The digits of the text, one space before the 5th, 9th and 13th digit.
// Digits past the sixteenth follow without further spaces.
QString formatCardNumber(const QString& text);

// The digits of the text with "/" before the third digit: "1225" -> "12/25".
QString formatExpiryDate(const QString& text);

// At most two decimals (nearest, ties to even), no grouping, trailing zeros
// dropped, no leading zero before the point: 0.5 -> ".5", 0 -> "0".
QString formatDecimal(double value);

// Thousands commas for 4 to 15 integer digits and at most two decimals:
// 1234567 -> "1,234,567", 1234.5 -> "1,234.5", 12.999 -> "12".
QString formatWithCommas(double value);

namespace NumberText {

// The value of the whole text as a plain decimal number (optional sign,
// digits with at most one "."); none when the text is anything else.
std::optional<double> readDecimal(const QString& text);

// The value of the whole text as a whole number that fits 64 bits (optional
// sign and decimal digits); none otherwise.
std::optional<qint64> readWholeNumber(const QString& text);

// readDecimal, or 0 when the text does not read as a number.
double number(const QString& text);

} // namespace NumberText
