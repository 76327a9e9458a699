#pragma once

#include <QtGlobal>

#include "core/Models.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

class QWidget;
class ViewController;

// The foot of the picture preview, which the how-to screen pushed from it
// repeats: the full-width "Continue" button on to tracing, and the check that
// a catalogue category has a picture chosen to go on with.
namespace PictureContinue {
// The filled "Continue" button with its trailing arrow.
DrawingTabButton* makeButton(QWidget* parent);
// Sets the button across `screen`, just above its bottom safe area, and
// returns the button's top.
int layoutButton(DrawingTabButton* button, const ViewController& screen);
// The chosen picture of `category`; null without one (or without a category).
DrawingModelPtr selectedDrawing(const CategoryModelPtr& category);

// One continue at a time. A second tap while the first is on its way (advert
// loading or on screen, tracing screen sliding in) would open a second
// tracing screen, and with it a second camera.
class Guard {
public:
    bool isBusy() const { return m_state != State::Idle; }
    // Back from the tracing screen: continue may start again. An advert that
    // closes shows the screen again too, before its continuation has run;
    // that one still counts as under way.
    void screenAppeared()
    {
        if (m_state == State::Opened)
            m_state = State::Idle;
    }
    void markOpened() { m_state = State::Opened; }
    // Starts waiting for an advert; its continuation presents the ticket.
    quint64 beginWaiting()
    {
        m_state = State::WaitingForAdvert;
        return ++m_attempt;
    }
    // Whether the continuation holding `ticket` is the one still awaited:
    // success and failure of an advert may both call it, it acts once.
    bool isAwaited(quint64 ticket) const { return m_attempt == ticket && m_state == State::WaitingForAdvert; }

private:
    enum class State { Idle, WaitingForAdvert, Opened };
    State m_state = State::Idle;
    quint64 m_attempt = 0;
};
} // namespace PictureContinue
