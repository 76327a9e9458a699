#pragma once

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Drives a text field the way the user does: key presses go through the
// application to the field, pastes through the clipboard.
namespace FormInput {

inline void type(QLineEdit* field, const QString& text)
{
    // One key event per user-perceived character, as a keyboard sends them.
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            length = 2;
        const QString chunk = text.mid(i, length);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, chunk);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, chunk);
        QApplication::sendEvent(field, &release);
        i += length;
    }
}

inline void press(QLineEdit* field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(field, &release);
}

inline void backspace(QLineEdit* field)
{
    press(field, Qt::Key_Backspace);
}

// Ctrl+V with `text` on the clipboard.
inline void paste(QLineEdit* field, const QString& text)
{
    QApplication::clipboard()->setText(text);
    press(field, Qt::Key_V, Qt::ControlModifier);
}

// Shows the window and gives it the focus, so fields can take it.
inline void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

} // namespace FormInput
