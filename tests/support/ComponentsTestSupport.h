#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <ostream>

#include "platform/base/MainQueue.h"
#include "platform/ui/ViewController.h"
#include "support/LoggingScreen.h"
#include "support/MouseFinger.h"
#include "support/PictureBytes.h"

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[" << list.join(", ").toStdString() << "]";
}

// Runs the deletions queued with deleteLater (tests have no event loop).
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& local, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, QPointF(widget->mapToGlobal(local.toPoint())), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void tapWidget(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    sendMouse(widget, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

// A finger (or the mouse) on one widget, moving on the manual clock.
class Finger : public MouseFinger {
public:
    Finger(QWidget* widget, ManualClock& clock)
        : MouseFinger(widget, clock, &sendMouse)
    {
    }
};

// A 1 x 1 GIF, one frame per delay (in hundredths of a second), frames
// alternating black and red.
inline QByteArray gifBytes(const QList<int>& delaysCentiseconds)
{
    QByteArray gif("GIF89a");
    const auto le16 = [&gif](int value) {
        gif.append(char(value & 0xff));
        gif.append(char((value >> 8) & 0xff));
    };
    le16(1);
    le16(1);
    gif.append(char(0x80)); // global colour table of two entries
    gif.append(char(0));
    gif.append(char(0));
    gif.append(QByteArray::fromHex("000000ff0000"));
    for (int i = 0; i < delaysCentiseconds.size(); ++i) {
        gif.append(QByteArray::fromHex("21f904"));
        gif.append(char(0x04)); // each frame replaces the last
        le16(delaysCentiseconds.at(i));
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2c));
        le16(0);
        le16(0);
        le16(1);
        le16(1);
        gif.append(char(0));
        // LZW (minimum code size 2): clear, the pixel's index, end.
        gif.append(QByteArray::fromHex(i % 2 == 0 ? "0202440100" : "02024c0100"));
    }
    gif.append(char(0x3b));
    return gif;
}
