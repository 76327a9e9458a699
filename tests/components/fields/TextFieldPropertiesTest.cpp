/*
 * Checks the per-field helpers in TextField and TextCharacters on plain QLineEdits: counting and
 * cutting text by whole visible characters, a maximum length enforced on typing and pasting, side
 * padding views, placeholder colour, and the forty-point image views of ImageTextField. The
 * character constants cover a surrogate pair, a regional-indicator flag, a zero-width-joined
 * sequence and a combining accent, each of which must count as one character.
 */
#include <gtest/gtest.h>

#include <memory>

#include "components/fields/ImageTextField.h"
#include "components/fields/TextFieldProperties.h"
#include "support/FormInput.h"

namespace {

const QString kGrinning = QString::fromUtf8("😀");
const QString kFlagFrance = QString::fromUtf8("🇫🇷");
const QString kFamily = QString::fromUtf8("👨‍👩‍👧");
const QString kAccented = QString::fromUtf8("e\u0301"); // e + combining acute

TEST(TextCharacters, CountsAndCutsWholeCharacters)
{
    struct Row {
        const char* name;
        QString text;
        int count;
        int keep;
        QString kept;
    };
    // count and first share the same boundaries: in the surrogate row, six characters span eight
    // UTF-16 units, and keeping five stops before the final emoji without splitting it.
    const std::vector<Row> rows = {
        {"ascii", "abcdef", 6, 3, "abc"},
        {"surrogate pair kept whole", "ab" + kGrinning + "cd" + kGrinning, 6, 5, "ab" + kGrinning + "cd"},
        {"cut before a pair", "ab" + kGrinning, 3, 2, "ab"},
        {"flag is one character", kFlagFrance + "x", 2, 1, kFlagFrance},
        {"joined family is one character", kFamily + kFamily, 2, 1, kFamily},
        {"letter with its accent", kAccented + "x", 2, 1, kAccented},
        {"keep more than there is", "ab", 2, 9, "ab"},
        {"keep none", "ab", 2, 0, ""},
        {"empty", "", 0, 3, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TextCharacters::count(row.text), row.count) << row.name;
        EXPECT_EQ(TextCharacters::first(row.text, row.keep), row.kept) << row.name;
    }
}

// Without setMaxLength the getter still reports defaultMaxLength, but hasMaxLength is false and a
// 200-unit paste goes in whole.
TEST(TextFieldMaxLength, NeverSetMeansNoLimitThoughItReads150)
{
    QLineEdit field;
    EXPECT_EQ(TextField::maxLength(&field), TextField::defaultMaxLength);
    EXPECT_FALSE(TextField::hasMaxLength(&field));
    const QString longText(200, u'x');
    FormInput::paste(&field, longText);
    EXPECT_EQ(field.text(), longText);
}

TEST(TextFieldMaxLength, CutsTypingAndPastesToWholeCharacters)
{
    QLineEdit field;
    TextField::setMaxLength(&field, 5);
    // A limit of 5 on a six-character paste keeps five characters, which is six UTF-16 units
    // because the emoji's two halves stay together.
    FormInput::paste(&field, "ab" + kGrinning + "cd" + kGrinning);
    EXPECT_EQ(field.text(), "ab" + kGrinning + "cd");
    EXPECT_EQ(field.text().size(), 6) << "the emoji kept both halves";

    // At the limit, typing is refused outright, not cut.
    FormInput::type(&field, QStringLiteral("z"));
    EXPECT_EQ(field.text(), "ab" + kGrinning + "cd");

    QLineEdit other;
    TextField::setMaxLength(&other, 10);
    FormInput::paste(&other, QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(other.text(), "abcdefghij");
}

TEST(TextFieldMaxLength, KeptPerFieldAndNeverInherited)
{
    auto first = std::make_unique<QLineEdit>();
    QLineEdit second;
    TextField::setMaxLength(first.get(), 3);
    TextField::setMaxLength(&second, 7);
    EXPECT_EQ(TextField::maxLength(first.get()), 3);
    EXPECT_EQ(TextField::maxLength(&second), 7);

    TextField::setMaxLength(first.get(), 4);
    EXPECT_EQ(TextField::maxLength(first.get()), 4) << "a later setting replaces the entry";

    // After the first field is destroyed, new fields may reuse its address, so each must start
    // with no stored limit, not pick up a stale entry.
    first.reset();
    // New fields (one may well take the old one's address) start clean.
    std::vector<std::unique_ptr<QLineEdit>> fresh;
    for (int i = 0; i < 8; ++i) {
        fresh.push_back(std::make_unique<QLineEdit>());
        EXPECT_FALSE(TextField::hasMaxLength(fresh.back().get()));
        EXPECT_EQ(TextField::maxLength(fresh.back().get()), TextField::defaultMaxLength);
    }
}

TEST(TextFieldMaxLength, TextSetByCodeIsLeftAlone)
{
    QLineEdit field;
    TextField::setMaxLength(&field, 2);
    // setText from code bypasses the limit; only fixWithTextField cuts the text to it.
    field.setText(QStringLiteral("abcdef"));
    EXPECT_EQ(field.text(), "abcdef");
    TextField::fixWithTextField(&field, &field);
    EXPECT_EQ(field.text(), "ab");
}

TEST(TextFieldPadding, SpacerViewsSetTheTextInset)
{
    QLineEdit field;
    field.resize(200, 40);
    EXPECT_EQ(TextField::LeftPadding(&field), 0);
    EXPECT_EQ(TextField::RightPadding(&field), 0);

    // Padding is made of spacer views: the left view takes the field's height, the text margins
    // match the padding, and the right view's rect ends at the field's last pixel column.
    TextField::setLeftPadding(&field, 12);
    TextField::setRightPadding(&field, 20);
    EXPECT_EQ(TextField::LeftPadding(&field), 12);
    EXPECT_EQ(TextField::RightPadding(&field), 20);
    EXPECT_EQ(TextField::leftView(&field)->height(), 40);
    EXPECT_EQ(field.textMargins().left(), 12);
    EXPECT_EQ(field.textMargins().right(), 20);
    EXPECT_EQ(TextField::rightViewRect(&field).right(), field.width() - 1);
}

TEST(TextFieldPlaceholder, ColourIsStoredAndShown)
{
    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Name"));
    // No colour is stored until one is set, and setting nullopt clears it again; a set colour also
    // goes into the palette's PlaceholderText role.
    EXPECT_EQ(TextField::placeHolderColor(&field), std::nullopt);
    TextField::setPlaceHolderColor(&field, QColor(Qt::magenta));
    EXPECT_EQ(TextField::placeHolderColor(&field), std::optional<QColor>(QColor(Qt::magenta)));
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), QColor(Qt::magenta));
    TextField::setPlaceHolderColor(&field, std::nullopt);
    EXPECT_EQ(TextField::placeHolderColor(&field), std::nullopt);
}

TEST(ImageTextField, SideImagesSitInFortyPointViews)
{
    ImageTextField field;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);

    // Setting an image gives a 40 x 40 side view, shown in Always mode.
    field.setLeftImage(picture);
    QWidget* left = TextField::leftView(&field);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->size(), QSize(40, 40));
    EXPECT_EQ(TextField::leftViewMode(&field), TextFieldViewMode::Always);

    // Clearing the image keeps the same left view object, and the getter reports no image.
    field.setLeftImage(std::nullopt);
    EXPECT_EQ(TextField::leftView(&field), left) << "no image keeps the side view";
    EXPECT_EQ(field.LeftImage(), std::nullopt);

    field.setRightImage(picture);
    EXPECT_EQ(TextField::rightView(&field)->size(), QSize(40, 40));
}

} // namespace
