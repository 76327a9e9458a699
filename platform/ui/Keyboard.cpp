/*
 * Keeps the keyboard-avoidance settings in one process-wide record and reads the on-screen
 * keyboard's frame from Qt's input method. The observer turns the input method's rectangle and
 * visibility signals into frame, show and hide signals, each computed again through frame().
 */
#include "platform/ui/Keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace Keyboard {
namespace {
struct Settings {
    bool enabled = false;
    QColor toolbarTint;
    bool dark = false;
};

Settings& settings()
{
    // A function-local static, so the record is built on first use and shared by every setter and
    // getter.
    static Settings s;
    return s;
}
} // namespace

void setEnabled(bool enabled)
{
    settings().enabled = enabled;
}

bool isEnabled()
{
    return settings().enabled;
}

void setToolbarTintColor(const QColor& color)
{
    settings().toolbarTint = color;
}

QColor toolbarTintColor()
{
    return settings().toolbarTint;
}

void setDarkAppearance(bool dark)
{
    settings().dark = dark;
}

bool isDarkAppearance()
{
    return settings().dark;
}

QRect frame(const QWidget* widget)
{
    QInputMethod* input = QGuiApplication::inputMethod();
    if (!input || !input->isVisible())
        return {};
    // The input method reports the keyboard in window coordinates.
    const QRect rect = input->keyboardRectangle().toRect();
    // A visible input method may still report no area; that counts as no keyboard.
    if (rect.isEmpty())
        return {};
    if (!widget)
        return rect;
    // Only the top-left corner is mapped from window to widget coordinates; the size stays as
    // reported.
    return QRect(widget->mapFrom(widget->window(), rect.topLeft()), rect.size());
}

bool isVisible()
{
    return !frame().isEmpty();
}

} // namespace Keyboard

KeyboardObserver::KeyboardObserver(QObject* parent)
    : QObject(parent)
{
    QInputMethod* input = QGuiApplication::inputMethod();
    if (!input)
        return;
    connect(input, &QInputMethod::keyboardRectangleChanged, this, [this] {
        const QRect rect = Keyboard::frame();
        emit frameChanged(rect);
    });
    connect(input, &QInputMethod::visibleChanged, this, [this] {
        const QRect rect = Keyboard::frame();
        // Show or hide is chosen by whether a frame exists after the change, not by the visibility
        // flag alone.
        if (rect.isEmpty())
            emit willHide();
        else
            emit willShow(rect);
    });
}
