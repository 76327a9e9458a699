/*
 * Adds mobile-style traits to plain QLineEdit fields without subclassing them. Side views are held
 * by a SideViews helper: a child object of the field, found again by its object name, that filters
 * the field's resize, focus and show events and places the views and the text margins on each one.
 * Character limits live in a static table keyed by the field's address, and a textEdited hook
 * trims each user edit through fixWithTextField. The other traits are dynamic properties on the
 * field, and every setter that touches content type, keyboard, capitalisation or secure entry
 * rebuilds the input-method hints from all of them at once. Lengths are grapheme clusters, found
 * with QTextBoundaryFinder.
 */
#include "components/fields/TextFieldProperties.h"

#include <QEvent>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVariant>

namespace TextCharacters {

namespace {
// Offsets (in UTF-16 units) where each user-perceived character ends.
QList<qsizetype> characterEnds(const QString& text)
{
    // Each toNextBoundary call returns the next grapheme boundary. The boundary at 0 where toStart
    // leaves the finder is never stored, and the loop ends on -1 when no boundary is left.
    // Example: "a" followed by a flag (two surrogate pairs, 4 UTF-16 units) and then "b" gives
    // ends {1, 5, 6}.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary())
        ends.append(position);
    return ends;
}
} // namespace

int count(const QString& text)
{
    // Empty text returns 0 without building a boundary finder.
    if (text.isEmpty())
        return 0;
    return int(characterEnds(text).size());
}

QString first(const QString& text, int n)
{
    // Any n of zero or below gives an empty string.
    if (n <= 0)
        return QString();
    const QList<qsizetype> ends = characterEnds(text);
    // When n reaches or passes the number of characters, the text comes back whole.
    if (n >= ends.size())
        return text;
    // ends[n-1] is the UTF-16 offset just past the nth character. With the "a", flag, "b" example
    // and n = 2, left(5) keeps "a" and the whole flag.
    return text.left(ends.at(n - 1));
}

} // namespace TextCharacters

namespace {

// sideViews looks the helper up by this object name. Because ensureSideViews reuses the helper it
// finds, a field has at most one.
const char* const sideViewsName = "velumoTextFieldSideViews";

// Keeps a text field's left and right views in place: mobile-style side views
// that sit at the field's edges, show by mode, and keep the text clear.
class SideViews : public QObject {
public:
    // Parented to the field, so the helper is deleted with it.
    explicit SideViews(QLineEdit* field)
        : QObject(field)
        , m_field(field)
    {
        setObjectName(sideViewsName);
        field->installEventFilter(this);
    }

    // QPointer members read as null once their view is deleted elsewhere, so place and rectFor
    // skip it instead of touching a dead widget.
    QPointer<QWidget> left;
    QPointer<QWidget> right;
    TextFieldViewMode leftMode = TextFieldViewMode::Never;
    TextFieldViewMode rightMode = TextFieldViewMode::Never;

    // The text margins become the widths of the side views shown now. They are written only when
    // they differ, which keeps the field's top and bottom margins. Example: a 12-wide left spacer
    // in Always mode and a 30-wide right view in WhileEditing mode, field unfocused, give margins
    // 12 and 0.
    void relayout()
    {
        QLineEdit* field = m_field;
        if (!field)
            return;
        const bool editing = field->hasFocus();
        const int leftWidth = place(left, leftMode, editing, true);
        const int rightWidth = place(right, rightMode, editing, false);
        const QMargins margins = field->textMargins();
        if (margins.left() != leftWidth || margins.right() != rightWidth)
            field->setTextMargins(leftWidth, margins.top(), rightWidth, margins.bottom());
    }

    // Keeps the view's own size, centres it vertically and puts it flush with the chosen edge.
    // Example: a 200x40 field and a 30x24 right view give x 170, y 8.
    QRect rectFor(const QWidget* view, bool atLeft) const
    {
        if (!view || !m_field)
            return QRect();
        const QSize size = view->size();
        const int y = (m_field->height() - size.height()) / 2;
        const int x = atLeft ? 0 : m_field->width() - size.width();
        return QRect(QPoint(x, y), size);
    }

protected:
    // Reacts only to events that change the field's size or its editing state. The base result is
    // passed on, so the field still receives every event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Show:
            relayout();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool shown(TextFieldViewMode mode, bool editing)
    {
        switch (mode) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return editing;
        case TextFieldViewMode::UnlessEditing:
            return !editing;
        case TextFieldViewMode::Always:
            return true;
        }
        return false;
    }

    // Geometry is set only for a view that will show. The returned width feeds the text margin, so
    // it is 0 for a hidden or absent view.
    int place(QWidget* view, TextFieldViewMode mode, bool editing, bool atLeft)
    {
        if (!view)
            return 0;
        const bool visible = shown(mode, editing);
        if (visible)
            view->setGeometry(rectFor(view, atLeft));
        view->setVisible(visible);
        return visible ? view->width() : 0;
    }

    // Reads as null once the field is gone; relayout and rectFor check for that.
    QPointer<QLineEdit> m_field;
};

SideViews* sideViews(const QLineEdit* field)
{
    // FindDirectChildrenOnly stops a nested line edit's helper from being found. dynamic_cast
    // gives null if some other object carries the name.
    return dynamic_cast<SideViews*>(field->findChild<QObject*>(sideViewsName, Qt::FindDirectChildrenOnly));
}

SideViews* ensureSideViews(QLineEdit* field)
{
    if (SideViews* views = sideViews(field))
        return views;
    // The helper is created lazily, on the first setter that needs it.
    return new SideViews(field);
}

const char* const keptSideViewProperty = "velumoKeptSideView";

// Setting the current view again does nothing, so the view is not deleted. A replaced view is
// hidden, then deleted through the event loop unless it was marked as kept. The new view is
// reparented to the field and gets an arrow cursor, so it does not show the field's text cursor.
void replaceView(QPointer<QWidget>& slot, QLineEdit* field, QWidget* view)
{
    if (slot == view)
        return;
    if (slot) {
        slot->hide();
        if (!slot->property(keptSideViewProperty).toBool())
            slot->deleteLater();
    }
    slot = view;
    if (view) {
        view->setParent(field);
        view->setCursor(Qt::ArrowCursor);
    }
}

// The character-limit table: one entry per field for the field's life.
QHash<const QObject*, int>& maxLengthTable()
{
    // Function-local static, created on first use. Entries are removed only by each field's
    // destroyed hook.
    static QHash<const QObject*, int> table;
    return table;
}

const char* const placeholderColorProperty = "velumoPlaceHolderColor";
const char* const maxLengthHookedProperty = "velumoMaxLengthHooked";
const char* const contentTypeProperty = "velumoContentType";
const char* const keyboardTypeProperty = "velumoKeyboardType";
const char* const autocapitalizationProperty = "velumoAutocapitalization";
const char* const returnKeyTypeProperty = "velumoReturnKeyType";

// The hints are rebuilt from nothing out of all four traits, so changing one trait never drops
// what another added. Example: an EmailAddress keyboard with None capitalisation gives
// ImhEmailCharactersOnly | ImhNoAutoUppercase. Words and Sentences add nothing.
void updateInputHints(QLineEdit* field)
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (TextField::keyboardType(field)) {
    case KeyboardType::Default:
        break;
    case KeyboardType::ASCIICapable:
        hints |= Qt::ImhLatinOnly;
        break;
    case KeyboardType::EmailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case KeyboardType::NumberPad:
        hints |= Qt::ImhDigitsOnly;
        break;
    case KeyboardType::DecimalPad:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    }
    switch (TextField::autocapitalization(field)) {
    case TextAutocapitalization::None:
        hints |= Qt::ImhNoAutoUppercase;
        break;
    case TextAutocapitalization::AllCharacters:
        hints |= Qt::ImhPreferUppercase;
        break;
    case TextAutocapitalization::Words:
    case TextAutocapitalization::Sentences:
        break;
    }
    switch (TextField::contentType(field)) {
    case TextContentType::EmailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case TextContentType::TelephoneNumber:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case TextContentType::OneTimeCode:
        hints |= Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
        break;
    default:
        break;
    }
    if (TextField::isSecureTextEntry(field))
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    field->setInputMethodHints(hints);
}

template <typename Enum>
Enum enumProperty(const QLineEdit* field, const char* name, Enum fallback)
{
    const QVariant value = field->property(name);
    // A property that was never set is an invalid QVariant and yields the fallback; otherwise the
    // stored int is cast back to the enum.
    return value.isValid() ? Enum(value.toInt()) : fallback;
}

// The view has no parent here; replaceView gives it one. It passes mouse events through to the
// field, a negative width becomes 0, and its height is the field's height at call time only.
QWidget* spacerView(const QLineEdit* field, int width)
{
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->resize(qMax(0, width), field->height());
    return view;
}

} // namespace

namespace TextField {

void setLeftView(QLineEdit* field, QWidget* view)
{
    SideViews* views = ensureSideViews(field);
    replaceView(views->left, field, view);
    // Relayout at once, so the new view is placed without waiting for the field's next event.
    views->relayout();
}

void setRightView(QLineEdit* field, QWidget* view)
{
    SideViews* views = ensureSideViews(field);
    replaceView(views->right, field, view);
    views->relayout();
}

void keepSideViewWhenReplaced(QWidget* view)
{
    if (view)
        view->setProperty(keptSideViewProperty, true);
}

QWidget* leftView(const QLineEdit* field)
{
    const SideViews* views = sideViews(field);
    return views ? views->left.data() : nullptr;
}

QWidget* rightView(const QLineEdit* field)
{
    const SideViews* views = sideViews(field);
    return views ? views->right.data() : nullptr;
}

void setLeftViewMode(QLineEdit* field, TextFieldViewMode mode)
{
    SideViews* views = ensureSideViews(field);
    views->leftMode = mode;
    views->relayout();
}

void setRightViewMode(QLineEdit* field, TextFieldViewMode mode)
{
    SideViews* views = ensureSideViews(field);
    views->rightMode = mode;
    views->relayout();
}

TextFieldViewMode leftViewMode(const QLineEdit* field)
{
    const SideViews* views = sideViews(field);
    return views ? views->leftMode : TextFieldViewMode::Never;
}

TextFieldViewMode rightViewMode(const QLineEdit* field)
{
    const SideViews* views = sideViews(field);
    return views ? views->rightMode : TextFieldViewMode::Never;
}

QRect rightViewRect(const QLineEdit* field)
{
    const SideViews* views = sideViews(field);
    return views ? views->rectFor(views->right, false) : QRect();
}

// The colour is also kept as a property, so placeHolderColor can tell an explicit colour from the
// style's. Clearing it takes the colour from the style's standard palette.
void setPlaceHolderColor(QLineEdit* field, const std::optional<QColor>& color)
{
    QPalette palette = field->palette();
    if (color) {
        palette.setColor(QPalette::PlaceholderText, *color);
        field->setProperty(placeholderColorProperty, *color);
    } else {
        palette.setColor(QPalette::PlaceholderText, field->style()->standardPalette().color(QPalette::PlaceholderText));
        field->setProperty(placeholderColorProperty, QVariant());
    }
    field->setPalette(palette);
}

std::optional<QColor> placeHolderColor(const QLineEdit* field)
{
    const QVariant value = field->property(placeholderColorProperty);
    if (!value.isValid())
        return std::nullopt;
    return value.value<QColor>();
}

// Replaces any existing left view (deleting it unless kept) and forces it always visible.
void setLeftPadding(QLineEdit* field, int width)
{
    setLeftView(field, spacerView(field, width));
    setLeftViewMode(field, TextFieldViewMode::Always);
}

void setRightPadding(QLineEdit* field, int width)
{
    setRightView(field, spacerView(field, width));
    setRightViewMode(field, TextFieldViewMode::Always);
}

// Reports the width of whatever left view is set, not only a spacer.
int LeftPadding(const QLineEdit* field)
{
    const QWidget* view = leftView(field);
    return view ? view->width() : 0;
}

int RightPadding(const QLineEdit* field)
{
    const QWidget* view = rightView(field);
    return view ? view->width() : 0;
}

void setMaxLength(QLineEdit* field, int limit)
{
    auto& table = maxLengthTable();
    // The destroyed hook is connected only on a field's first entry, so each field has one. The
    // lambda captures the key, not the field, because the field is being torn down when it runs.
    if (!table.contains(field)) {
        // Dropped with the field, so a field later made at the same address
        // starts without a limit.
        const QObject* key = field;
        QObject::connect(field, &QObject::destroyed, field, [key] { maxLengthTable().remove(key); });
    }
    table.insert(field, limit);
    // The flag property stops repeated setMaxLength calls from connecting textEdited twice.
    // textEdited fires only for user edits, so text set by code is not cut.
    if (!field->property(maxLengthHookedProperty).toBool()) {
        field->setProperty(maxLengthHookedProperty, true);
        QObject::connect(field, &QLineEdit::textEdited, field, [field] { fixWithTextField(field, field); });
    }
}

int maxLength(const QLineEdit* field)
{
    // A field with no entry reports defaultMaxLength but is never trimmed, because only
    // setMaxLength connects the hook.
    return maxLengthTable().value(field, defaultMaxLength);
}

bool hasMaxLength(const QLineEdit* field)
{
    return maxLengthTable().contains(field);
}

// The limit comes from receiver and the text from field. A negative limit is treated as 0, which
// empties the text. setText moves the cursor to the end, so the old cursor is restored, clamped to
// the kept UTF-16 length. Example: limit 5, the user types a sixth character, "abcdef" with the
// cursor at 6, giving "abcde" with the cursor at 5.
void fixWithTextField(const QLineEdit* receiver, QLineEdit* field)
{
    const QString text = field->text();
    if (text.isEmpty())
        return;
    const QString kept = TextCharacters::first(text, qMax(0, maxLength(receiver)));
    if (kept == text)
        return;
    const int cursor = qMin(field->cursorPosition(), int(kept.size()));
    field->setText(kept);
    field->setCursorPosition(cursor);
}

void setContentType(QLineEdit* field, TextContentType type)
{
    field->setProperty(contentTypeProperty, int(type));
    updateInputHints(field);
}

TextContentType contentType(const QLineEdit* field)
{
    return enumProperty(field, contentTypeProperty, TextContentType::None);
}

void setKeyboardType(QLineEdit* field, KeyboardType type)
{
    field->setProperty(keyboardTypeProperty, int(type));
    updateInputHints(field);
}

KeyboardType keyboardType(const QLineEdit* field)
{
    return enumProperty(field, keyboardTypeProperty, KeyboardType::Default);
}

void setAutocapitalization(QLineEdit* field, TextAutocapitalization type)
{
    field->setProperty(autocapitalizationProperty, int(type));
    updateInputHints(field);
}

TextAutocapitalization autocapitalization(const QLineEdit* field)
{
    return enumProperty(field, autocapitalizationProperty, TextAutocapitalization::Sentences);
}

void setReturnKeyType(QLineEdit* field, ReturnKeyType type)
{
    // Only stored; no input-method hint is derived from it.
    field->setProperty(returnKeyTypeProperty, int(type));
}

ReturnKeyType returnKeyType(const QLineEdit* field)
{
    return enumProperty(field, returnKeyTypeProperty, ReturnKeyType::Default);
}

void setSecureTextEntry(QLineEdit* field, bool secure)
{
    // Secure entry is the echo mode itself, with no separate property; isSecureTextEntry reads it
    // back.
    field->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    updateInputHints(field);
}

bool isSecureTextEntry(const QLineEdit* field)
{
    return field->echoMode() == QLineEdit::Password;
}

} // namespace TextField
