#pragma once

#include <QEvent>
#include <QPointF>

#include "platform/base/MainQueue.h"

class QWidget;

// One finger (the left mouse button) on a widget; time passes on the manual
// clock between moves. `deliver` sends one mouse event: straight to the
// widget, or through its window as the window system does.
class MouseFinger {
public:
    using Deliver = void (*)(QWidget* widget, QEvent::Type type, const QPointF& position, Qt::MouseButton button,
                             Qt::MouseButtons buttons);

    MouseFinger(QWidget* widget, ManualClock& clock, Deliver deliver)
        : m_widget(widget)
        , m_clock(clock)
        , m_deliver(deliver)
    {
    }

    void press(const QPointF& position)
    {
        m_position = position;
        m_deliver(m_widget, QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton);
    }
    // Moves in equal steps, each after `secondsPerStep`.
    void moveBy(const QPointF& delta, int steps, double secondsPerStep)
    {
        const QPointF start = m_position;
        for (int step = 1; step <= steps; ++step) {
            m_clock.advance(secondsPerStep);
            m_position = start + delta * (double(step) / steps);
            m_deliver(m_widget, QEvent::MouseMove, m_position, Qt::NoButton, Qt::LeftButton);
        }
    }
    void hold(double seconds) { m_clock.advance(seconds); }
    void release() { m_deliver(m_widget, QEvent::MouseButtonRelease, m_position, Qt::LeftButton, Qt::NoButton); }
    void tap(const QPointF& position)
    {
        press(position);
        release();
    }

private:
    QWidget* m_widget;
    ManualClock& m_clock;
    Deliver m_deliver;
    QPointF m_position;
};
