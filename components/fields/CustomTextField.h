#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/base/ViewFromXIB.h"
#include "components/fields/InputFilter.h"
#include "components/fields/PickerElement.h"
#include "components/fields/TextFieldProperties.h"

class PasswordTextField;
class InputViewPopup;

// The one-column list a picker field offers its elements in: rows 44 points
// tall, each value centred and wrapped. Its rows come from the field.
class PickerView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit PickerView(QWidget* parent = nullptr);

    std::function<int()> numberOfRows;
    std::function<QString(int row)> titleForRow;

    int numberOfComponents() const { return 1; }
    void reloadAllComponents();
    void selectRow(int row, bool animated);
    int selectedRow() const { return currentRow(); }

signals:
    // The user chose a row.
    void didSelectRow(int row);
};

// The app's labelled form field: a title, an input line (plain or password)
// in a bordered container, and an error text below. Kind flags choose the
// keyboard and the input filter; the field can also choose from a tree of
// PickerElement values (chained fields) or show a chosen date.
//
// Its height constraint covers the input line and the error text (50 points
// without an error, 10 x lines + 53 with one); a title adds its own height
// above that.
class CustomTextField : public ViewFromXIB {
    Q_OBJECT
public:
    explicit CustomTextField(QWidget* parent = nullptr);
    ~CustomTextField() override;

    // --- outlets ---
    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* tf() const { return m_tf; }
    PasswordTextField* tfPassword() const { return m_tfPassword; }
    QLabel* lblError() const { return m_lblError; }
    QWidget* vw() const { return m_vw; }

    // --- closures (a closure that refers to its screen holds it weakly) ---
    std::function<void(const QString&)> updateTextBlock;
    std::function<void()> shouldBeginEditingBlock;
    std::function<void()> didBeginEditingBlock;
    std::function<void(const QString&)> textDidChanged;
    std::function<void(const QDateTime&)> dateDidChanged;
    std::function<void(const std::optional<PickerElement>&)> didEndSelectingPickerElement;

    // --- picker ---
    bool isPicker() const { return m_isPicker; }
    PickerView* picker() const { return m_picker; }
    const QList<PickerElement>& pickerElements() const { return m_pickerElements; }
    void setPickerElements(const QList<PickerElement>& elements) { m_pickerElements = elements; }
    std::optional<PickerElement> selectedElement() const { return m_selectedElement; }
    void setSelectedElement(const std::optional<PickerElement>& element);
    // The next field of a chain: it offers the childs of the chosen element.
    // The screen's widget tree owns it; the field keeps a weak reference.
    CustomTextField* childTF() const { return m_childTF; }
    void setChildTF(CustomTextField* child) { m_childTF = child; }
    void configurePicker(const QList<PickerElement>& elements);
    void onClickPicker();

    // --- dates ---
    // The field takes ownership; the embedding screen wires the picker's
    // changes to datePickerChanged or datePickerTimeChanged.
    QDateTimeEdit* datePicker() const { return m_datePicker; }
    void setDatePicker(QDateTimeEdit* datePicker);
    bool isTime() const { return m_isTime; }
    void setIsTime(bool on) { m_isTime = on; }
    std::optional<QDateTime> selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const std::optional<QDateTime>& date);
    void datePickerChanged(QDateTimeEdit* picker);
    void datePickerTimeChanged(QDateTimeEdit* picker);

    // --- error ---
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);

    // --- text ---
    // Write-only view of the shown text: into the password line while
    // isPassword is on, otherwise into the plain line.
    void setFieldText(const std::optional<QString>& text);
    std::optional<int> maximumCharacters() const { return m_filterFields.maximumCharacters; }
    void setMaximumCharacters(const std::optional<int>& limit) { m_filterFields.maximumCharacters = limit; }

    // --- inspectable properties ---
    int leftPadding() const { return m_leftPadding; }
    void setLeftPadding(int width);
    int rightPadding() const { return m_rightPadding; }
    void setRightPadding(int width);
    QPixmap leftImage() const { return m_leftImage; }
    void setLeftImage(const QPixmap& image);
    QPixmap rightImage() const { return m_rightImage; }
    void setRightImage(const QPixmap& image);
    QString titleText() const { return m_titleText; }
    void setTitleText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& text);
    bool isPassword() const { return m_isPassword; }
    void setIsPassword(bool on);
    bool isFullName() const { return m_filterFields.isFullName; }
    void setIsFullName(bool on);
    bool isFirstName() const { return m_filterFields.isFirstName; }
    void setIsFirstName(bool on);
    bool isLastName() const { return m_filterFields.isLastName; }
    void setIsLastName(bool on);
    bool isEmailID() const { return m_isEmailID; }
    void setIsEmailID(bool on);
    bool isPhoneNo() const { return m_filterFields.isPhoneNo; }
    void setIsPhoneNo(bool on);
    bool isOtp() const { return m_isOtp; }
    void setIsOtp(bool on);
    bool isWords() const { return m_filterFields.isWords; }
    void setIsWords(bool on);
    bool isUppercase() const { return m_filterFields.isUppercase; }
    void setIsUppercase(bool on);
    bool isLowercase() const { return m_filterFields.isLowercase; }
    void setIsLowercase(bool on);
    bool isNumbers() const { return m_filterFields.isNumbers; }
    void setIsNumbers(bool on);
    bool isNumbersDot() const { return m_filterFields.isNumbersDot; }
    void setIsNumbersDot(bool on);
    bool isNumberDotComma() const { return m_filterFields.isNumberDotComma; }
    void setIsNumberDotComma(bool on) { m_filterFields.isNumberDotComma = on; }
    bool isMoneyComma() const { return m_filterFields.isMoneyComma; }
    void setIsMoneyComma(bool on) { m_filterFields.isMoneyComma = on; }
    bool isDollerComma() const { return m_filterFields.isDollerComma; }
    void setIsDollerComma(bool on) { m_filterFields.isDollerComma = on; }
    bool isCardNumber() const { return m_filterFields.isCardNumber; }
    void setIsCardNumber(bool on);
    bool isExpireDate() const { return m_filterFields.isExpireDate; }
    void setIsExpireDate(bool on);
    bool isCvvNo() const { return m_filterFields.isCvvNo; }
    void setIsCvvNo(bool on);
    bool isNext() const { return m_isNext; }
    void setIsNext(bool on);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int limit);
    qint64 maxValue() const { return m_filterFields.maxValue; }
    void setMaxValue(qint64 value) { m_filterFields.maxValue = value; }
    // Stored only; the field does not apply them.
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }

    // The field's place in its form: return moves to the field tagged one
    // higher among the parent's descendants.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // --- responder ---
    bool becomeFirstResponder();
    bool resignFirstResponder();

    // --- the two text fields' questions ---
    bool textFieldShouldBeginEditing(QLineEdit* textField);
    void textFieldDidBeginEditing(QLineEdit* textField);
    void textFieldDidEndEditing(QLineEdit* textField);
    // The input filter for a change the field has not made yet. Writes the
    // field's text itself when the filter rewrites it; true = apply.
    bool textFieldShouldChangeCharacters(QLineEdit* textField, int start, int length, const QString& replacement);
    bool textFieldShouldReturn(QLineEdit* textField);

    // --- picker data source and delegate ---
    int pickerNumberOfRows();
    QString pickerTitleForRow(int row) const;
    void pickerDidSelectRow(int row);

    // --- layout ---
    void setHeight(int height);
    // The height constraint: input line plus error text.
    int heightConstraint() const { return m_heightConstraint; }
    void addShowPasswordButton(QLineEdit* textField);
    void didTapOnButtonShowPassword(class SelectableImageButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The height constraint for a number of error lines (0: no error).
    static int errorHeight(int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QWidget* buildInterface(ViewFromXIB* owner);
    void finishSetup();
    void applyHeight();
    int titleHeight() const;
    void refreshError();
    void applyColors(const QColor& text, const QColor& tint, const QColor& placeholder);
    void presentPasswordField(bool on);
    InputFilterOutcome runInputFilter(const InputChange& change);
    CustomTextField* nextField() const;
    QLineEdit* visibleTextField() const;
    void showInputView();
    void hideInputView();
    QWidget* inputView() const;

    QLabel* m_titleLabel = nullptr;
    QWidget* m_vw = nullptr;
    QLineEdit* m_tf = nullptr;
    PasswordTextField* m_tfPassword = nullptr;
    QLabel* m_lblError = nullptr;
    InputViewPopup* m_inputPopup = nullptr;

    bool m_isPicker = false;
    PickerView* m_picker = nullptr;
    QDateTimeEdit* m_datePicker = nullptr;
    bool m_isTime = false;
    std::optional<QDateTime> m_selectedDate;
    std::optional<PickerElement> m_selectedElement;
    QList<PickerElement> m_pickerElements;
    QPointer<CustomTextField> m_childTF;
    std::optional<QString> m_errorMessage;

    InputFilterFields m_filterFields;
    int m_leftPadding = 0;
    int m_rightPadding = 0;
    QPixmap m_leftImage;
    QPixmap m_rightImage;
    QString m_titleText;
    QString m_placeholder;
    bool m_isPassword = false;
    bool m_isEmailID = false;
    bool m_isOtp = false;
    bool m_isNext = false;
    int m_maxLength = 100;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Next;
    KeyboardType m_keyboardType = KeyboardType::Default;
    int m_tag = 0;

    int m_heightConstraint = 50;
    int m_errorLines = 0;
};
