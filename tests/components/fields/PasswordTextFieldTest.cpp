/*
 * Checks the password field: when the checkmark beside it shows, how its toggle view is laid out,
 * and how the eye button switches between hidden and shown text. FixedValidator is a delegate that
 * gives the same verdict for every text. PasswordCheckmark::shown is tested directly as a rule,
 * then through a live field that FormInput types into.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <memory>

#include "components/fields/PasswordTextField.h"
#include "components/fields/TextFieldProperties.h"
#include "support/FormInput.h"

namespace {

// Derives from QObject as well as the delegate interface; the second test shows that once such an
// object is destroyed, the field reports no delegate.
class FixedValidator : public QObject, public PasswordTextFieldDelegate {
public:
    explicit FixedValidator(bool answer)
        : m_answer(answer)
    {
    }
    bool isValidPassword(const QString&) override { return m_answer; }

private:
    bool m_answer;
};

TEST(PasswordCheckmark, ShownOnlyForTextTheValidatorAccepts)
{
    FixedValidator accepts(true);
    FixedValidator refuses(false);
    struct Row {
        const char* name;
        QString text;
        PasswordTextFieldDelegate* validator;
        bool shown;
    };
    // Empty text never shows the checkmark, even with an accepting validator, and a null validator
    // counts as a refusal.
    const std::vector<Row> rows = {
        {"accepted text", "secret12", &accepts, true},
        {"refused text", "secret12", &refuses, false},
        {"no validator", "secret12", nullptr, false},
        {"empty text even if accepted", "", &accepts, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PasswordCheckmark::shown(row.text, row.validator), row.shown) << row.name;
}

TEST(PasswordTextField, CheckmarkFollowsTypingAndAGoneValidator)
{
    PasswordTextField field;
    auto validator = std::make_unique<FixedValidator>(true);
    // The unique_ptr keeps ownership and the field is only given the pointer, so the reset below
    // checks that the field notices the deletion.
    field.setPasswordDelegate(validator.get());
    PasswordToggleVisibilityView* toggle = field.passwordToggleVisibilityView();
    EXPECT_FALSE(toggle->isCheckmarkVisible()) << "hidden at set-up";

    FormInput::type(&field, QStringLiteral("abc"));
    EXPECT_TRUE(toggle->isCheckmarkVisible());

    // Destroying the validator must clear the field's delegate; the next keystroke then hides the
    // checkmark, not asking a deleted object.
    validator.reset();
    EXPECT_EQ(field.passwordDelegate(), nullptr);
    FormInput::type(&field, QStringLiteral("d"));
    EXPECT_FALSE(toggle->isCheckmarkVisible());
}

TEST(PasswordTextField, SetUpPutsTheToggleOnTheRightWhileEditing)
{
    PasswordTextField field;
    PasswordToggleVisibilityView* toggle = field.passwordToggleVisibilityView();
    EXPECT_EQ(TextField::rightView(&field), toggle);
    EXPECT_EQ(TextField::rightViewMode(&field), TextFieldViewMode::WhileEditing);
    // The toggle is 66 wide, with the checkmark at x 10 and the eye at x 33, each 23 wide and as
    // tall as the toggle.
    EXPECT_EQ(toggle->width(), 66);
    EXPECT_EQ(toggle->tintColor(), QColor(Qt::black));
    EXPECT_EQ(TextField::keyboardType(&field), KeyboardType::ASCIICapable);
    EXPECT_EQ(toggle->eyeButton()->geometry(), QRect(33, 0, 23, toggle->height()));
    EXPECT_EQ(toggle->checkmarkImageView()->geometry(), QRect(10, 0, 23, toggle->height()));
}

TEST(PasswordTextField, EyePressedTwiceHidesTheSameTextInTheSameFont)
{
    PasswordTextField field;
    field.setSecureTextEntry(true);
    QFont preferred = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    preferred.setPointSize(17);
    field.setPreferredFont(preferred);
    field.setText(QStringLiteral("hunter2"));
    // The font used while the text is hidden is recorded so the second press can be checked to
    // bring it back.
    const QFont before = field.font();
    SelectableImageButton* eye = field.passwordToggleVisibilityView()->eyeButton();

    eye->click();
    EXPECT_FALSE(field.isSecureTextEntry());
    EXPECT_TRUE(eye->isSelected());
    EXPECT_EQ(field.text(), "hunter2");
    EXPECT_EQ(field.font(), preferred) << "the text shows in the preferred font";

    eye->click();
    EXPECT_TRUE(field.isSecureTextEntry());
    EXPECT_FALSE(eye->isSelected());
    EXPECT_EQ(field.text(), "hunter2");
    EXPECT_EQ(field.font(), before);
}

// With secure entry off, setting a preferred font leaves the current font alone; with it on, the
// same call applies the 31-point size at once.
TEST(PasswordTextField, PreferredFontWhileShowingTextLeavesTheDefault)
{
    PasswordTextField field;
    field.setSecureTextEntry(false);
    QFont preferred = field.font();
    preferred.setPointSize(31);
    field.setPreferredFont(preferred);
    EXPECT_NE(field.font().pointSize(), 31);

    field.setSecureTextEntry(true);
    field.setPreferredFont(preferred);
    EXPECT_EQ(field.font().pointSize(), 31);
}

TEST(PasswordTextField, FocusingASecureFieldKeepsThePassword)
{
    QWidget window;
    auto* field = new PasswordTextField(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 50);
    field->setSecureTextEntry(true);
    field->setText(QStringLiteral("s3cret"));
    // The cursor is put in the middle of the text so the check below shows that focusing moves it
    // to the end.
    field->setCursorPosition(2);
    FormInput::showActive(&window);

    // Focus starts on the other edit so becomeFirstResponder is a real change of focus.
    other->setFocus();
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->text(), "s3cret");
    EXPECT_EQ(field->cursorPosition(), 6) << "the insertion point after the last character";
}

} // namespace
