#pragma once

#include <QString>
#include <optional>

// The per-keystroke filter of the form field. Every typed character,
// deletion or paste is offered to it before the text field changes; it reads
// the field's kind flags and either lets the field apply the change itself,
// or refuses it, or writes the field's text itself (grouped card numbers,
// expiry dates with their slash, amounts with thousands commas).

// The kind flags the filter reads, in the order it gives them.
struct InputFilterFields {
    bool isUppercase = false;
    bool isLowercase = false;
    bool isFirstName = false;
    bool isLastName = false;
    bool isWords = false;
    std::optional<int> maximumCharacters;
    bool isCardNumber = false;
    bool isFullName = false;
    bool isExpireDate = false;
    bool isCvvNo = false;
    bool isPhoneNo = false;
    bool isNumbers = false;
    qint64 maxValue = 0; // 0 or less: no bound
    bool isNumbersDot = false;
    bool isNumberDotComma = false;
    bool isMoneyComma = false;
    bool isDollerComma = false;
};

// One proposed change: the field's text before it, and the range of that
// text (UTF-16 offsets) to be replaced by the replacement.
struct InputChange {
    QString currentText;
    int start = 0;
    int length = 0;
    QString replacement;

    QString proposedText() const;
};

struct InputFilterOutcome {
    // The text the field would hold after the change; the form field tells
    // it to updateTextBlock before anything else.
    QString proposedText;
    // True: the text field applies the change itself.
    bool apply = false;
    // The text the filter wrote into the field (the last write wins).
    std::optional<QString> fieldText;
    // What textDidChanged is told, when it is told anything.
    std::optional<QString> textDidChange;
};

namespace InputFilter {

// Longest card number: 16 digits in four groups.
constexpr int cardNumberDigits = 16;
// Longest expiry date: month and year, two digits each.
constexpr int expiryDateDigits = 4;
// Longest security code.
constexpr int cvvCharacters = 4;

InputFilterOutcome evaluate(const InputFilterFields& fields, const InputChange& change);

} // namespace InputFilter
