/*
 * Tests for CustomTextField, a form field that does several jobs: it shows an error line that
 * makes it taller and shakes it, and it switches between a plain line and a password line. It also
 * sets keyboard traits from kind flags, filters typed text, chains pickers, formats dates and
 * moves focus on Return. The fixture builds a fixed-width window whose zero-margin column holds
 * the fields, added in order through addField. Typing, pasting and key presses go through
 * FormInput, and the shake animation runs on ManualClock time. Parameterized suites run one test
 * body over lists of named setter lambdas.
 */
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>
#include <memory>

#include "components/base/ViewExtensions.h"
#include "components/fields/CustomTextField.h"
#include "components/fields/PasswordTextField.h"
#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"
#include "support/CaseName.h"
#include "support/FormInput.h"

namespace {

// The window and every field share this width, so the error label wraps at a known width; the line
// count in the long-error test depends on it.
constexpr int kFieldWidth = 300;

// The window is owned by the unique_ptr, and each field and the layout are parented to it, so all
// of them are destroyed when the fixture ends.
class CustomTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        // The height of 600 leaves room in the column for the three fields that the picker chain
        // stacks.
        window->resize(kFieldWidth, 600);
        // Passing the window as the parent installs this layout on it, and the window then owns
        // the layout; column is only a borrowed pointer.
        column = new QVBoxLayout(window.get());
        // With zero margins, a field's width in the column is exactly kFieldWidth.
        column->setContentsMargins(0, 0, 0, 0);
    }

    // The tag (default 0) is what Return-key navigation and the Next return key type use to find
    // the following field. The field is resized before it joins the layout, so its width is set
    // before any error label is measured.
    CustomTextField* addField(int tag = 0)
    {
        auto* field = new CustomTextField(window.get());
        field->setTag(tag);
        field->resize(kFieldWidth, field->height());
        column->addWidget(field);
        return field;
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* column = nullptr;
};

// Error styling and clearing change the palette's Text role, so the tests read that role directly.
QColor textColorOf(const QLineEdit* field)
{
    return field->palette().color(QPalette::Text);
}

// --- error state -------------------------------------------------------------

TEST(CustomTextFieldError, HeightFollowsErrorLines)
{
    // Zero lines gives the plain height of 50. From one line on, each line adds 10 on top of 53,
    // so 1 line gives 63 and 3 lines give 83, matching the 10 * lines + 53 formula used below.
    struct Row {
        int lines;
        int height;
    };
    for (const Row& row : {Row{0, 50}, Row{1, 63}, Row{2, 73}, Row{3, 83}})
        EXPECT_EQ(CustomTextField::errorHeight(row.lines), row.height) << row.lines << " lines";
}

TEST_F(CustomTextFieldTest, ErrorTurnsFieldRedAndTallerAndClearingRestoresIt)
{
    CustomTextField* field = addField();
    field->setErrorMessage(QStringLiteral("Required"));

    // A one-line error gives 63, the same value as the table's one-line row.
    EXPECT_EQ(field->heightConstraint(), 63);
    EXPECT_EQ(field->lblError()->text(), "Required");
    // The error paints four things red: a 1-pixel border on the container view, the text and the
    // placeholder.
    EXPECT_EQ(borderColor(field->vw()), std::optional<QColor>(QColor(255, 0, 0)));
    EXPECT_EQ(borderWidth(field->vw()), 1.0);
    EXPECT_EQ(textColorOf(field->tf()), QColor(255, 0, 0));
    EXPECT_EQ(TextField::placeHolderColor(field->tf()), std::optional<QColor>(QColor(255, 0, 0)));

    // Both an absent message and an empty string must count as clearing. The error is set again at
    // the start of each pass, so each variant starts from the error state.
    for (const std::optional<QString>& cleared : {std::optional<QString>(), std::optional<QString>(QString())}) {
        field->setErrorMessage(QStringLiteral("Required"));
        field->setErrorMessage(cleared);
        EXPECT_EQ(field->heightConstraint(), 50);
        EXPECT_EQ(borderWidth(field->vw()), 0.0);
        EXPECT_EQ(borderColor(field->vw()), std::nullopt);
        // After clearing, the text and placeholder colors come back from the named asset colors,
        // and the border goes away entirely.
        EXPECT_EQ(textColorOf(field->tf()), Assets::color("Color900-0"));
        EXPECT_EQ(TextField::placeHolderColor(field->tf()), std::optional<QColor>(Assets::color("Color400")));
    }
}

TEST_F(CustomTextFieldTest, LongErrorMakesFieldTallEnoughForEveryLine)
{
    CustomTextField* field = addField();
    // The message is long enough to wrap at 300 pixels.
    const QString message = QStringLiteral("This address is already used by another account; choose a different "
                                           "one or sign in with the account that uses it.");
    field->setErrorMessage(message);

    // The line count is measured from the label rather than hard-coded, so the test follows the
    // font actually in use; for example, 2 lines must give 73.
    const int lines = requiredNumberOfLines(field->lblError());
    EXPECT_GE(lines, 2);
    EXPECT_EQ(field->heightConstraint(), 10 * lines + 53);
    // The computed height must be applied to the widget itself, not only stored as the constraint.
    EXPECT_EQ(field->height(), field->heightConstraint());
}

TEST_F(CustomTextFieldTest, ErrorShakesTheFieldAndItComesToRest)
{
    // The shake animation only moves when the test advances this clock, so positions can be
    // sampled at chosen moments.
    ManualClock clock;
    CustomTextField* field = addField();
    QWidget* content = field->customView();
    ASSERT_NE(content, nullptr);
    // The resting position is taken before the error starts the shake.
    const QPoint rest = content->pos();

    field->setErrorMessage(QStringLiteral("Required"));
    // Partway into the shake, the content has moved sideways only; after a further 1.0 the shake
    // has ended and the content is back where it started.
    clock.advance(0.1);
    EXPECT_NE(content->pos().x(), rest.x()) << "moved sideways";
    EXPECT_EQ(content->pos().y(), rest.y());
    clock.advance(1.0);
    EXPECT_EQ(content->pos(), rest);
}

// --- presentation -------------------------------------------------------------------

TEST_F(CustomTextFieldTest, SwitchingPasswordBackAndForthAlwaysShowsOneLine)
{
    // A new field shows the plain line and hides the password line.
    CustomTextField* field = addField();
    EXPECT_FALSE(field->tf()->isHidden());
    EXPECT_TRUE(field->tfPassword()->isHidden());

    // Alternating the flag checks each direction twice; after each call exactly one of the two
    // lines is visible.
    for (bool password : {true, false, true, false}) {
        field->setIsPassword(password);
        EXPECT_EQ(field->tf()->isHidden(), password);
        EXPECT_EQ(field->tfPassword()->isHidden(), !password);
    }
    field->setIsPassword(true);
    // Switching to the password line leaves it in secure entry.
    EXPECT_TRUE(field->tfPassword()->isSecureTextEntry());
}

TEST_F(CustomTextFieldTest, FieldTextGoesIntoTheShownLine)
{
    CustomTextField* field = addField();
    // setFieldText writes into whichever line is shown, and std::nullopt empties it.
    field->setFieldText(QStringLiteral("plain"));
    EXPECT_EQ(field->tf()->text(), "plain");

    field->setIsPassword(true);
    field->setFieldText(QStringLiteral("secret"));
    EXPECT_EQ(field->tfPassword()->text(), "secret");
    field->setFieldText(std::nullopt);
    EXPECT_EQ(field->tfPassword()->text(), "");
}

TEST_F(CustomTextFieldTest, ShowPasswordButtonRevealsAndHidesTheText)
{
    CustomTextField* field = addField();
    field->setIsPassword(true);
    // The show-password control is the SelectableImageButton inside the password line's right
    // view.
    auto* button = TextField::rightView(field->tfPassword())->findChild<SelectableImageButton*>();
    ASSERT_NE(button, nullptr);

    // Each click flips the button's selected state, and secure entry always takes the opposite
    // value.
    button->click();
    EXPECT_TRUE(button->isSelected());
    EXPECT_FALSE(field->tfPassword()->isSecureTextEntry());
    button->click();
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(field->tfPassword()->isSecureTextEntry());
}

TEST_F(CustomTextFieldTest, RightImageAndShowPasswordShareTheRightView)
{
    CustomTextField* field = addField();
    field->setIsPassword(true);
    // The image and the eye share one right view. Setting the image replaces the view and removes
    // the button, and switching to password again brings a button back.
    QWidget* eye = TextField::rightView(field->tfPassword());
    field->setRightImage(Assets::image("ArrowRight", QSizeF(16, 16)));
    EXPECT_NE(TextField::rightView(field->tfPassword()), eye);
    EXPECT_EQ(TextField::rightView(field->tfPassword())->findChild<SelectableImageButton*>(), nullptr);

    field->setIsPassword(true);
    EXPECT_NE(TextField::rightView(field->tfPassword())->findChild<SelectableImageButton*>(), nullptr)
        << "whichever is set last stays";
}

// The password line keeps its own eye toggle for its whole life, whatever the
// form field later puts in its right view; typing into the line and the
// show-password button go on working, with focus, after each such setter.
struct PasswordSetterCase {
    // The name is used both for the test name and for gtest output; apply runs the setters on a
    // fresh field.
    const char* name;
    std::function<void(CustomTextField*)> apply;
};

// Without this overload, gtest would print the case as raw bytes.
void PrintTo(const PasswordSetterCase& c, std::ostream* os)
{
    *os << c.name;
}

class PasswordLineAfterSetters : public CustomTextFieldTest,
                                 public ::testing::WithParamInterface<PasswordSetterCase> {};

TEST_P(PasswordLineAfterSetters, TypingAndShowPasswordKeepWorking)
{
    CustomTextField* field = addField();
    PasswordTextField* line = field->tfPassword();
    // A QPointer turns null if the toggle object is destroyed, so it can detect deletion.
    const QPointer<PasswordToggleVisibilityView> toggle = line->passwordToggleVisibilityView();
    GetParam().apply(field);
    // Right views that were replaced may be queued with deleteLater; flushing deferred deletes
    // here makes such a deletion happen before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(toggle) << "the field's own toggle outlives the replaced right view";
    EXPECT_EQ(line->passwordToggleVisibilityView(), toggle.data());

    // The window has to be shown and active before a field can take keyboard focus.
    FormInput::showActive(window.get());
    ASSERT_TRUE(field->becomeFirstResponder());
    FormInput::type(line, QStringLiteral("s3cret"));
    EXPECT_EQ(line->text(), "s3cret");

    // Show-password (or, where an image took its place, the same switch by
    // code) flips the line while it has the focus; the text survives both ways.
    for (bool secure : {false, true}) {
        // When an image has replaced the eye, no button is found, so secure entry is set in code
        // instead. Starting from secure, the first pass reveals the text and the second hides it.
        if (auto* button = TextField::rightView(line)->findChild<SelectableImageButton*>())
            button->click();
        else
            line->setSecureTextEntry(secure);
        EXPECT_EQ(line->isSecureTextEntry(), secure);
        EXPECT_EQ(line->text(), "s3cret");
    }
    // Typing after both switches appends to the text, which shows the line kept focus throughout.
    FormInput::type(line, QStringLiteral("!"));
    EXPECT_EQ(line->text(), "s3cret!");
}

// The cases cover the password flag set once and set twice, an image or padding set after it, and
// an image set before it; CaseName turns each name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Setters, PasswordLineAfterSetters,
    ::testing::Values(PasswordSetterCase{"IsPassword", [](CustomTextField* f) { f->setIsPassword(true); }},
                      PasswordSetterCase{"IsPasswordTwice",
                                         [](CustomTextField* f) {
                                             f->setIsPassword(true);
                                             f->setIsPassword(true);
                                         }},
                      PasswordSetterCase{"RightImageAfterIsPassword",
                                         [](CustomTextField* f) {
                                             f->setIsPassword(true);
                                             f->setRightImage(Assets::image("ArrowRight", QSizeF(16, 16)));
                                         }},
                      PasswordSetterCase{"RightPaddingAfterIsPassword",
                                         [](CustomTextField* f) {
                                             f->setIsPassword(true);
                                             f->setRightPadding(12);
                                         }},
                      PasswordSetterCase{"RightImageBeforeIsPassword",
                                         [](CustomTextField* f) {
                                             f->setRightImage(Assets::image("ArrowRight", QSizeF(16, 16)));
                                             f->setIsPassword(true);
                                         }}),
    CaseName());

// Each case holds the content type, keyboard and capitalization expected on the plain line after
// apply has run.
struct TraitCase {
    const char* name;
    std::function<void(CustomTextField*)> apply;
    TextContentType contentType;
    KeyboardType keyboard;
    TextAutocapitalization capitalization;
};

void PrintTo(const TraitCase& c, std::ostream* os)
{
    *os << c.name;
}

class KindFlagTraits : public CustomTextFieldTest, public ::testing::WithParamInterface<TraitCase> {};

TEST_P(KindFlagTraits, SetKeyboardAndContentType)
{
    CustomTextField* field = addField();
    GetParam().apply(field);
    // The traits are read from the plain line, tf, which these flags configure.
    EXPECT_EQ(TextField::contentType(field->tf()), GetParam().contentType);
    EXPECT_EQ(TextField::keyboardType(field->tf()), GetParam().keyboard);
    EXPECT_EQ(TextField::autocapitalization(field->tf()), GetParam().capitalization);
}

using CT = TextContentType;
using KB = KeyboardType;
using AC = TextAutocapitalization;
// Cases that run with no flag expect Sentences capitalization, so that acts as the baseline.
// Turning full name off resets the content type to None but keeps Words. Turning phone off returns
// to the Default keyboard. Setting card to false still leaves the number pad. Turning uppercase
// off drops to None rather than Sentences.
INSTANTIATE_TEST_SUITE_P(
    Flags, KindFlagTraits,
    ::testing::Values(
        TraitCase{"full name", [](auto* f) { f->setIsFullName(true); }, CT::Name, KB::Default, AC::Words},
        TraitCase{"full name off",
                  [](auto* f) {
                      f->setIsFullName(true);
                      f->setIsFullName(false);
                  },
                  CT::None, KB::Default, AC::Words},
        TraitCase{"email", [](auto* f) { f->setIsEmailID(true); }, CT::EmailAddress, KB::EmailAddress, AC::Sentences},
        TraitCase{"phone", [](auto* f) { f->setIsPhoneNo(true); }, CT::TelephoneNumber, KB::NumberPad, AC::Sentences},
        TraitCase{"phone off",
                  [](auto* f) {
                      f->setIsPhoneNo(true);
                      f->setIsPhoneNo(false);
                  },
                  CT::None, KB::Default, AC::Sentences},
        TraitCase{"one-time code", [](auto* f) { f->setIsOtp(true); }, CT::OneTimeCode, KB::NumberPad, AC::Sentences},
        TraitCase{"decimal", [](auto* f) { f->setIsNumbersDot(true); }, CT::None, KB::DecimalPad, AC::Sentences},
        TraitCase{"card off keeps number pad", [](auto* f) { f->setIsCardNumber(false); }, CT::None, KB::NumberPad,
                  AC::Sentences},
        TraitCase{"uppercase off after on",
                  [](auto* f) {
                      f->setIsUppercase(true);
                      f->setIsUppercase(false);
                  },
                  CT::None, KB::Default, AC::None},
        TraitCase{"uppercase", [](auto* f) { f->setIsUppercase(true); }, CT::None, KB::Default, AC::AllCharacters},
        TraitCase{"lowercase on never capitalises", [](auto* f) { f->setIsLowercase(true); }, CT::None, KB::Default,
                  AC::None}),
    CaseName());

// The CVV flag switches secure entry on and then off again, and the number pad remains after it is
// cleared.
TEST_F(CustomTextFieldTest, CvvFlagSwitchesSecureEntryBothWays)
{
    CustomTextField* field = addField();
    field->setIsCvvNo(true);
    EXPECT_TRUE(TextField::isSecureTextEntry(field->tf()));
    field->setIsCvvNo(false);
    EXPECT_FALSE(TextField::isSecureTextEntry(field->tf())) << "the code is shown again";
    EXPECT_EQ(TextField::keyboardType(field->tf()), KeyboardType::NumberPad);
}

TEST_F(CustomTextFieldTest, MaxLengthReachesTheLinesOnlyWhenAssigned)
{
    CustomTextField* field = addField();
    // The field reports 100 by default, but neither line gets a limit until setMaxLength is
    // called; after that, both lines get the same value.
    EXPECT_EQ(field->maxLength(), 100);
    EXPECT_FALSE(TextField::hasMaxLength(field->tf()));
    field->setMaxLength(4);
    EXPECT_EQ(TextField::maxLength(field->tf()), 4);
    EXPECT_EQ(TextField::maxLength(field->tfPassword()), 4);
}

// --- typing through the filter ---------------------------------------------------------

TEST_F(CustomTextFieldTest, TypingACardNumberGroupsIt)
{
    // Every four digits get a space, so "12345" shows as "1234 5".
    CustomTextField* field = addField();
    field->setIsCardNumber(true);
    QStringList proposed;
    // updateTextBlock receives the ungrouped digits, before the spaces are inserted.
    field->updateTextBlock = [&](const QString& text) { proposed << text; };

    FormInput::type(field->tf(), QStringLiteral("12345"));
    EXPECT_EQ(field->tf()->text(), "1234 5");
    EXPECT_EQ(proposed.last(), "12345") << "told the text before grouping";

    FormInput::type(field->tf(), QStringLiteral("x"));
    EXPECT_EQ(field->tf()->text(), "1234 5") << "a letter is refused";

    // Backspace removes the 5 together with the space in front of it, which leaves "1234".
    FormInput::backspace(field->tf());
    EXPECT_EQ(field->tf()->text(), "1234");
}

TEST_F(CustomTextFieldTest, PastingPastTheLimitChangesNothing)
{
    CustomTextField* field = addField();
    // A paste that would pass 5 characters is rejected whole, not cut short: "ab" plus eight
    // characters is 10 and changes nothing, while "cde" brings the total to exactly 5 and is
    // accepted.
    field->setMaximumCharacters(5);
    FormInput::type(field->tf(), QStringLiteral("ab"));
    FormInput::paste(field->tf(), QStringLiteral("cdefghij"));
    EXPECT_EQ(field->tf()->text(), "ab");
    FormInput::paste(field->tf(), QStringLiteral("cde"));
    EXPECT_EQ(field->tf()->text(), "abcde");
}

TEST_F(CustomTextFieldTest, UppercaseFieldShowsEachLetterOnce)
{
    CustomTextField* field = addField();
    // Each typed lowercase letter appears once, already uppercased, so "ba" shows as "BA" and not
    // as a doubled string.
    field->setIsUppercase(true);
    FormInput::type(field->tf(), QStringLiteral("ba"));
    EXPECT_EQ(field->tf()->text(), "BA");
}

TEST_F(CustomTextFieldTest, DollarAmountKeepsItsValueOnASecondPoint)
{
    CustomTextField* field = addField();
    // The amount kind adds a dollar sign and a thousands comma, and it drops the second point;
    // "1234.5." shows as "$1,234.5".
    field->setIsDollerComma(true);
    QStringList changes;
    field->textDidChanged = [&](const QString& text) { changes << text; };

    FormInput::type(field->tf(), QStringLiteral("1234.5."));
    EXPECT_EQ(field->tf()->text(), "$1,234.5");
    EXPECT_TRUE(changes.isEmpty()) << "amount kinds rewrite the text without telling textDidChanged";
}

TEST_F(CustomTextFieldTest, FilterClearsTheErrorAndTellsTheChange)
{
    CustomTextField* field = addField();
    QStringList changes;
    field->textDidChanged = [&](const QString& text) { changes << text; };
    // Typing through the filter clears the error, restores the height of 50 and reports the new
    // text once.
    field->setErrorMessage(QStringLiteral("Required"));

    FormInput::type(field->tf(), QStringLiteral("a"));
    EXPECT_EQ(field->errorMessage(), std::nullopt);
    EXPECT_EQ(field->heightConstraint(), 50);
    EXPECT_EQ(changes, QStringList{"a"});
}

TEST_F(CustomTextFieldTest, TextSetByCodeIsNotFiltered)
{
    CustomTextField* field = addField();
    field->setIsCardNumber(true);
    // Text set by code skips the card filter, so letters and spaces stay as given.
    field->setFieldText(QStringLiteral("not a number"));
    EXPECT_EQ(field->tf()->text(), "not a number");
}

// --- pickers ---------------------------------------------------------------------------------

QList<PickerElement> regions()
{
    // Each PickerElement is built from an id, a value and optional children, forming a tree three
    // levels deep: region, country and city.
    return {
        PickerElement("eu", "Europe",
                      {PickerElement("fr", "France", {PickerElement("par", "Paris")}),
                       PickerElement("de", "Germany", {PickerElement("ber", "Berlin")})}),
        PickerElement("as", "Asia", {PickerElement("jp", "Japan", {PickerElement("tok", "Tokyo")})}),
    };
}

// Only the region field starts with elements. setChildTF links region to country and country to
// city, so choosing in a parent fills the child's picker.
class PickerChain : public CustomTextFieldTest {
protected:
    void SetUp() override
    {
        CustomTextFieldTest::SetUp();
        region = addField();
        country = addField();
        city = addField();
        region->configurePicker(regions());
        country->configurePicker({});
        city->configurePicker({});
        region->setChildTF(country);
        country->setChildTF(city);
    }

    // Reads the texts of the rows currently offered by the field's picker.
    static QStringList rows(CustomTextField* field)
    {
        QStringList values;
        for (int row = 0; row < field->picker()->count(); ++row)
            values << field->picker()->item(row)->text();
        return values;
    }

    CustomTextField* region = nullptr;
    CustomTextField* country = nullptr;
    CustomTextField* city = nullptr;
};

TEST_F(PickerChain, ChoosingAParentOffersItsChildsAndEmptiesTheChain)
{
    // Choosing row 0 puts "Europe" in the region field and offers its two children in the country
    // picker.
    region->pickerDidSelectRow(0);
    EXPECT_EQ(region->tf()->text(), "Europe");
    EXPECT_EQ(rows(country), (QStringList{"France", "Germany"}));

    country->pickerDidSelectRow(1);
    EXPECT_EQ(country->tf()->text(), "Germany");
    EXPECT_EQ(rows(city), QStringList{"Berlin"});
    city->pickerDidSelectRow(0);
    EXPECT_EQ(city->tf()->text(), "Berlin");

    // Changing the parent clears the child's and the grandchild's text and selection, and the
    // grandchild has no rows because no country is chosen.
    region->pickerDidSelectRow(1);
    EXPECT_EQ(rows(country), QStringList{"Japan"});
    EXPECT_EQ(country->tf()->text(), "");
    EXPECT_EQ(country->selectedElement(), std::nullopt);
    EXPECT_EQ(city->tf()->text(), "") << "the grandchild is emptied too";
    EXPECT_EQ(city->selectedElement(), std::nullopt);
    EXPECT_TRUE(rows(city).isEmpty());
}

TEST_F(PickerChain, RowSelectionTellsTheValueAndIgnoresRowsOutsideTheList)
{
    QStringList told;
    region->updateTextBlock = [&](const QString& text) { told << text; };
    // The error is set first so the test can show that a selection clears it.
    region->setErrorMessage(QStringLiteral("Choose a region"));

    region->pickerDidSelectRow(1);
    EXPECT_EQ(told, QStringList{"Asia"});
    EXPECT_EQ(region->errorMessage(), std::nullopt);

    // Row 7 lies outside the two rows, so the text stays as it is and the callback does not run.
    region->pickerDidSelectRow(7);
    EXPECT_EQ(region->tf()->text(), "Asia");
    EXPECT_EQ(told.size(), 1);
}

TEST_F(PickerChain, BeginEditingPreselectsTheFirstElementWhenBlank)
{
    // When the text is blank, beginning to edit selects the first element and row 0. An element
    // already chosen is kept, and text made only of spaces counts as blank.
    region->textFieldDidBeginEditing(region->tf());
    ASSERT_TRUE(region->selectedElement().has_value());
    EXPECT_EQ(region->selectedElement()->id, "eu");
    EXPECT_EQ(region->picker()->selectedRow(), 0);

    region->pickerDidSelectRow(1);
    region->textFieldDidBeginEditing(region->tf());
    EXPECT_EQ(region->selectedElement()->id, "as") << "a chosen element stays";
    EXPECT_EQ(region->picker()->selectedRow(), 1);

    region->tf()->setText(QStringLiteral("   "));
    region->textFieldDidBeginEditing(region->tf());
    EXPECT_EQ(region->selectedElement()->id, "eu") << "blank text picks the first again";
}

TEST_F(PickerChain, EmptyPickerDoesNotBeginEditingAndTellsEmptyText)
{
    QStringList told;
    country->updateTextBlock = [&](const QString& text) { told << text; };
    // A field with no rows refuses to begin editing and reports an empty string through
    // updateTextBlock; the region field, which has rows, accepts.
    EXPECT_FALSE(country->textFieldShouldBeginEditing(country->tf()));
    EXPECT_EQ(country->pickerNumberOfRows(), 0);
    EXPECT_EQ(told, QStringList{QString()});
    EXPECT_TRUE(region->textFieldShouldBeginEditing(region->tf()));
}

TEST_F(PickerChain, EndEditingTellsTheChosenElement)
{
    // The nested optional tells "callback never ran" apart from "ran with no element".
    std::optional<std::optional<PickerElement>> told;
    region->didEndSelectingPickerElement = [&](const std::optional<PickerElement>& element) { told = element; };
    // Ending the edit before anything is chosen reports std::nullopt.
    region->textFieldDidEndEditing(region->tf());
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, std::nullopt);

    region->pickerDidSelectRow(0);
    region->textFieldDidEndEditing(region->tf());
    ASSERT_TRUE(told->has_value());
    EXPECT_EQ((*told)->value, "Europe");
}

// --- dates ----------------------------------------------------------------------------------------

TEST_F(CustomTextFieldTest, DateShowsDayOrTimeOfTheLocalWallClock)
{
    CustomTextField* field = addField();
    // The expected text is built from the system zone's offset for this instant, so the test holds
    // in any zone; the C locale gives English day and month names.
    const QDateTime moment(QDate(2024, 1, 5), QTime(13, 7), Qt::UTC);
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(moment);
    const QDateTime wallClock = moment.addSecs(offset);
    const QLocale english = QLocale::c();

    field->setSelectedDate(moment);
    EXPECT_EQ(field->tf()->text(), english.toString(wallClock, QStringLiteral("dd MMM, dddd")));
    // The literal string is checked only when the system zone has a UTC offset of zero.
    if (offset == 0)
        EXPECT_EQ(field->tf()->text(), "05 Jan, Friday");

    // In time mode the format is a 12-hour clock with AM/PM; at offset zero, 13:07 shows as "1:07
    // PM".
    field->setIsTime(true);
    field->setSelectedDate(moment);
    EXPECT_EQ(field->tf()->text(), english.toString(wallClock, QStringLiteral("h:mm AP")));

    // Passing std::nullopt empties the line.
    field->setSelectedDate(std::nullopt);
    EXPECT_EQ(field->tf()->text(), "");
}

TEST_F(CustomTextFieldTest, DatePickerTakesOverAnEmptyFieldAndReportsChanges)
{
    CustomTextField* field = addField();
    auto* picker = new QDateTimeEdit(QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));
    field->setDatePicker(picker);
    std::optional<QDateTime> told;
    field->dateDidChanged = [&](const QDateTime& date) { told = date; };

    // Beginning to edit an empty field takes the picker's date as the selected date and fills in
    // the text.
    field->textFieldDidBeginEditing(field->tf());
    EXPECT_EQ(field->selectedDate(), picker->dateTime());
    EXPECT_FALSE(field->tf()->text().isEmpty());

    picker->setDateTime(QDateTime(QDate(2024, 4, 2), QTime(9, 30), Qt::UTC));
    // Calling datePickerChanged sends the picker's new value to dateDidChanged and makes it the
    // selected date.
    field->datePickerChanged(picker);
    EXPECT_EQ(told, picker->dateTime());
    EXPECT_EQ(field->selectedDate(), picker->dateTime());
}

// --- return key ------------------------------------------------------------------------------------

TEST_F(CustomTextFieldTest, ReturnMovesToTheNextTaggedField)
{
    // With tags 1 and 2, Return on the first field moves focus to the field with the next tag.
    CustomTextField* first = addField(1);
    CustomTextField* second = addField(2);
    FormInput::showActive(window.get());
    ASSERT_TRUE(first->becomeFirstResponder());

    FormInput::press(first->tf(), Qt::Key_Return);
    EXPECT_TRUE(second->tf()->hasFocus());

    // With Next turned off, Return on the last field makes it give up focus.
    second->setIsNext(false); // return key done: the last field lets go
    FormInput::press(second->tf(), Qt::Key_Return);
    EXPECT_FALSE(second->tf()->hasFocus());
}

TEST_F(CustomTextFieldTest, PlaceholderSetsNextOnlyWhenAFieldFollows)
{
    CustomTextField* first = addField(1);
    CustomTextField* last = addField(2);
    first->setPlaceholder(QStringLiteral("First"));
    last->setPlaceholder(QStringLiteral("Last"));
    // The Next return key is chosen only when another field in the window has a larger tag. The
    // placeholder is applied to both the plain and the password line.
    EXPECT_EQ(TextField::returnKeyType(first->tf()), ReturnKeyType::Next);
    EXPECT_EQ(TextField::returnKeyType(last->tf()), ReturnKeyType::Default);
    EXPECT_EQ(first->tf()->placeholderText(), "First");
    EXPECT_EQ(first->tfPassword()->placeholderText(), "First");
}

TEST_F(CustomTextFieldTest, LargestTagHasNoNextField)
{
    // A sibling tagged with the smallest int sits where a wrapped tag + 1 would land, so the field
    // with the largest tag must still report Default.
    CustomTextField* field = addField(std::numeric_limits<int>::max());
    addField(std::numeric_limits<int>::min());
    field->setPlaceholder(QStringLiteral("Last"));
    EXPECT_EQ(TextField::returnKeyType(field->tf()), ReturnKeyType::Default);
}

} // namespace
