#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>
#include <optional>

// What every text field of the app carries on top of QLineEdit: side views
// (left and right, with a display mode), a placeholder colour, empty padding
// views, a character limit enforced while the user types, and the input
// traits (content type, keyboard, capitalisation, return key, secure entry)
// the form field sets from its kind flags.
//
// Lengths are counted in characters as the user sees them (grapheme
// clusters), so an emoji, a flag or a letter with its accents is one
// character and a limit never cuts one in half.

namespace TextCharacters {

// Number of user-perceived characters.
int count(const QString& text);

// The first n whole characters (all of them when there are fewer).
QString first(const QString& text, int n);

} // namespace TextCharacters

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

enum class TextContentType { None, Name, GivenName, FamilyName, EmailAddress, TelephoneNumber, OneTimeCode };
enum class KeyboardType { Default, ASCIICapable, EmailAddress, NumberPad, DecimalPad };
enum class TextAutocapitalization { None, Words, Sentences, AllCharacters };
enum class ReturnKeyType { Default, Next, Done };

namespace TextField {

// The limit reported for a field whose maxLength was never set. Such a field
// is not limited: only setting maxLength installs the check.
constexpr int defaultMaxLength = 150;

// Side views. The field takes ownership of the view and deletes the one it
// replaces; nullptr removes the side view. The view keeps its own size, sits
// at that edge centred vertically, and the text keeps clear of it while it
// is shown.
void setLeftView(QLineEdit* field, QWidget* view);
void setRightView(QLineEdit* field, QWidget* view);
// Marks a side view that the field's own class keeps for the field's whole
// life (the password field's eye toggle): replacing it only takes it off the
// side and hides it; it stays a child of the field instead of being deleted.
void keepSideViewWhenReplaced(QWidget* view);
QWidget* leftView(const QLineEdit* field);
QWidget* rightView(const QLineEdit* field);
void setLeftViewMode(QLineEdit* field, TextFieldViewMode mode);
void setRightViewMode(QLineEdit* field, TextFieldViewMode mode);
TextFieldViewMode leftViewMode(const QLineEdit* field);
TextFieldViewMode rightViewMode(const QLineEdit* field);
// Where the right view goes for the field's current bounds.
QRect rightViewRect(const QLineEdit* field);

// Placeholder colour. None restores the style's own placeholder colour.
void setPlaceHolderColor(QLineEdit* field, const std::optional<QColor>& color);
std::optional<QColor> placeHolderColor(const QLineEdit* field);

// Empty spacer views as wide as the value and as tall as the field is now.
void setLeftPadding(QLineEdit* field, int width);
void setRightPadding(QLineEdit* field, int width);
int LeftPadding(const QLineEdit* field);  // width of the left view, 0 without one
int RightPadding(const QLineEdit* field); // width of the right view, 0 without one

// Character limit, kept per field for the field's life (a new field never
// inherits one). Setting it also makes every edit by the user pass through
// fixWithTextField.
void setMaxLength(QLineEdit* field, int limit);
int maxLength(const QLineEdit* field);
bool hasMaxLength(const QLineEdit* field);
// Cuts the field's text to the receiver's limit, in whole characters.
void fixWithTextField(const QLineEdit* receiver, QLineEdit* field);

// Input traits. Qt has no on-screen keyboard of its own here; the traits are
// kept on the field and passed to the input method as hints.
void setContentType(QLineEdit* field, TextContentType type);
TextContentType contentType(const QLineEdit* field);
void setKeyboardType(QLineEdit* field, KeyboardType type);
KeyboardType keyboardType(const QLineEdit* field);
void setAutocapitalization(QLineEdit* field, TextAutocapitalization type);
TextAutocapitalization autocapitalization(const QLineEdit* field);
void setReturnKeyType(QLineEdit* field, ReturnKeyType type);
ReturnKeyType returnKeyType(const QLineEdit* field);
void setSecureTextEntry(QLineEdit* field, bool secure);
bool isSecureTextEntry(const QLineEdit* field);

} // namespace TextField
