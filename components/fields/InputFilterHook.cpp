#include "components/fields/InputFilterHook.h"

#include <QEvent>

namespace {

bool isUserEditEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:        // paste, delete, undo from the menu run inside it
    case QEvent::MouseButtonRelease: // middle-button paste of the selection
        return true;
    default:
        return false;
    }
}

// The smallest replaced range turning `before` into `after`, never splitting
// a surrogate pair.
InputChange changeBetween(const QString& before, const QString& after)
{
    const int beforeSize = int(before.size());
    const int afterSize = int(after.size());
    int prefix = 0;
    while (prefix < beforeSize && prefix < afterSize && before.at(prefix) == after.at(prefix))
        ++prefix;
    if (prefix > 0 && before.at(prefix - 1).isHighSurrogate())
        --prefix;
    int suffix = 0;
    while (suffix < beforeSize - prefix && suffix < afterSize - prefix
           && before.at(beforeSize - 1 - suffix) == after.at(afterSize - 1 - suffix))
        ++suffix;
    if (suffix > 0 && before.at(beforeSize - suffix).isLowSurrogate())
        --suffix;

    InputChange change;
    change.currentText = before;
    change.start = prefix;
    change.length = beforeSize - prefix - suffix;
    change.replacement = after.mid(prefix, afterSize - prefix - suffix);
    return change;
}

} // namespace

InputFilterHook::InputFilterHook(QLineEdit* field, Handler handler)
    : QValidator(field)
    , m_field(field)
    , m_handler(std::move(handler))
    , m_lastText(field->text())
{
    field->setValidator(this);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_lastText = text; });
}

bool InputFilterHook::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || m_redispatching || !isUserEditEvent(event->type()))
        return QValidator::eventFilter(watched, event);

    // Deliver the event here, so the field's validation during it is known
    // to come from the user; the event is then done (its accepted flag still
    // tells the application whether to pass it on to the parent).
    const QPointer<QObject> guard(this);
    ++m_userEventDepth;
    m_changeOffered = false;
    m_redispatching = true;
    watched->event(event);
    if (guard) {
        m_redispatching = false;
        --m_userEventDepth;
        m_changeOffered = false;
    }
    return true;
}

QValidator::State InputFilterHook::validate(QString& input, int& position) const
{
    // Code that sets the text while the user's change is being handled (the
    // filter's own rewrite, a length cut) is not the user's change.
    if (m_userEventDepth == 0 || m_changeOffered || input == m_lastText || !m_field || !m_handler)
        return Acceptable;

    m_changeOffered = true;
    const Decision decision = m_handler(m_field, changeBetween(m_lastText, input));
    if (decision.text) {
        input = *decision.text;
        position = int(input.size());
        return Acceptable;
    }
    return decision.apply ? Acceptable : Invalid;
}
