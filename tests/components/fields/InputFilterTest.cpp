/*
 * Checks InputFilter::evaluate, the rule that decides what a field does with one proposed edit,
 * through a table of cases. Helper functions build an InputChange as a keystroke at the end, a
 * whole-text paste, a backspace or a deletion, and `with` builds an InputFilterFields by switching
 * flags on a default-constructed value. Each row names the field kind, the edit, the text the user
 * ends up seeing and whether the edit is applied as-is. shownText reduces an outcome to that
 * visible text. Separate tests pin down when textDidChange is reported and check that amount
 * formatting ignores the process locale.
 */
#include <gtest/gtest.h>

#include "support/FormInput.h"

#include <QLocale>
#include <functional>

#include "components/fields/InputFilter.h"
#include "support/CaseName.h"

namespace {

// A keystroke at the end of the text.
InputChange typing(const QString& current, const QString& typed)
{
    // Start is the text length and nothing is replaced, so the typed text is appended:
    // typing("12", "2") is start 2, length 0, text "2".
    return InputChange{current, int(current.size()), 0, typed};
}

// A paste replacing the whole (possibly empty) text.
InputChange pasting(const QString& current, const QString& pasted)
{
    // Start 0 with the whole length replaced, so the pasted text takes the place of everything; on
    // empty current text it is a plain insert.
    return InputChange{current, 0, int(current.size()), pasted};
}

// Backspace over the last UTF-16 unit (tests use ASCII for it).
InputChange backspace(const QString& current)
{
    // Precondition: current is non-empty, since empty text would give start -1; every row that
    // uses it passes at least one character.
    return InputChange{current, int(current.size()) - 1, 1, QString()};
}

// Removes length units from start without inserting anything, for edits inside the text such as
// removing the card's space at index 4.
InputChange deleting(const QString& current, int start, int length)
{
    return InputChange{current, start, length, QString()};
}

// Starts from a default InputFilterFields and lets the lambda switch on only the flags for one
// field kind, so each fixture below differs from plain just in those flags.
InputFilterFields with(const std::function<void(InputFilterFields&)>& set)
{
    InputFilterFields fields;
    set(fields);
    return fields;
}

// What the user sees after the change: the filter's own text, the applied
// change, or the unchanged text.
QString shownText(const InputChange& change, const InputFilterOutcome& outcome)
{
    // A filter that rewrites the text (grouping, slash, case) hands back fieldText, and that takes
    // priority over apply; otherwise apply chooses between the proposed text and the unchanged
    // current text.
    if (outcome.fieldText)
        return *outcome.fieldText;
    return outcome.apply ? change.proposedText() : change.currentText;
}

// One table row: shown is the text the user sees afterwards according to shownText, and apply is
// whether the raw edit goes through unchanged.
struct FilterCase {
    const char* name;
    InputFilterFields fields;
    InputChange change;
    QString shown;
    bool apply;
};

// Lets gtest print the case name, not the raw struct, when a row fails.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InputFilterTable, ShowsExpectedText)
{
    const FilterCase& c = GetParam();
    const InputFilterOutcome outcome = InputFilter::evaluate(c.fields, c.change);
    // Every row checks that the outcome echoes the change's proposed text, whatever the verdict.
    EXPECT_EQ(outcome.proposedText, c.change.proposedText());
    EXPECT_EQ(outcome.apply, c.apply);
    EXPECT_EQ(shownText(c.change, outcome), c.shown);
}

const auto card = with([](auto& f) { f.isCardNumber = true; });
const auto expiry = with([](auto& f) { f.isExpireDate = true; });
const auto cvv = with([](auto& f) { f.isCvvNo = true; });
const auto money = with([](auto& f) { f.isMoneyComma = true; });
const auto dollar = with([](auto& f) { f.isDollerComma = true; });
const auto dotComma = with([](auto& f) { f.isNumberDotComma = true; });
// With maxValue 100, typing "0" after "10" gives 100 and is applied, while typing "1" gives 101
// and is refused.
const auto numbersTo100 = with([](auto& f) {
    f.isNumbers = true;
    f.maxValue = 100;
});
// No maxValue is set, so 999999 is accepted.
const auto numbersUnbounded = with([](auto& f) { f.isNumbers = true; });
const auto numbersDot = with([](auto& f) { f.isNumbersDot = true; });
const auto words = with([](auto& f) { f.isWords = true; });
const auto firstName = with([](auto& f) { f.isFirstName = true; });
const auto fullName = with([](auto& f) { f.isFullName = true; });
const auto phone = with([](auto& f) { f.isPhoneNo = true; });
// maximumCharacters counts whole characters, not UTF-16 units: "ab" plus one emoji is four units
// but three characters, so it is applied.
const auto max3 = with([](auto& f) { f.maximumCharacters = 3; });
const auto upper = with([](auto& f) { f.isUppercase = true; });
// Both case flags are on; the rows show lowercase wins, so "B" then "a" shows "ba".
const auto upperLower = with([](auto& f) {
    f.isUppercase = true;
    f.isLowercase = true;
});
// Uppercase combined with words: a digit that words refuses must not get in through the uppercase
// rewrite.
const auto upperWords = with([](auto& f) {
    f.isUppercase = true;
    f.isWords = true;
});
const auto plain = InputFilterFields{};

// Rows with apply false but new text are rewrites: the filter refuses the raw edit and shows its
// own text, as with card "1234" plus "5" showing "1234 5".
INSTANTIATE_TEST_SUITE_P(
    Kinds, InputFilterTable,
    ::testing::Values(
        FilterCase{"plain field applies", plain, typing("ab", "c"), "abc", true},

        FilterCase{"card fifth digit groups", card, typing("1234", "5"), "1234 5", false},
        FilterCase{"card letter refused", card, typing("1234", "a"), "1234", false},
        FilterCase{"card full refuses a digit", card, typing("1234 5678 9012 3456", "7"), "1234 5678 9012 3456", false},
        FilterCase{"card full still deletes", card, backspace("1234 5678 9012 3456"), "1234 5678 9012 345", true},
        FilterCase{"card deleting the space rebuilds it", card, deleting("1234 5", 4, 1), "1234 5", false},
        FilterCase{"card paste of sixteen digits", card, pasting("", "1234567890123456"), "1234 5678 9012 3456", false},
        FilterCase{"card paste past sixteen digits refused", card, pasting("", "12345678901234567890"), "", false},

        FilterCase{"expiry gets its slash", expiry, typing("12", "2"), "12/2", false},
        FilterCase{"expiry complete", expiry, typing("12/2", "5"), "12/25", false},
        FilterCase{"expiry full refuses", expiry, typing("12/25", "1"), "12/25", false},
        FilterCase{"expiry letter refused", expiry, typing("1", "x"), "1", false},
        FilterCase{"expiry paste formatted", expiry, pasting("", "1225"), "12/25", false},
        FilterCase{"expiry long paste refused", expiry, pasting("1", "122599"), "1", false},

        FilterCase{"cvv fourth character applies", cvv, typing("123", "4"), "1234", true},
        FilterCase{"cvv fifth character cut", cvv, typing("1234", "5"), "1234", false},

        FilterCase{"money groups thousands", money, typing("1,23", "4"), "1,234", false},
        FilterCase{"money last digit deleted empties", money, backspace("1"), "", false},
        FilterCase{"money point after whole number vanishes", money, typing("12", "."), "12", false},
        FilterCase{"money paste keeps one decimal", money, pasting("", "12.50"), "12.5", false},
        FilterCase{"money second point refused", money, typing("12.5", "."), "12.5", false},
        FilterCase{"money letter refused", money, typing("12", "a"), "12", false},

        FilterCase{"dollar first digit", dollar, typing("", "5"), "$5", false},
        FilterCase{"dollar keeps typed decimals", dollar, typing("$1,234.", "5"), "$1,234.5", false},
        FilterCase{"dollar groups thousands", dollar, typing("$1,23", "4"), "$1,234", false},
        FilterCase{"dollar second point refused", dollar, typing("$5.25", "."), "$5.25", false},
        FilterCase{"dollar last digit deleted empties", dollar, backspace("$5"), "", false},

        FilterCase{"dot comma everything deleted shows zero", dotComma, backspace("1"), "0", false},
        FilterCase{"dot comma third decimal refused", dotComma, typing("1.23", "4"), "1.23", false},
        FilterCase{"dot comma second point refused", dotComma, typing("1.2", "."), "1.2", false},
        FilterCase{"dot comma groups and keeps point", dotComma, typing("1,234", "."), "1,234.", false},

        FilterCase{"numbers over bound refused", numbersTo100, typing("10", "1"), "10", false},
        FilterCase{"numbers at bound applies", numbersTo100, typing("10", "0"), "100", true},
        FilterCase{"numbers without bound", numbersUnbounded, typing("99999", "9"), "999999", true},
        FilterCase{"numbers letter refused", numbersUnbounded, typing("1", "a"), "1", false},

        FilterCase{"numbers dot second decimal", numbersDot, typing("1.2", "3"), "1.23", true},
        FilterCase{"numbers dot third decimal refused", numbersDot, typing("1.23", "4"), "1.23", false},
        FilterCase{"numbers dot second point refused", numbersDot, typing("1.", "."), "1.", false},

        FilterCase{"words refuse a space", words, typing("ab", " "), "ab", false},
        FilterCase{"words take accented letters", words, typing("ab", QString::fromUtf8("é")), QString::fromUtf8("abé"),
                   true},
        FilterCase{"words backspace passes", words, backspace("ab"), "a", true},
        FilterCase{"first name refuses a digit", firstName, typing("Jo", "1"), "Jo", false},
        FilterCase{"full name takes a space", fullName, typing("Jo", " "), "Jo ", true},
        FilterCase{"full name refuses accents", fullName, typing("Jo", QString::fromUtf8("é")), "Jo", false},
        FilterCase{"phone refuses a letter", phone, typing("12", "a"), "12", false},

        FilterCase{"limit reached refuses typing", max3, typing("abc", "d"), "abc", false},
        FilterCase{"limit allows one emoji as one character", max3, typing("ab", QString::fromUtf8("😀")),
                   QString::fromUtf8("ab😀"), true},
        FilterCase{"limit refuses a long paste", max3, pasting("", "abcdef"), "", false},
        FilterCase{"over limit only deletes", max3, backspace("abcd"), "abc", true},

        FilterCase{"uppercase converts without doubling", upper, typing("B", "a"), "BA", false},
        FilterCase{"lowercase after uppercase", upperLower, typing("B", "a"), "ba", false},
        FilterCase{"uppercase never lets a refused digit in", upperWords, typing("B", "1"), "B", false}),
    CaseName());

// textDidChange carries the new text when the edit is applied (plain gives "abc") or when a
// dot-comma amount is rewritten (giving "1,234"); the card regrouping and the refused space report
// nothing.
TEST(InputFilter, TellsTextDidChangeOnlyForAcceptedOrRewrittenAmounts)
{
    const auto plainOutcome = InputFilter::evaluate(plain, typing("ab", "c"));
    EXPECT_EQ(plainOutcome.textDidChange, std::optional<QString>("abc"));

    const auto dotCommaOutcome = InputFilter::evaluate(dotComma, typing("1,23", "4"));
    EXPECT_EQ(dotCommaOutcome.textDidChange, std::optional<QString>("1,234"));

    EXPECT_EQ(InputFilter::evaluate(card, typing("1234", "5")).textDidChange, std::nullopt);
    EXPECT_EQ(InputFilter::evaluate(words, typing("ab", " ")).textDidChange, std::nullopt);
}

TEST(InputFilter, AmountsIgnoreProcessLocale)
{
    // Saves the current default so the German setting is put back right after evaluate, before the
    // assertion, and does not carry over into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto outcome = InputFilter::evaluate(money, pasting("", "1234567.25"));
    QLocale::setDefault(previous);
    // Under German conventions the comma would be the decimal mark; the expected text keeps comma
    // grouping and a dot point.
    EXPECT_EQ(outcome.fieldText, std::optional<QString>("1,234,567.25"));
}

} // namespace
