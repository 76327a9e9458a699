#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <optional>

// Decides whether a password is good enough to earn the checkmark.
class PasswordTextFieldDelegate {
public:
    virtual ~PasswordTextFieldDelegate() = default;
    virtual bool isValidPassword(const QString& text) = 0;
};

// The text field a toggle view acts on: its text and its secure entry.
class PasswordToggleVisibilityDelegate {
public:
    virtual ~PasswordToggleVisibilityDelegate() = default;
    virtual QString toggleFieldText() const = 0;
    virtual void setToggleFieldText(const QString& text) = 0;
    virtual bool isSecureTextEntry() const = 0;
    virtual void setSecureTextEntry(bool secure) = 0;
};

// A button showing one picture while not selected and another, drawn in the
// tint colour, while selected. Pressing it does not dim the picture.
class SelectableImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectableImageButton(QWidget* parent = nullptr);

    void setNormalImage(const QPixmap& image);
    void setSelectedTemplateImage(const QPixmap& image);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_selectedTemplate;
    bool m_selected = false;
    QColor m_tint = Qt::black;
};

// The right view of a password field: an eye button that shows or hides the
// text, and a checkmark shown while the password is valid.
class PasswordToggleVisibilityView : public QWidget {
    Q_OBJECT
public:
    explicit PasswordToggleVisibilityView(const QRect& frame, QWidget* parent = nullptr);

    QPixmap eyeOpenedImage() const { return m_eyeOpenedImage; }
    QPixmap eyeClosedImage() const { return m_eyeClosedImage; }
    QPixmap checkmarkImage() const { return m_checkmarkImage; }
    void setEyeOpenedImage(const QPixmap& image);
    void setEyeClosedImage(const QPixmap& image);
    void setCheckmarkImage(const QPixmap& image) { m_checkmarkImage = image; }

    SelectableImageButton* eyeButton() const { return m_eyeButton; }
    QLabel* checkmarkImageView() const { return m_checkmarkImageView; }

    // Weak: the owning field.
    void setDelegate(PasswordToggleVisibilityDelegate* delegate);
    PasswordToggleVisibilityDelegate* delegate() const;

    bool isCheckmarkVisible() const { return !m_checkmarkImageView->isHidden(); }
    // Writes the checkmark's hidden flag only when it changes.
    void setCheckmarkVisible(bool visible);

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);

    void eyeButtonPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void placeViews();
    QPixmap tintedCheckmark() const;

    QPixmap m_eyeOpenedImage;
    QPixmap m_eyeClosedImage;
    QPixmap m_checkmarkImage;
    QPixmap m_checkmarkViewImage;
    SelectableImageButton* m_eyeButton = nullptr;
    QLabel* m_checkmarkImageView = nullptr;
    PasswordToggleVisibilityDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateLife;
    bool m_delegateIsObject = false;
    QColor m_tintColor;
};

// A text field for passwords with the eye toggle and the validity checkmark
// as its right view (shown while editing).
class PasswordTextField : public QLineEdit, public PasswordToggleVisibilityDelegate {
    Q_OBJECT
public:
    explicit PasswordTextField(QWidget* parent = nullptr);

    // Weak. A delegate that is a QObject is forgotten when it is destroyed.
    void setPasswordDelegate(PasswordTextFieldDelegate* delegate);
    PasswordTextFieldDelegate* passwordDelegate() const;

    // The font the field keeps while it switches secure entry.
    void setPreferredFont(const std::optional<QFont>& font);
    std::optional<QFont> preferredFont() const { return m_preferredFont; }

    PasswordToggleVisibilityView* passwordToggleVisibilityView() const { return m_toggleView; }

    bool isSecureTextEntry() const override;
    void setSecureTextEntry(bool secure) override;

    // Takes the focus; a secure field keeps its text with the insertion
    // point after the last character.
    bool becomeFirstResponder();

    // Editing changed: the checkmark follows the delegate's verdict.
    void passwordTextChanged();

    QString toggleFieldText() const override { return text(); }
    void setToggleFieldText(const QString& text) override { setText(text); }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void setup();
    void keepTextAfterFocus();

    PasswordTextFieldDelegate* m_passwordDelegate = nullptr;
    QPointer<QObject> m_passwordDelegateLife;
    bool m_passwordDelegateIsObject = false;
    std::optional<QFont> m_preferredFont;
    PasswordToggleVisibilityView* m_toggleView = nullptr;
    bool m_becomingFirstResponder = false;
};

namespace PasswordCheckmark {
// Whether the checkmark shows for a text: only a non-empty text the
// validator accepts; never without a validator.
bool shown(const QString& text, PasswordTextFieldDelegate* validator);
} // namespace PasswordCheckmark
