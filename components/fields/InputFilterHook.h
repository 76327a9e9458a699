#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <optional>

#include "components/fields/InputFilter.h"

// Gives a QLineEdit the "should this change happen?" question of a mobile
// text field: every change the user makes (typing, deleting, pasting,
// dropping, composing with an input method) is offered to a handler before
// the field shows it, as the range of the old text it replaces and the
// replacement. The handler answers apply, refuse, or "I have written the
// text myself". Changes made by code (setText) are never offered.
class InputFilterHook : public QValidator {
public:
    struct Decision {
        bool apply = false;
        std::optional<QString> text; // the text the handler wrote, if any
    };
    using Handler = std::function<Decision(QLineEdit* field, const InputChange& change)>;

    // Installs itself as the field's validator; owned by the field.
    InputFilterHook(QLineEdit* field, Handler handler);

    State validate(QString& input, int& position) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_field;
    Handler m_handler;
    QString m_lastText;                   // the field's text before the change
    int m_userEventDepth = 0;             // inside an event through which the user edits
    mutable bool m_changeOffered = false; // this user event's change went to the handler
    bool m_redispatching = false;
};
