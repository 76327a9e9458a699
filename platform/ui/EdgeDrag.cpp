/*
 * Holds back an edge-drag press until the motion decides. The owner's event filter spots a press
 * with leftPressReceiver, records it with hold(), matches later events with follows() and
 * classifies motion with read(). letGo() replays a held mouse press, and endsOnRelease() settles
 * it on release. sendToReceiver() sets `replaying` around delivery, so the filter lets its own
 * events through.
 */
#include "platform/ui/EdgeDrag.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <cstdlib>

QWidget* EdgeDrag::leftPressReceiver(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return nullptr;
    return widget;
}

EdgeDrag::Reading EdgeDrag::read(int along, int across, int slop)
{
    // With slop 10: along 15, across 5 gives Drag; along 8, across 12 gives NoDrag; along 8,
    // across 3 stays Undecided.
    if (along > slop && along > std::abs(across))
        return Reading::Drag;
    if (std::abs(across) > slop || along < -slop)
        return Reading::NoDrag;
    return Reading::Undecided;
}

void EdgeDrag::hold(QWidget* pressed, QPoint globalPos, bool touch)
{
    phase = Phase::Possible;
    receiver = pressed;
    pressGlobal = globalPos;
    isTouch = touch;
}

bool EdgeDrag::follows(const QObject* watched, bool touch) const
{
    return phase != Phase::Idle && isTouch == touch && watched == receiver;
}

void EdgeDrag::sendToReceiver(QEvent* event)
{
    replaying = true;
    QCoreApplication::sendEvent(receiver, event);
    replaying = false;
}

void EdgeDrag::letGo()
{
    // A touch press reached its widget already; only a held mouse press is replayed, and only
    // while its widget still exists.
    if (!isTouch && receiver) {
        const QPointF global = pressGlobal;
        QMouseEvent press(QEvent::MouseButtonPress, receiver->mapFromGlobal(global), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        sendToReceiver(&press);
    }
    phase = Phase::Idle;
}

bool EdgeDrag::endsOnRelease()
{
    if (phase == Phase::Possible) {
        letGo();
        return false;
    }
    // False also when Idle: no drag to end.
    return phase == Phase::Active;
}
