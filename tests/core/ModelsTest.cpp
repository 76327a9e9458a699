/*
 * Checks that DrawingModel and AIDrawCategoryModel turn the same number text into the same qint64
 * through noIntValue: an optional sign and ASCII decimal digits that fit are read, while spaces,
 * trailing letters, a bare sign, overflow and full-width digits give 0.
 */
#include <gtest/gtest.h>

#include "core/Models.h"

namespace {

struct NoCase {
    const char* text;
    qint64 value;
};

TEST(NoIntValue, ReadsSignedDecimalsOrZero)
{
    // Overflow gives 0, not a clamped value: 9223372036854775807 is read, and one more gives 0.
    const NoCase cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-3", -3},
        {"", 0},
        {"1a", 0},
        {" 5", 0},
        {"5 ", 0},
        {"+", 0},
        {"-", 0},
        {"12345678901234567890", 0}, // 20 digits
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", 0},
        {"007", 7},
        {"１２", 0}, // full-width digits are not decimal text
    };
    for (const NoCase& c : cases) {
        DrawingModel drawing(QString(), QString::fromUtf8(c.text));
        AIDrawCategoryModel category(QString(), QString::fromUtf8(c.text), QString());
        EXPECT_EQ(drawing.noIntValue(), c.value) << c.text;
        EXPECT_EQ(category.noIntValue(), c.value) << c.text;
    }
}

} // namespace
