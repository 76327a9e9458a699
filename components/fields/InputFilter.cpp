/*
 * Decides, for one proposed edit of a form field, whether the field applies it, refuses it, or
 * takes a text the filter wrote. evaluate builds the proposed text once and lets the case flags
 * write a converted copy. It then tries the kind flags in a fixed order, and the first rule that
 * answers ends the call. fieldText is kept only when the filter writes the text, and apply is then
 * false.
 */
#include "components/fields/InputFilter.h"

#include "components/fields/NumberFormatting.h"
#include "components/fields/TextFieldProperties.h"

#include <QList>
#include <QStringList>

QString InputChange::proposedText() const
{
    // Start and length are clamped into the current text, so an out-of-range change still yields a
    // text: on "abc" with start 5 and length 2, from is 3 and count 0, and the replacement is
    // appended.
    const int from = qBound(0, start, int(currentText.size()));
    const int count = qBound(0, length, int(currentText.size()) - from);
    QString text = currentText;
    text.replace(from, count, replacement);
    return text;
}

namespace {

const QString digitSet = QStringLiteral("0123456789");
const QString digitDotSet = QStringLiteral("0123456789.");
const QString digitDotCommaSet = QStringLiteral("0123456789.,");
const QString nameSet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ");

// An empty text passes every set, so a deletion gets through each digits-only test below.
bool madeOf(const QString& text, const QString& set)
{
    for (QChar c : text)
        if (!set.contains(c))
            return false;
    return true;
}

// All Unicode letters and marks; no space, no digit.
bool madeOfLetters(const QString& text)
{
    for (char32_t codePoint : text.toUcs4())
        if (!QChar::isLetter(codePoint) && !QChar::isMark(codePoint))
            return false;
    return true;
}

// Counts decimal digits of any script, not only ASCII ones, and ignores the spaces and slash the
// formatters add.
int digitCount(const QString& text)
{
    int digits = 0;
    for (char32_t codePoint : text.toUcs4())
        if (QChar::category(codePoint) == QChar::Number_DecimalDigit)
            ++digits;
    return digits;
}

QString without(QString text, std::initializer_list<QChar> characters)
{
    for (QChar c : characters)
        text.remove(c);
    return text;
}

// The two bounds of a numeric field: as a whole number and as a decimal.
bool exceedsMaxValue(const QString& text, qint64 maxValue)
{
    // A text that is not a whole number, such as "12.5" or one too large for 64 bits, is still
    // caught by the decimal reading: with bound 100, "150" fails as a whole number and "100.5"
    // fails as a decimal.
    if (const auto whole = NumberText::readWholeNumber(text); whole && *whole > maxValue)
        return true;
    if (const auto decimal = NumberText::readDecimal(text); decimal && *decimal > double(maxValue))
        return true;
    return false;
}

// The text after the first ".", or none without one.
QString afterDot(const QString& text)
{
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? QString() : text.mid(dot + 1);
}

} // namespace

namespace InputFilter {

InputFilterOutcome evaluate(const InputFilterFields& fields, const InputChange& change)
{
    InputFilterOutcome outcome;
    const QString& current = change.currentText;
    const QString& replacement = change.replacement;
    const QString proposed = change.proposedText();
    outcome.proposedText = proposed;
    const bool replacementIsDigits = madeOf(replacement, digitSet);
    const bool isDeletion = replacement.isEmpty();

    // Case conversion writes the field's text at once; after it the field
    // must not apply the change on top of the converted text.
    bool converted = false;
    if (fields.isUppercase) {
        outcome.fieldText = proposed.toUpper();
        converted = true;
    }
    if (fields.isLowercase) {
        outcome.fieldText = (converted ? *outcome.fieldText : proposed).toLower();
        converted = true;
    }
    // A refused change leaves the field as it was: the case conversion must
    // not slip in what a later rule refuses (a digit into a letters-only
    // field).
    auto refuse = [&] {
        outcome.apply = false;
        outcome.fieldText.reset();
        return outcome;
    };
    auto answer = [&](bool apply) {
        if (!apply)
            return refuse();
        outcome.apply = !converted;
        return outcome;
    };
    auto writeText = [&](const QString& text) {
        outcome.fieldText = text;
        outcome.apply = false;
        return outcome;
    };

    // Only letters and marks may be added; a deletion has an empty replacement and passes.
    if (fields.isFirstName || fields.isLastName || fields.isWords)
        return answer(madeOfLetters(replacement));

    if (fields.maximumCharacters) {
        const int limit = *fields.maximumCharacters;
        // A text already over the limit accepts nothing but deletions: with limit 5, on "abcdef"
        // typing is refused and backspace allowed.
        if (TextCharacters::count(current) > limit)
            return answer(isDeletion);
        // A change may never take the text past the limit, however much is
        // pasted at once; deletions always pass.
        if (!isDeletion && TextCharacters::count(proposed) > limit)
            return refuse();
    }

    if (fields.isCardNumber) {
        if (!replacementIsDigits)
            return refuse();
        // Nineteen characters is a full number of 16 digits and three spaces, so from there only
        // deletions pass.
        if (TextCharacters::count(current) > 18)
            return answer(isDeletion);
        if (!isDeletion && digitCount(proposed) > cardNumberDigits)
            return refuse();
        // The written text regroups the digits, so "12345" becomes "1234 5"; a deletion is
        // regrouped the same way.
        return writeText(formatCardNumber(proposed));
    }

    if (fields.isFullName && !madeOf(replacement, nameSet))
        return refuse();

    if (fields.isExpireDate) {
        if (!replacementIsDigits)
            return refuse();
        // Five characters is a full date with its slash, such as "12/25"; from there only
        // deletions pass.
        if (TextCharacters::count(current) > 4)
            return answer(isDeletion);
        if (!isDeletion && digitCount(proposed) > expiryDateDigits)
            return refuse();
        // The digits are rewritten with the slash: "123" becomes "12/3".
        return writeText(formatExpiryDate(proposed));
    }

    // Characters are not checked here; a text of five or more is cut to its first four and
    // written.
    if (fields.isCvvNo && TextCharacters::count(proposed) >= cvvCharacters + 1)
        return writeText(TextCharacters::first(proposed, cvvCharacters));

    if (fields.isPhoneNo && !replacementIsDigits)
        return refuse();

    if (fields.isNumbers) {
        if (!replacementIsDigits)
            return refuse();
        // Commas are dropped before the text is read against the bound.
        if (fields.maxValue >= 1 && exceedsMaxValue(without(proposed, {u','}), fields.maxValue))
            return refuse();
    }

    if (fields.isNumbersDot) {
        if (!madeOf(replacement, digitDotSet))
            return refuse();
        if (proposed.count(u'.') >= 2)
            return refuse();
        // At most two places after the point: "3.145" leaves "145", three characters, and is
        // refused.
        if (afterDot(proposed).size() >= 3)
            return refuse();
    }

    if (fields.isNumberDotComma) {
        if (TextCharacters::count(proposed) >= 16 || !madeOf(replacement, digitDotCommaSet))
            return refuse();
        if (proposed.count(u'.') >= 2 || afterDot(proposed).size() >= 3)
            return refuse();
        if (fields.maxValue >= 1 && exceedsMaxValue(without(proposed, {u','}), fields.maxValue))
            return refuse();
        QString text;
        const qsizetype dot = proposed.indexOf(u'.');
        // Only the part before the point is regrouped and the typed decimals are kept as they are,
        // so "1234.5" becomes "1,234.5" and "1234." keeps its point for the next digit.
        if (dot >= 0)
            text = formatWithCommas(NumberText::number(without(proposed.left(dot), {u','}))) + u'.'
                + proposed.mid(dot + 1);
        else
            text = formatWithCommas(NumberText::number(without(proposed, {u','})));
        // Unlike the other rewrites, this one is also reported through textDidChange.
        outcome.textDidChange = text;
        return writeText(text);
    }

    if (fields.isMoneyComma) {
        if (TextCharacters::count(proposed) >= 16 || !madeOf(replacement, digitDotCommaSet))
            return refuse();
        // A second point would make the whole amount unreadable and empty
        // the field; refuse it instead.
        if (proposed.count(u'.') >= 2)
            return refuse();
        // The whole amount is reread and regrouped; a text that reads as zero, including an
        // emptied one, is written as empty, so typing "0" into an empty field leaves it empty.
        const QString text = formatWithCommas(NumberText::number(without(proposed, {u','})));
        return writeText(text == u"0" ? QString() : text);
    }

    if (fields.isDollerComma) {
        if (TextCharacters::count(proposed) >= 18 || !madeOf(replacement, digitDotCommaSet))
            return refuse();
        if (proposed.count(u'.') >= 2)
            return refuse();
        QString text;
        const QStringList parts = proposed.split(u'.');
        // The parts are stripped of "$" and commas, only the whole part is regrouped, and "$" goes
        // in front: "$1234" becomes "$1,234", and "$0" is written as empty.
        if (proposed.contains(u'.') && parts.size() == 2)
            text = u'$' + formatWithCommas(NumberText::number(without(parts.at(0), {u',', u'$'}))) + u'.' + parts.at(1);
        else
            text = u'$' + formatWithCommas(NumberText::number(without(proposed, {u',', u'$'})));
        return writeText(text == u"$0" ? QString() : text);
    }

    // No rule answered: the field applies the change itself unless a case conversion has already
    // written the text.
    outcome.textDidChange = proposed;
    return answer(true);
}

} // namespace InputFilter
