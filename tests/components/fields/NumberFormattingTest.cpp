/*
 * Checks the text formatters and readers behind the amount and card fields: card digit grouping,
 * the expiry slash, decimal and comma-grouped numbers, and NumberText parsing. Each test runs a
 * table of named cases twice through the FormattingLocale fixture, once under the existing locale
 * and once with both Qt's default and the C library locale switched to German. Any use of the
 * process locale inside a formatter therefore shows up as a failure in the second run.
 */
#include <gtest/gtest.h>

#include "support/FormInput.h"

#include <QLocale>
#include <clocale>

#include "components/fields/NumberFormatting.h"

namespace {

// Runs each case under the C locale and again with the process set to German
// conventions (comma decimal point, dot grouping): the formatters must give
// the same text either way.
class FormattingLocale : public ::testing::TestWithParam<bool> {
protected:
    // Both the Qt default and the C library locale are saved before any change, so TearDown can
    // restore exactly what the previous test had.
    void SetUp() override
    {
        m_previousLocale = QLocale();
        // setlocale with nullptr only queries; the result is copied into a std::string because the
        // returned pointer may be overwritten by the next setlocale call.
        m_previousC = std::setlocale(LC_ALL, nullptr);
        if (GetParam()) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; Qt's default still changes
        }
    }
    void TearDown() override
    {
        QLocale::setDefault(m_previousLocale);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }

private:
    QLocale m_previousLocale;
    std::string m_previousC;
};

struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

struct NumberCase {
    const char* name;
    double input;
    QString expected;
};

TEST_P(FormattingLocale, CardNumberGroupsDigitsInFours)
{
    // Only the first sixteen digits are grouped and the rest stay in one run; non-digits are
    // dropped, and digits from other scripts count and come out as ASCII.
    const std::vector<TextCase> cases = {
        {"empty", "", ""},
        {"four digits stay one group", "1234", "1234"},
        {"fifth digit starts a group", "12345", "1234 5"},
        {"regrouped from spaced text", "1234 5678 9012 3456", "1234 5678 9012 3456"},
        {"misplaced spaces rebuilt", "12 345678", "1234 5678"},
        {"non digits dropped", "12a3-4", "1234"},
        {"digits past sixteen not grouped", "12345678901234567890", "1234 5678 9012 34567890"},
        {"other scripts' digits count", QString::fromUtf8("١٢٣٤٥"), "1234 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCardNumber(c.input), c.expected) << c.name;
}

TEST_P(FormattingLocale, ExpiryDatePutsSlashAfterMonth)
{
    // The slash appears only once a third digit exists; any slash in the input is dropped and
    // rebuilt, and extra year digits stay behind it.
    const std::vector<TextCase> cases = {
        {"empty", "", ""},
        {"month only", "12", "12"},
        {"first year digit", "123", "12/3"},
        {"month and year", "1225", "12/25"},
        {"slash rebuilt", "12/25", "12/25"},
        {"long paste keeps one slash", "122599", "12/2599"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatExpiryDate(c.input), c.expected) << c.name;
}

TEST_P(FormattingLocale, DecimalHasAtMostTwoPlacesAndNoGrouping)
{
    // Rounds to two places, with exact ties going to even (0.125 gives .12, 0.375 gives .38); a
    // leading zero before the point and trailing zeros after it are dropped, and there is no
    // grouping.
    const std::vector<NumberCase> cases = {
        {"zero", 0.0, "0"},
        {"half has no leading zero", 0.5, ".5"},
        {"negative half", -0.5, "-.5"},
        {"trailing zero dropped", 12.50, "12.5"},
        {"whole number", 12.0, "12"},
        {"no grouping", 1234567.0, "1234567"},
        {"rounded to nearest", 1.006, "1.01"},
        {"exact tie to even down", 0.125, ".12"},
        {"exact tie to even up", 0.375, ".38"},
        {"rounds up to whole", 0.999, "1"},
        {"tiny is zero", 0.001, "0"},
        {"large", 1e15, "1000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDecimal(c.input), c.expected) << c.name;
}

TEST_P(FormattingLocale, WithCommasGroupsThousands)
{
    // Groups by threes up to fifteen integer digits, and the sixteen-digit case stays ungrouped;
    // unlike formatDecimal, 0.5 keeps its leading zero, and 12.999 gives "12" because its fraction
    // is dropped.
    const std::vector<NumberCase> cases = {
        {"zero", 0.0, "0"},
        {"fraction below one", 0.5, "0.5"},
        {"three digits no comma", 999.0, "999"},
        {"thousand", 1000.0, "1,000"},
        {"millions", 1234567.0, "1,234,567"},
        {"one decimal", 1234.5, "1,234.5"},
        {"small second decimal", 12.05, "12.05"},
        {"fraction rounding to one is dropped", 12.999, "12"},
        {"fifteen digits grouped", 123456789012345.0, "123,456,789,012,345"},
        {"sixteen digits not grouped", 1234567890123456.0, "1234567890123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWithCommas(c.input), c.expected) << c.name;
}

TEST_P(FormattingLocale, NumberReadsPlainDecimalsOnly)
{
    struct ReadCase {
        const char* name;
        QString text;
        double expected;
    };
    // Only a leading minus, digits and a single dot are read; empty text, a lone dot, a comma,
    // letters or a second dot all read as 0.
    const std::vector<ReadCase> cases = {
        {"empty", "", 0},
        {"whole", "1234", 1234},
        {"trailing point", "12.", 12},
        {"leading point", ".5", 0.5},
        {"signed", "-3.25", -3.25},
        {"two points", "1.2.3", 0},
        {"comma is not a point", "12,5", 0},
        {"letters", "12a", 0},
        {"lone point", ".", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NumberText::number(c.text), c.expected) << c.name;

    // readWholeNumber returns nullopt, not a wrapped value, one past qint64's maximum, and also
    // refuses a fraction and a doubled sign.
    EXPECT_EQ(NumberText::readWholeNumber("9223372036854775807"), std::optional<qint64>(9223372036854775807LL));
    EXPECT_EQ(NumberText::readWholeNumber("9223372036854775808"), std::nullopt) << "does not fit 64 bits";
    EXPECT_EQ(NumberText::readWholeNumber("12.5"), std::nullopt);
    EXPECT_EQ(NumberText::readWholeNumber("+-5"), std::nullopt);
}

// Names the two runs so a failure says which locale it happened under.
INSTANTIATE_TEST_SUITE_P(Locales, FormattingLocale, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GermanProcessLocale" : "CLocale"; });

} // namespace
