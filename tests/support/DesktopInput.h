#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

// A desktop user's keyboard and wheel, delivered as the window system does.
namespace DesktopInput {

inline QString keyText(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        return QString();
    }
}

// Presses and lets go of `key` in `window`: the focused widget gets it
// first (the window when nothing has the focus), and what it leaves goes up
// to its parents.
inline void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     bool autoRepeat = false)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, keyText(key), autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, keyText(key), autoRepeat);
    QApplication::sendEvent(target, &release);
}

// One wheel event at the middle of `target`: `angle` in eighths of a degree
// (120 a notch; up and left positive), `pixels` as a touchpad reports them.
// Answers whether the widget took it (what it leaves goes to its parent).
inline bool wheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  QPoint pixels = QPoint())
{
    const QPointF position(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(position, target->mapToGlobal(position), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace DesktopInput
