#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QEvent;

// The press of a drag that starts at an edge (the swipe back of a navigation
// controller, the pull-down of a sheet) while it decides whether it is one. A
// mouse press is held back from the widget under the pointer and replayed to
// it when the pointer shows it is no drag; a touch goes on to the widget at
// once. The owner filters the application's events and keeps the phase.
struct EdgeDrag {
    enum class Phase { Idle, Possible, Active };
    // How the pointer moved since the press.
    enum class Reading { Undecided, Drag, NoDrag };

    Phase phase = Phase::Idle;
    QPointer<QWidget> receiver;
    QPoint pressGlobal;
    bool isTouch = false;
    // Set while an event of ours goes to the receiver: the owner's event
    // filter lets it pass.
    bool replaying = false;

    // The widget that a left-button mouse press goes to; nullptr for any
    // other event.
    static QWidget* leftPressReceiver(QObject* watched, QEvent* event);
    // A drag once the pointer went more than `slop` along the drag's
    // direction (`along` is positive that way) and further along than
    // across; no drag once it went more than `slop` across or backwards.
    static Reading read(int along, int across, int slop);

    // A press on `receiver` may start the drag.
    void hold(QWidget* pressed, QPoint globalPos, bool touch);
    // Whether an event sent to `watched` belongs to this drag.
    bool follows(const QObject* watched, bool touch) const;
    // Delivers `event` to the receiver, marked as replaying.
    void sendToReceiver(QEvent* event);
    // It was no drag: a held mouse press goes to its widget now, and the
    // drag steps aside.
    void letGo();
    // The pointer was released. True when the drag was under way (the owner
    // ends it now); a press that never became a drag was a tap meant for
    // the widget and is let go.
    bool endsOnRelease();
};
