/*
 * Builds a password field whose right side holds a show-password toggle and a validity checkmark.
 * SelectableImageButton paints a normal image, or, when selected, a template image in one tint.
 * PasswordToggleVisibilityView puts that button on its right half and the checkmark on its left.
 * Each click flips the button and has the delegate field redraw its text and switch secure entry.
 * The field shows the toggle only while editing and re-checks the checkmark on each user edit.
 */
#include "components/fields/PasswordTextField.h"

#include <QFocusEvent>
#include <QPainter>
#include <QResizeEvent>

#include "components/fields/TextFieldProperties.h"
#include "platform/base/Assets.h"

namespace {

// At the 66-pixel width each half is 33 pixels and loses the 10-pixel inset at its outer edge, so
// each image gets 23 pixels by the view's height.
constexpr int kToggleViewWidth = 66;
constexpr int kToggleInset = 10;
constexpr QSize kIconSize(20, 20);

// SourceIn keeps the fill only where the image has alpha, so the result is the image's shape in
// one colour; a null image or an invalid colour returns the image as it is.
QPixmap tinted(const QPixmap& image, const QColor& color)
{
    if (image.isNull() || !color.isValid())
        return image;
    QPixmap result(image.size());
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

// Draws `image` centred in `rect` at its own size (scaled down to fit).
void drawCentred(QPainter& painter, const QRect& rect, const QPixmap& image)
{
    if (image.isNull())
        return;
    QSizeF size = image.deviceIndependentSize();
    // Images are only shrunk, never enlarged: a 40 x 40 image in a 23 x 40 rect becomes 23 x 23,
    // placed 8.5 pixels down.
    if (size.width() > rect.width() || size.height() > rect.height())
        size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2.0,
                        rect.y() + (rect.height() - size.height()) / 2.0, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rect is in device pixels and the target in logical ones, so a high-density pixmap
    // is drawn at its logical size.
    painter.drawPixmap(target, image, QRectF(QPointF(0, 0), image.size()));
}

} // namespace

// ---------------------------------------------------------------------------

SelectableImageButton::SelectableImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Taking no focus, the button leaves keyboard focus with the field when clicked.
    setFocusPolicy(Qt::NoFocus);
}

void SelectableImageButton::setNormalImage(const QPixmap& image)
{
    m_normal = image;
    update();
}

void SelectableImageButton::setSelectedTemplateImage(const QPixmap& image)
{
    m_selectedTemplate = image;
    update();
}

void SelectableImageButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void SelectableImageButton::setTintColor(const QColor& color)
{
    m_tint = color;
    update();
}

void SelectableImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the selected template is tinted, so the normal image keeps its own colours.
    drawCentred(painter, rect(), m_selected ? tinted(m_selectedTemplate, m_tint) : m_normal);
}

// ---------------------------------------------------------------------------

PasswordToggleVisibilityView::PasswordToggleVisibilityView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_eyeOpenedImage(Assets::image("EyeOpened", kIconSize))
    , m_eyeClosedImage(Assets::image("EyeClosed", kIconSize))
    , m_checkmarkImage(Assets::image("Checkmark", kIconSize))
    , m_eyeButton(new SelectableImageButton(this))
    , m_checkmarkImageView(new QLabel(this))
{
    // The geometry is set first because setupViews places the children from the view's size.
    setGeometry(frame);
    setupViews();
}

void PasswordToggleVisibilityView::placeViews()
{
    const int w = width();
    const int h = height();
    m_eyeButton->setGeometry(w / 2, 0, w / 2 - kToggleInset, h);
    m_checkmarkImageView->setGeometry(kToggleInset, 0, w / 2 - kToggleInset, h);
}

void PasswordToggleVisibilityView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both grow with the view.
    placeViews();
}

void PasswordToggleVisibilityView::setupViews()
{
    placeViews();
    m_eyeButton->setNormalImage(m_eyeClosedImage);
    m_eyeButton->setSelectedTemplateImage(m_eyeOpenedImage);
    m_eyeButton->setTintColor(m_tintColor);
    // The button is not checkable; eyeButtonPressed flips its selected state.
    connect(m_eyeButton, &QAbstractButton::clicked, this, &PasswordToggleVisibilityView::eyeButtonPressed);

    // The checkmark's artwork is the app's own; its tint follows the view's.
    m_checkmarkViewImage = m_checkmarkImage;
    m_checkmarkImageView->setAlignment(Qt::AlignCenter);
    m_checkmarkImageView->setPixmap(tintedCheckmark());
    m_checkmarkImageView->setAttribute(Qt::WA_TranslucentBackground);
    m_checkmarkImageView->hide();
}

QPixmap PasswordToggleVisibilityView::tintedCheckmark() const
{
    return tinted(m_checkmarkViewImage, m_tintColor);
}

void PasswordToggleVisibilityView::setEyeOpenedImage(const QPixmap& image)
{
    m_eyeOpenedImage = image;
    // The opened eye is the selected, tinted image and the closed eye the normal one, so a closed
    // eye shows while the button is unselected.
    m_eyeButton->setSelectedTemplateImage(image);
}

void PasswordToggleVisibilityView::setEyeClosedImage(const QPixmap& image)
{
    m_eyeClosedImage = image;
    m_eyeButton->setNormalImage(image);
}

void PasswordToggleVisibilityView::setDelegate(PasswordToggleVisibilityDelegate* delegate)
{
    m_delegate = delegate;
    // A delegate that is also a QObject is tracked through m_delegateLife, so delegate() answers
    // null once that reference reads null. Any other delegate is returned as stored and must
    // outlive the view.
    m_delegateLife = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateLife != nullptr;
}

PasswordToggleVisibilityDelegate* PasswordToggleVisibilityView::delegate() const
{
    if (m_delegateIsObject && !m_delegateLife)
        return nullptr;
    return m_delegate;
}

void PasswordToggleVisibilityView::setCheckmarkVisible(bool visible)
{
    if (isCheckmarkVisible() != visible)
        m_checkmarkImageView->setHidden(!visible);
}

void PasswordToggleVisibilityView::setTintColor(const QColor& color)
{
    m_tintColor = color;
    m_eyeButton->setTintColor(color);
    // The label holds only a finished pixmap, so the checkmark is retinted here.
    m_checkmarkImageView->setPixmap(tintedCheckmark());
}

void PasswordToggleVisibilityView::eyeButtonPressed()
{
    // Selected means the password is shown: the selection flips first, then secure entry is set to
    // its opposite. With no delegate, only the icon changes.
    m_eyeButton->setSelected(!m_eyeButton->isSelected());
    PasswordToggleVisibilityDelegate* field = delegate();
    if (!field)
        return;
    // Re-setting the text makes the field redraw it in the new mode with the
    // same contents.
    const QString text = field->toggleFieldText();
    field->setToggleFieldText(QStringLiteral(" "));
    field->setToggleFieldText(text);
    field->setSecureTextEntry(!m_eyeButton->isSelected());
}

// ---------------------------------------------------------------------------

PasswordTextField::PasswordTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setup();
}

void PasswordTextField::setup()
{
    // The toggle belongs to this field for its whole life: the form field
    // puts its own show-password button or an image in the right view, and
    // typing or a focus change still reaches the toggle afterwards.
    m_toggleView = new PasswordToggleVisibilityView(QRect(0, 0, kToggleViewWidth, height()), this);
    TextField::keepSideViewWhenReplaced(m_toggleView);
    // The field is its own toggle delegate, so the eye button reads and resets this field's text.
    m_toggleView->setDelegate(this);
    m_toggleView->setCheckmarkVisible(false);
    m_toggleView->setTintColor(Qt::black);
    TextField::setKeyboardType(this, KeyboardType::ASCIICapable);
    TextField::setRightView(this, m_toggleView);
    setFont(m_preferredFont.value_or(QFont()));
    // textEdited keeps the checkmark in step with the user's edits; setText does not emit it.
    connect(this, &QLineEdit::textEdited, this, &PasswordTextField::passwordTextChanged);
    TextField::setRightViewMode(this, TextFieldViewMode::WhileEditing);
}

void PasswordTextField::setPasswordDelegate(PasswordTextFieldDelegate* delegate)
{
    m_passwordDelegate = delegate;
    m_passwordDelegateLife = dynamic_cast<QObject*>(delegate);
    m_passwordDelegateIsObject = m_passwordDelegateLife != nullptr;
}

PasswordTextFieldDelegate* PasswordTextField::passwordDelegate() const
{
    if (m_passwordDelegateIsObject && !m_passwordDelegateLife)
        return nullptr;
    return m_passwordDelegate;
}

void PasswordTextField::setPreferredFont(const std::optional<QFont>& font)
{
    m_preferredFont = font;
    // The font is reset first. Here the preferred font is applied only while entry is secure;
    // setSecureTextEntry(false) applies it when entry turns visible.
    setFont(QFont());
    if (isSecureTextEntry() && m_preferredFont)
        setFont(*m_preferredFont);
}

bool PasswordTextField::isSecureTextEntry() const
{
    return TextField::isSecureTextEntry(this);
}

void PasswordTextField::setSecureTextEntry(bool secure)
{
    TextField::setSecureTextEntry(this, secure);
    if (!secure) {
        setFont(QFont());
        if (m_preferredFont)
            setFont(*m_preferredFont);
    }
    // When the field already has focus, becomeFirstResponder runs again, so a field turning secure
    // has its text put back through keepTextAfterFocus.
    if (hasFocus())
        becomeFirstResponder();
}

bool PasswordTextField::becomeFirstResponder()
{
    // The flag stops focusInEvent from restoring the text, so keepTextAfterFocus runs once, below,
    // whether or not focus was gained just now.
    m_becomingFirstResponder = true;
    setFocus(Qt::OtherFocusReason);
    m_becomingFirstResponder = false;
    keepTextAfterFocus();
    return hasFocus();
}

void PasswordTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus coming back from a popup, or from window activation, leaves the text alone.
    if (!m_becomingFirstResponder && event->reason() != Qt::PopupFocusReason
        && event->reason() != Qt::ActiveWindowFocusReason)
        keepTextAfterFocus();
}

void PasswordTextField::keepTextAfterFocus()
{
    // Entering a secure field must not lose what it holds: the text is put
    // back as if typed, with the insertion point after it.
    if (!isSecureTextEntry() || text().isEmpty())
        return;
    const QString former = text();
    setText(QString());
    insert(former);
}

void PasswordTextField::passwordTextChanged()
{
    // The checkmark shows only for a non-empty text that the password delegate accepts; a QObject
    // delegate that has been destroyed counts as none.
    m_toggleView->setCheckmarkVisible(PasswordCheckmark::shown(text(), passwordDelegate()));
}

namespace PasswordCheckmark {

bool shown(const QString& text, PasswordTextFieldDelegate* validator)
{
    if (text.isEmpty() || !validator)
        return false;
    return validator->isValidPassword(text);
}

} // namespace PasswordCheckmark
