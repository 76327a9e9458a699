/*
 * Builds a form field from a registered interface: a title, a rounded container holding a plain
 * and a password line edit of which one is shown, and a wrapping error label. The field's fixed
 * height is the title height plus m_heightConstraint, which grows with the number of error lines.
 * The kind setters record flags in m_filterFields and set input hints, and every edit passes
 * through runInputFilter, which reports the proposed text and clears the error. An event filter on
 * both lines turns focus changes into the begin and end of editing. While editing, a picker or
 * date picker is shown in a popup under the container, and return moves to the field with the next
 * tag.
 */
#include "components/fields/CustomTextField.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "components/base/ViewExtensions.h"
#include "components/fields/InputFilterHook.h"
#include "components/fields/PasswordTextField.h"
#include "core/history_store/DateUtil.h"
#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"

namespace {

// Look of the field's content.
constexpr int kInputHeight = 40; // the bordered input line
constexpr int kErrorGap = 3;     // between the input line and the error
constexpr int kTitleGap = 6;     // between the title and the input line
constexpr int kFieldInset = 12;  // text inset inside the container
// Width of sizeHint and of the built content before any layout pass.
constexpr int kDesignedWidth = 320;
constexpr int kHeightWithoutError = 50;
constexpr int kErrorLineHeight = 10;
constexpr int kErrorBaseHeight = 53;
constexpr double kContainerRadius = 10;
constexpr int kTextFontSize = 14;
constexpr int kTitleFontSize = 13;
constexpr int kErrorFontSize = 10;
// Duration passed to shake when an error appears; kShakeDistance is its distance.
constexpr double kShakeDuration = 0.5;
constexpr double kShakeDistance = 10;
// The picker popup grows to at most this many rows, then scrolls.
constexpr int kPickerVisibleRows = 5;
// Border width of the popup, also used as its layout margin so the view sits inside the border.
constexpr int kPopupBorder = 1;

const QColor kErrorRed(255, 0, 0);

// Colours are looked up by name in the asset catalogue on every call.
QColor textColor()
{
    return Assets::color("Color900-0");
}
QColor placeholderColor()
{
    return Assets::color("Color400");
}
QColor containerFill()
{
    return Assets::color("Color100");
}

bool isEditingFocusReason(Qt::FocusReason reason)
{
    // A popup (the picker) or another window taking the focus for a while
    // does not end editing, and getting it back does not begin it again.
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// A 20-point image tinted with the text colour, for the show-password button.
QPixmap eyeImage(const char* name)
{
    return Assets::image(name, QSizeF(20, 20), textColor());
}

} // namespace

// The picker or date picker under the field while it is edited, standing
// for the keyboard's input view.
class InputViewPopup : public QFrame {
public:
    // Qt::Popup makes it a top-level window that closes when the user clicks outside it.
    explicit InputViewPopup(QWidget* parent)
        : QFrame(parent, Qt::Popup)
    {
        setFrameShape(QFrame::NoFrame);
        setObjectName(QStringLiteral("inputViewPopup"));
        setStyleSheet(QStringLiteral("QFrame#inputViewPopup { background: white; border: 1px solid %1; }")
                          .arg(Assets::color("Color200").name()));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPopupBorder, kPopupBorder, kPopupBorder, kPopupBorder);
    }

    // The old view is taken out and hidden but stays a child of the popup; the new one is
    // reparented, so the popup owns it from then on.
    void setView(QWidget* view)
    {
        if (m_view == view)
            return;
        if (m_view) {
            layout()->removeWidget(m_view);
            m_view->hide();
        }
        m_view = view;
        if (view) {
            view->setParent(this);
            layout()->addWidget(view);
            view->show();
        }
    }
    QWidget* view() const { return m_view; }

private:
    // A QPointer, so a view deleted elsewhere, such as a replaced picker, reads as null here.
    QPointer<QWidget> m_view;
};

// ---------------------------------------------------------------------------

PickerView::PickerView(QWidget* parent)
    : QListWidget(parent)
{
    // Rows have a fixed height hint, but long titles wrap.
    setUniformItemSizes(false);
    setWordWrap(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFont(Assets::font("Inter-Regular", 16));
    setStyleSheet(QStringLiteral("QListWidget { background: white; border: none; outline: 0; color: %1; }"
                                 "QListWidget::item:selected { background: %2; color: %1; }"
                                 "QListWidget::item:hover { background: %3; }")
                      .arg(Assets::color("Color900-0").name(), Assets::color("Color100").name(),
                           Assets::color("Color50").name()));
    // A click and an activation both report the row, so mouse and keyboard choose alike.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit didSelectRow(row(item)); });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { emit didSelectRow(row(item)); });
}

// Rebuilds every row from numberOfRows and titleForRow; without those callbacks the list ends up
// empty or with blank titles. The current row is saved before clear() resets it and is restored
// only if it still exists.
void PickerView::reloadAllComponents()
{
    const int previous = currentRow();
    clear();
    const int rows = numberOfRows ? numberOfRows() : 0;
    for (int r = 0; r < rows; ++r) {
        auto* item = new QListWidgetItem(titleForRow ? titleForRow(r) : QString(), this);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    if (previous >= 0 && previous < rows)
        setCurrentRow(previous);
}

void PickerView::selectRow(int row, bool animated)
{
    // Out-of-range rows, including any row of an empty list, are ignored.
    if (row < 0 || row >= count())
        return;
    setCurrentRow(row);
    // Lists scroll at once; a wheel would turn to the row.
    scrollToItem(item(row), QAbstractItemView::PositionAtCenter);
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

CustomTextField::CustomTextField(QWidget* parent)
    : ViewFromXIB(parent)
{
    // The builder is registered under this name only once, by the first field created.
    if (!ViewFromXIB::hasInterface(QStringLiteral("CustomTextField")))
        ViewFromXIB::registerInterface(QStringLiteral("CustomTextField"), &CustomTextField::buildInterface);
    finishCreation();
    // finishSetup uses the outlets that buildInterface assigns, so it must run once they exist.
    finishSetup();
}

CustomTextField::~CustomTextField() = default;

// The field's interface file: title above, the bordered container with the
// plain and the password line, the error text below; it connects the five
// outlets.
QWidget* CustomTextField::buildInterface(ViewFromXIB* owner)
{
    // The owner must be the CustomTextField being created; the builder writes its outlets
    // directly.
    auto* field = static_cast<CustomTextField*>(owner);
    auto* content = new QWidget;
    content->resize(kDesignedWidth, kHeightWithoutError);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    field->m_titleLabel = new QLabel(content);
    field->m_titleLabel->setFont(Assets::font("Inter-Medium", kTitleFontSize));
    QPalette titlePalette = field->m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, textColor());
    field->m_titleLabel->setPalette(titlePalette);
    // Hidden until a title is set; applyHeight shows it.
    field->m_titleLabel->hide();
    column->addWidget(field->m_titleLabel);
    column->addSpacing(0);

    field->m_vw = new QWidget(content);
    field->m_vw->setFixedHeight(kInputHeight);
    ViewStyle::of(field->m_vw)->setCornerRadius(kContainerRadius);
    ViewStyle::of(field->m_vw)->setBackgroundColor(containerFill());
    column->addWidget(field->m_vw);

    auto* line = new QHBoxLayout(field->m_vw);
    line->setContentsMargins(kFieldInset, 0, kFieldInset, 0);
    line->setSpacing(0);
    // Both lines share one row; presentPasswordField keeps exactly one of them visible.
    field->m_tf = new QLineEdit(field->m_vw);
    field->m_tfPassword = new PasswordTextField(field->m_vw);
    for (QLineEdit* textField : {field->m_tf, static_cast<QLineEdit*>(field->m_tfPassword)}) {
        textField->setFrame(false);
        textField->setAttribute(Qt::WA_MacShowFocusRect, false);
        textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        textField->setFixedHeight(kInputHeight);
        textField->setFont(Assets::font("Inter-Regular", kTextFontSize));
        line->addWidget(textField);
    }

    column->addSpacing(kErrorGap);
    field->m_lblError = new QLabel(content);
    field->m_lblError->setWordWrap(true);
    field->m_lblError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->m_lblError->setContentsMargins(kFieldInset, 0, kFieldInset, 0);
    field->m_lblError->setFont(Assets::font("Inter-Regular", kErrorFontSize));
    // The label's size hint is ignored, so it takes whatever height the field's fixed height
    // leaves rather than growing the field.
    field->m_lblError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QPalette errorPalette = field->m_lblError->palette();
    errorPalette.setColor(QPalette::WindowText, kErrorRed);
    field->m_lblError->setPalette(errorPalette);
    // Stretch 1 gives the error label all the remaining height below the container.
    column->addWidget(field->m_lblError, 1);
    return content;
}

void CustomTextField::finishSetup()
{
    for (QLineEdit* field : {m_tf, static_cast<QLineEdit*>(m_tfPassword)}) {
        // The filter drives the begin and end of editing from focus events.
        field->installEventFilter(this);
        // The interface file makes this field the delegate of both lines, so
        // the kind flags filter from the start.
        new InputFilterHook(field, [this](QLineEdit*, const InputChange& change) {
            // Each proposed change goes through the same filter as
            // textFieldShouldChangeCharacters, and the hook either applies it or uses the field
            // text from the outcome.
            const InputFilterOutcome outcome = runInputFilter(change);
            if (outcome.textDidChange && textDidChanged)
                textDidChanged(*outcome.textDidChange);
            return InputFilterHook::Decision{outcome.apply, outcome.fieldText};
        });
        // Return moves on to the next field or ends editing.
        connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    }
    m_tfPassword->setPreferredFont(Assets::font("Inter-Regular", kTextFontSize));

    // Until isPassword is assigned the plain line is the one shown.
    m_tfPassword->hide();
    // Sets the default colours on both lines before any error exists.
    applyColors(textColor(), textColor(), placeholderColor());

    // One popup per field, reused for the picker and the date picker.
    m_inputPopup = new InputViewPopup(this);
    m_inputPopup->hide();

    // A fixed vertical policy, so the height comes only from applyHeight.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyHeight();
}

// Example: a title font 16 high gives 22; no title gives 0.
int CustomTextField::titleHeight() const
{
    if (m_titleText.isEmpty())
        return 0;
    return QFontMetrics(m_titleLabel->font()).height() + kTitleGap;
}

// Keeps the title label and the field's height in step; it runs whenever the title or
// m_heightConstraint changes.
void CustomTextField::applyHeight()
{
    m_titleLabel->setVisible(!m_titleText.isEmpty());
    if (!m_titleText.isEmpty())
        m_titleLabel->setFixedHeight(titleHeight());
    // Example: title height 22 and no error give 72.
    setFixedHeight(titleHeight() + m_heightConstraint);
    updateGeometry();
}

QSize CustomTextField::sizeHint() const
{
    return QSize(kDesignedWidth, titleHeight() + m_heightConstraint);
}

QSize CustomTextField::minimumSizeHint() const
{
    // 120 is the narrowest width offered to layouts.
    return QSize(120, titleHeight() + m_heightConstraint);
}

void CustomTextField::resizeEvent(QResizeEvent* event)
{
    ViewFromXIB::resizeEvent(event);
    // The error's line count depends on the width the field finally gets.
    if (event->oldSize().width() != event->size().width() && m_errorMessage && !m_errorMessage->isEmpty()) {
        m_lblError->resize(event->size().width(), m_lblError->height());
        const int lines = requiredNumberOfLines(m_lblError);
        if (lines != m_errorLines) {
            m_errorLines = lines;
            setHeight(errorHeight(lines));
        }
    }
}

// --- height and error --------------------------------------------------------

int CustomTextField::errorHeight(int lines)
{
    // Example: 1 line gives 63, 2 lines give 73, and no error gives 50.
    return lines <= 0 ? kHeightWithoutError : kErrorLineHeight * lines + kErrorBaseHeight;
}

void CustomTextField::setHeight(int height)
{
    // An unchanged height returns early, so no layout pass is queued.
    if (m_heightConstraint == height)
        return;
    m_heightConstraint = height;
    applyHeight();
}

void CustomTextField::setErrorMessage(const std::optional<QString>& message)
{
    // nullopt and an empty string both clear the error.
    m_errorMessage = message;
    refreshError();
}

void CustomTextField::refreshError()
{
    const QString message = m_errorMessage.value_or(QString());
    m_lblError->setText(message);
    if (message.isEmpty()) {
        m_errorLines = 0;
        setHeight(kHeightWithoutError);
        setBorderColor(m_vw, std::nullopt);
        setBorderWidth(m_vw, 0);
        applyColors(textColor(), textColor(), placeholderColor());
        return;
    }
    // The content view shakes only if the interface has built one.
    if (QWidget* content = customView())
        shake(content, kShakeDuration, kShakeDistance);
    // The error label spans the field; measure at the field's width even
    // before the first layout pass has placed it.
    m_lblError->resize(width(), m_lblError->height());
    m_errorLines = requiredNumberOfLines(m_lblError);
    setHeight(errorHeight(m_errorLines));
    // While an error is shown: a red 1-point border, and red text, selection tint and placeholder.
    setBorderColor(m_vw, kErrorRed);
    setBorderWidth(m_vw, 1);
    applyColors(kErrorRed, kErrorRed, kErrorRed);
}

void CustomTextField::applyColors(const QColor& text, const QColor& tint, const QColor& placeholder)
{
    for (QLineEdit* field : {m_tf, static_cast<QLineEdit*>(m_tfPassword)}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, text);
        // The selection uses the tint at alpha 70 of 255, so the text stays readable over it.
        QColor selection = tint;
        selection.setAlpha(70);
        palette.setColor(QPalette::Highlight, selection);
        palette.setColor(QPalette::HighlightedText, text);
        field->setPalette(palette);
        // Both lines get the same colours, so switching between them keeps the look.
        TextField::setPlaceHolderColor(field, placeholder);
    }
}

// --- presentation --------------------------------------------------------------

void CustomTextField::setIsPassword(bool on)
{
    m_isPassword = on;
    // Switching mode clears any error first.
    setErrorMessage(std::nullopt);
    presentPasswordField(on);
}

void CustomTextField::presentPasswordField(bool on)
{
    const QFont font = Assets::font("Inter-Regular", kTextFontSize);
    // Switching back and forth always leaves exactly the chosen line shown.
    m_tf->setVisible(!on);
    m_tfPassword->setVisible(on);
    if (on) {
        // The password line starts masked, and the button shows its closed-eye image until tapped.
        TextField::setSecureTextEntry(m_tfPassword, true);
        m_tfPassword->setFont(font);
        m_tfPassword->setPreferredFont(font);
        addShowPasswordButton(m_tfPassword);
    } else {
        m_tf->setFont(font);
    }
    applyColors(textColor(), textColor(), placeholderColor());
}

void CustomTextField::addShowPasswordButton(QLineEdit* textField)
{
    // A square as tall as the line, which buildInterface fixes at 40.
    const int side = textField->height();
    auto* container = new QWidget;
    container->resize(side, side);
    auto* button = new SelectableImageButton(container);
    button->setGeometry(0, 0, side, side);
    button->setNormalImage(eyeImage("EyeClosed"));
    button->setSelectedTemplateImage(eyeImage("EyeOpened"));
    button->setTintColor(textColor());
    // The button is passed in so the handler can flip its own selected state.
    connect(button, &QAbstractButton::clicked, this, [this, button] { didTapOnButtonShowPassword(button); });
    TextField::setRightView(textField, container);
    TextField::setRightViewMode(textField, TextFieldViewMode::Always);
}

void CustomTextField::didTapOnButtonShowPassword(SelectableImageButton* button)
{
    // Selection and masking flip together, starting from closed eye and masked, so the open eye
    // goes with visible text.
    button->setSelected(!button->isSelected());
    m_tfPassword->setSecureTextEntry(!m_tfPassword->isSecureTextEntry());
}

// --- inspectable properties ------------------------------------------------------

void CustomTextField::setLeftPadding(int width)
{
    // Stored and applied to both lines, so switching to the password line keeps the inset.
    m_leftPadding = width;
    TextField::setLeftPadding(m_tf, width);
    TextField::setLeftPadding(m_tfPassword, width);
}

void CustomTextField::setRightPadding(int width)
{
    m_rightPadding = width;
    TextField::setRightPadding(m_tf, width);
    TextField::setRightPadding(m_tfPassword, width);
}

namespace {
// passTouches lets clicks on the image fall through to the line edit; the right image uses it, the
// left one does not.
QWidget* squareImageView(const QPixmap& image, int side, bool passTouches)
{
    auto* container = new QWidget;
    container->resize(side, side);
    auto* imageView = new QLabel(container);
    imageView->setGeometry(0, 0, side, side);
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setPixmap(image);
    if (passTouches) {
        container->setAttribute(Qt::WA_TransparentForMouseEvents);
        imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return container;
}
} // namespace

void CustomTextField::setLeftImage(const QPixmap& image)
{
    m_leftImage = image;
    for (QLineEdit* field : {m_tf, static_cast<QLineEdit*>(m_tfPassword)}) {
        // Each line gets its own container, with the line's height as its side.
        TextField::setLeftView(field, squareImageView(image, field->height(), false));
        TextField::setLeftViewMode(field, TextFieldViewMode::Always);
    }
}

void CustomTextField::setRightImage(const QPixmap& image)
{
    m_rightImage = image;
    for (QLineEdit* field : {m_tf, static_cast<QLineEdit*>(m_tfPassword)}) {
        TextField::setRightView(field, squareImageView(image, field->height(), true));
        TextField::setRightViewMode(field, TextFieldViewMode::Always);
    }
}

void CustomTextField::setTitleText(const QString& text)
{
    m_titleText = text;
    m_titleLabel->setText(text);
    // applyHeight then shows or hides the title and resizes the field.
    applyHeight();
}

void CustomTextField::setPlaceholder(const QString& text)
{
    m_placeholder = text;
    // Setting a placeholder also clears any error.
    setErrorMessage(std::nullopt);
    m_tf->setPlaceholderText(text);
    m_tfPassword->setPlaceholderText(text);
    // Next is chosen only if a field with the following tag exists at this moment; fields added
    // later do not change it.
    if (nextField()) {
        TextField::setReturnKeyType(m_tf, ReturnKeyType::Next);
        TextField::setReturnKeyType(m_tfPassword, ReturnKeyType::Next);
    }
}

void CustomTextField::setIsFullName(bool on)
{
    // Turning it off resets the content type and keyboard but keeps the Words capitalization.
    m_filterFields.isFullName = on;
    if (on) {
        TextField::setContentType(m_tf, TextContentType::Name);
        TextField::setAutocapitalization(m_tf, TextAutocapitalization::Words);
    } else {
        TextField::setContentType(m_tf, TextContentType::None);
        TextField::setKeyboardType(m_tf, KeyboardType::Default);
    }
}

void CustomTextField::setIsFirstName(bool on)
{
    // Turning it off only clears the filter flag; the input hints stay.
    m_filterFields.isFirstName = on;
    if (on) {
        TextField::setContentType(m_tf, TextContentType::GivenName);
        TextField::setAutocapitalization(m_tf, TextAutocapitalization::Words);
    }
}

void CustomTextField::setIsLastName(bool on)
{
    m_filterFields.isLastName = on;
    if (on) {
        TextField::setContentType(m_tf, TextContentType::FamilyName);
        TextField::setAutocapitalization(m_tf, TextAutocapitalization::Words);
    }
}

void CustomTextField::setIsEmailID(bool on)
{
    // m_isEmailID lives outside m_filterFields, so runInputFilter never sees it; only the hints
    // change, and only when it is turned on.
    m_isEmailID = on;
    if (on) {
        TextField::setContentType(m_tf, TextContentType::EmailAddress);
        TextField::setKeyboardType(m_tf, KeyboardType::EmailAddress);
    }
}

void CustomTextField::setIsPhoneNo(bool on)
{
    // The phone and number kinds set a number pad when on and the default keyboard when off.
    m_filterFields.isPhoneNo = on;
    TextField::setContentType(m_tf, on ? TextContentType::TelephoneNumber : TextContentType::None);
    TextField::setKeyboardType(m_tf, on ? KeyboardType::NumberPad : KeyboardType::Default);
}

void CustomTextField::setIsOtp(bool on)
{
    // Like the email flag, m_isOtp lives outside m_filterFields.
    m_isOtp = on;
    TextField::setContentType(m_tf, on ? TextContentType::OneTimeCode : TextContentType::None);
    TextField::setKeyboardType(m_tf, on ? KeyboardType::NumberPad : KeyboardType::Default);
}

void CustomTextField::setIsWords(bool on)
{
    m_filterFields.isWords = on;
    TextField::setContentType(m_tf, TextContentType::None);
    TextField::setKeyboardType(m_tf, KeyboardType::Default);
}

void CustomTextField::setIsUppercase(bool on)
{
    m_filterFields.isUppercase = on;
    const auto capitalization = on ? TextAutocapitalization::AllCharacters : TextAutocapitalization::None;
    TextField::setAutocapitalization(m_tf, capitalization);
    TextField::setAutocapitalization(m_tfPassword, capitalization);
}

void CustomTextField::setIsLowercase(bool on)
{
    m_filterFields.isLowercase = on;
    // Clears autocapitalization whether the flag is on or off.
    TextField::setAutocapitalization(m_tf, TextAutocapitalization::None);
    TextField::setAutocapitalization(m_tfPassword, TextAutocapitalization::None);
}

void CustomTextField::setIsNumbers(bool on)
{
    m_filterFields.isNumbers = on;
    TextField::setContentType(m_tf, TextContentType::None);
    TextField::setKeyboardType(m_tf, on ? KeyboardType::NumberPad : KeyboardType::Default);
}

void CustomTextField::setIsNumbersDot(bool on)
{
    m_filterFields.isNumbersDot = on;
    TextField::setContentType(m_tf, TextContentType::None);
    TextField::setKeyboardType(m_tf, on ? KeyboardType::DecimalPad : KeyboardType::Default);
}

void CustomTextField::setIsCardNumber(bool on)
{
    m_filterFields.isCardNumber = on;
    // The number pad stays even when the flag is turned off.
    TextField::setKeyboardType(m_tf, KeyboardType::NumberPad);
}

void CustomTextField::setIsExpireDate(bool on)
{
    m_filterFields.isExpireDate = on;
    TextField::setKeyboardType(m_tf, KeyboardType::NumberPad);
}

void CustomTextField::setIsCvvNo(bool on)
{
    m_filterFields.isCvvNo = on;
    TextField::setKeyboardType(m_tf, KeyboardType::NumberPad);
    // Switching the flag off shows the code again.
    TextField::setSecureTextEntry(m_tf, on);
}

void CustomTextField::setIsNext(bool on)
{
    m_isNext = on;
    const ReturnKeyType key = on ? ReturnKeyType::Next : ReturnKeyType::Done;
    // Next or Done decides what textFieldShouldReturn does.
    TextField::setReturnKeyType(m_tf, key);
    TextField::setReturnKeyType(m_tfPassword, key);
}

void CustomTextField::setMaxLength(int limit)
{
    m_maxLength = limit;
    TextField::setMaxLength(m_tf, limit);
    TextField::setMaxLength(m_tfPassword, limit);
}

void CustomTextField::setFieldText(const std::optional<QString>& text)
{
    // Writes only to the line matching m_isPassword; nullopt clears it.
    QLineEdit* field = m_isPassword ? static_cast<QLineEdit*>(m_tfPassword) : m_tf;
    field->setText(text.value_or(QString()));
}

// --- picker ------------------------------------------------------------------------

void CustomTextField::configurePicker(const QList<PickerElement>& elements)
{
    // Each call builds a fresh picker fed through callbacks from this field's element list, then
    // retires the old picker.
    m_isPicker = true;
    m_pickerElements = elements;
    auto* picker = new PickerView;
    picker->numberOfRows = [this] { return pickerNumberOfRows(); };
    picker->titleForRow = [this](int row) { return pickerTitleForRow(row); };
    connect(picker, &PickerView::didSelectRow, this, [this](int row) {
        pickerDidSelectRow(row);
        hideInputView();
    });
    picker->reloadAllComponents();
    if (m_picker) {
        // The old picker is detached from the popup before deleteLater, so the popup never shows a
        // widget that is about to be deleted.
        if (m_inputPopup->view() == m_picker)
            m_inputPopup->setView(nullptr);
        m_picker->deleteLater();
    }
    m_picker = picker;
    // Owned by the field and hidden until showInputView moves it into the popup.
    picker->setParent(this);
    picker->hide();
    // Choosing comes from the picker only, as with a picker keyboard.
    m_tf->setReadOnly(true);
    m_tf->setCursor(Qt::PointingHandCursor);
}

void CustomTextField::onClickPicker()
{
    becomeFirstResponder();
}

int CustomTextField::pickerNumberOfRows()
{
    // An empty list also tells updateTextBlock the text is empty, on every reload.
    if (m_pickerElements.isEmpty() && updateTextBlock)
        updateTextBlock(QString());
    return int(m_pickerElements.size());
}

QString CustomTextField::pickerTitleForRow(int row) const
{
    // Out-of-range rows give an empty title.
    return row >= 0 && row < m_pickerElements.size() ? m_pickerElements.at(row).value : QString();
}

void CustomTextField::pickerDidSelectRow(int row)
{
    if (row < 0 || row >= m_pickerElements.size())
        return;
    const PickerElement element = m_pickerElements.at(row);
    setSelectedElement(element);
    setErrorMessage(std::nullopt);
    if (updateTextBlock)
        updateTextBlock(element.value);
}

void CustomTextField::setSelectedElement(const std::optional<PickerElement>& element)
{
    m_selectedElement = element;
    m_tf->setText(element ? element->value : QString());
    // A dependent field is reset and given the chosen element's childs as its list, or an empty
    // list when nothing is chosen. Its own setSelectedElement(nullopt) carries the reset further
    // down the chain.
    if (CustomTextField* child = m_childTF) {
        child->setSelectedElement(std::nullopt);
        child->tf()->setText(QString());
        child->configurePicker(element ? element->childs : QList<PickerElement>());
        child->picker()->reloadAllComponents();
    }
    setErrorMessage(std::nullopt);
}

// --- dates ---------------------------------------------------------------------------

void CustomTextField::setDatePicker(QDateTimeEdit* datePicker)
{
    if (m_datePicker == datePicker)
        return;
    // A replaced date picker is detached from the popup and deleted later.
    if (m_datePicker) {
        if (m_inputPopup->view() == m_datePicker)
            m_inputPopup->setView(nullptr);
        m_datePicker->deleteLater();
    }
    m_datePicker = datePicker;
    if (datePicker) {
        // The field takes ownership, and the line becomes read-only so dates come only from the
        // picker.
        datePicker->setParent(this);
        datePicker->hide();
        m_tf->setReadOnly(true);
        m_tf->setCursor(Qt::PointingHandCursor);
    }
}

void CustomTextField::setSelectedDate(const std::optional<QDateTime>& date)
{
    m_selectedDate = date;
    if (!date) {
        // No date clears the visible line.
        setFieldText(QString());
        return;
    }
    // m_isTime chooses between the two patterns, and the date is converted to local time before
    // formatting.
    const DateFormatPattern pattern = m_isTime ? DateFormatPattern::p2 : DateFormatPattern::p37;
    setFieldText(DateUtil::toString(DateUtil::toLocalTime(*date), pattern));
}

void CustomTextField::datePickerChanged(QDateTimeEdit* picker)
{
    const QDateTime date = picker->dateTime();
    setSelectedDate(date);
    // The new date is reported through dateDidChanged.
    if (dateDidChanged)
        dateDidChanged(date);
    setErrorMessage(std::nullopt);
}

void CustomTextField::datePickerTimeChanged(QDateTimeEdit* picker)
{
    const QDateTime date = picker->dateTime();
    setSelectedDate(date);
    // Overwrites the text that setSelectedDate wrote with the time alone, in the system locale's
    // short format; dateDidChanged is not called here.
    setFieldText(QLocale::system().toString(date.toLocalTime().time(), QLocale::ShortFormat));
    setErrorMessage(std::nullopt);
}

// --- responder -------------------------------------------------------------------------

QLineEdit* CustomTextField::visibleTextField() const
{
    return m_isPassword ? static_cast<QLineEdit*>(m_tfPassword) : m_tf;
}

bool CustomTextField::becomeFirstResponder()
{
    QLineEdit* field = visibleTextField();
    // Already editing: only reopen the input view, since no focus event will arrive.
    if (field->hasFocus()) {
        showInputView();
        return true;
    }
    // The password line has its own becomeFirstResponder.
    if (field == m_tfPassword)
        return m_tfPassword->becomeFirstResponder();
    field->setFocus(Qt::OtherFocusReason);
    // False when the focus could not be taken, for instance when textFieldShouldBeginEditing
    // refused and the filter cleared it.
    return field->hasFocus();
}

bool CustomTextField::resignFirstResponder()
{
    // Hides the popup and drops the focus from both lines, and always reports true.
    hideInputView();
    m_tf->clearFocus();
    m_tfPassword->clearFocus();
    return true;
}

CustomTextField* CustomTextField::nextField() const
{
    QWidget* superview = parentWidget();
    // The largest tag has no successor, and this guard keeps tag + 1 from overflowing.
    if (!superview || m_tag == std::numeric_limits<int>::max())
        return nullptr;
    const int wanted = m_tag + 1;
    // findChildren searches all descendants of the parent, not only direct siblings, and the first
    // match in its order wins.
    for (CustomTextField* candidate : superview->findChildren<CustomTextField*>())
        if (candidate->tag() == wanted)
            return candidate;
    return nullptr;
}

bool CustomTextField::textFieldShouldBeginEditing(QLineEdit*)
{
    // The callback runs even when editing is then refused.
    if (shouldBeginEditingBlock)
        shouldBeginEditingBlock();
    // A picker field with no elements refuses to start editing.
    return !(m_isPicker && m_pickerElements.isEmpty());
}

void CustomTextField::textFieldDidBeginEditing(QLineEdit* textField)
{
    if (didBeginEditingBlock)
        didBeginEditingBlock();

    // Text made only of whitespace counts as blank.
    const bool textIsBlank = textField->text().trimmed().isEmpty();
    if (m_isPicker && m_picker) {
        // With nothing chosen or a blank line, the first element is chosen and shown. Otherwise
        // the row with the chosen element's id is selected, and no row if that id is no longer in
        // the list.
        if (!m_selectedElement || textIsBlank) {
            setSelectedElement(m_pickerElements.isEmpty() ? std::nullopt
                                                          : std::optional<PickerElement>(m_pickerElements.first()));
            setErrorMessage(std::nullopt);
            m_picker->selectRow(0, false);
        } else {
            for (int row = 0; row < m_pickerElements.size(); ++row) {
                if (m_pickerElements.at(row).id == m_selectedElement->id) {
                    m_picker->selectRow(row, false);
                    break;
                }
            }
        }
    }
    // A date field with no date or a blank line takes the picker's current date.
    if (m_datePicker && (!m_selectedDate || textIsBlank)) {
        setSelectedDate(m_datePicker->dateTime());
        setErrorMessage(std::nullopt);
    }
    // The picker opens once the line has settled into editing; opening it
    // from inside the focus change would take the focus straight away.
    if (inputView()) {
        // The line is held by a QPointer and its focus is checked again, so a line deleted or left
        // in the meantime opens nothing.
        MainQueue::async(this, [this, field = QPointer<QLineEdit>(textField)] {
            if (field && field->hasFocus())
                showInputView();
        });
    }
}

void CustomTextField::textFieldDidEndEditing(QLineEdit*)
{
    hideInputView();
    // Reports the selection, which may be nullopt, only for picker fields.
    if (m_isPicker && didEndSelectingPickerElement)
        didEndSelectingPickerElement(m_selectedElement);
}

InputFilterOutcome CustomTextField::runInputFilter(const InputChange& change)
{
    const InputFilterOutcome outcome = InputFilter::evaluate(m_filterFields, change);
    // updateTextBlock receives the proposed text even when the filter rejects the change.
    if (updateTextBlock)
        updateTextBlock(outcome.proposedText);
    // Any keystroke clears a shown error.
    setErrorMessage(std::nullopt);
    return outcome;
}

bool CustomTextField::textFieldShouldChangeCharacters(QLineEdit* textField, int start, int length,
                                                      const QString& replacement)
{
    const InputFilterOutcome outcome = runInputFilter(InputChange{textField->text(), start, length, replacement});
    if (outcome.fieldText)
        textField->setText(*outcome.fieldText);
    if (outcome.textDidChange && textDidChanged)
        textDidChanged(*outcome.textDidChange);
    return outcome.apply;
}

bool CustomTextField::textFieldShouldReturn(QLineEdit* textField)
{
    // Focus moves to the next field first, so a Done key then resigns only if this line still has
    // the focus.
    if (CustomTextField* next = nextField())
        next->becomeFirstResponder();
    if (TextField::returnKeyType(textField) == ReturnKeyType::Done) {
        if (textField->hasFocus())
            resignFirstResponder();
    }
    return true;
}

// --- input view and focus -------------------------------------------------------------------

QWidget* CustomTextField::inputView() const
{
    // A configured picker takes precedence over a date picker.
    if (m_isPicker && m_picker)
        return m_picker;
    return m_datePicker;
}

void CustomTextField::showInputView()
{
    QWidget* view = inputView();
    // A hidden field opens nothing.
    if (!view || !isVisible())
        return;
    m_inputPopup->setView(view);
    int height = view->sizeHint().height();
    if (view == m_picker) {
        // Example: 8 rows show 5 rows plus 2 border points and a scroll bar; 3 rows show 3 with no
        // scroll bar; an empty list still gets one row of height.
        height = PickerView::kRowHeight * qBound(1, m_picker->count(), kPickerVisibleRows) + 2 * kPopupBorder;
        m_picker->setVerticalScrollBarPolicy(m_picker->count() > kPickerVisibleRows ? Qt::ScrollBarAsNeeded
                                                                                    : Qt::ScrollBarAlwaysOff);
    }
    // Placed 4 points below the container in screen coordinates, as wide as the container.
    const QPoint below = m_vw->mapToGlobal(QPoint(0, m_vw->height() + 4));
    m_inputPopup->setGeometry(QRect(below, QSize(m_vw->width(), height)));
    m_inputPopup->show();
    // Focus goes to the view; the FocusOut case of eventFilter keeps this from ending editing.
    view->setFocus();
}

void CustomTextField::hideInputView()
{
    if (m_inputPopup->isVisible())
        m_inputPopup->hide();
}

bool CustomTextField::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && (field == m_tf || field == m_tfPassword)) {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus changes from popups or window activation do not start editing.
            if (!isEditingFocusReason(reason))
                break;
            if (!textFieldShouldBeginEditing(field)) {
                // When refused, the line gives up the focus again and the event is consumed.
                field->clearFocus();
                return true;
            }
            // The base filter runs before textFieldDidBeginEditing, so the line's focus has
            // settled first.
            const bool handled = ViewFromXIB::eventFilter(watched, event);
            textFieldDidBeginEditing(field);
            return handled;
        }
        case QEvent::FocusOut: {
            // Moving into the picker under the field is still editing.
            QWidget* next = QApplication::focusWidget();
            // focusWidget already names the widget receiving the focus, so a move into the popup
            // keeps editing going.
            const bool intoInputView = next && (next == m_inputPopup || m_inputPopup->isAncestorOf(next));
            if (isEditingFocusReason(static_cast<QFocusEvent*>(event)->reason()) && !intoInputView)
                textFieldDidEndEditing(field);
            break;
        }
        case QEvent::MouseButtonPress:
            // A click on a line that already has the focus brings no FocusIn, so the popup is
            // reopened here.
            if (field->hasFocus() && inputView())
                showInputView();
            break;
        default:
            break;
        }
    }
    return ViewFromXIB::eventFilter(watched, event);
}
