#pragma once

#include <QColor>
#include <QObject>
#include <QRect>

class QWidget;

// Keyboard avoidance settings and the on-screen keyboard's frame. On a
// desktop there is no on-screen keyboard: the frame is empty and the
// observer's signals come only from an input method that reports one.
namespace Keyboard {

void setEnabled(bool enabled);
bool isEnabled();
void setToolbarTintColor(const QColor& color);
QColor toolbarTintColor();
void setDarkAppearance(bool dark);
bool isDarkAppearance();

// The keyboard's frame in `widget`'s coordinates (the window's when null);
// empty when no keyboard covers the screen.
QRect frame(const QWidget* widget = nullptr);
bool isVisible();

} // namespace Keyboard

// Tells a screen when the keyboard comes, moves or goes.
class KeyboardObserver : public QObject {
    Q_OBJECT
public:
    explicit KeyboardObserver(QObject* parent = nullptr);

signals:
    void frameChanged(QRect frame); // window coordinates
    void willShow(QRect frame);
    void willHide();
};
