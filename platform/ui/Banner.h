#pragma once

#include <QString>
#include <functional>

class QObject;

// Card-style message banners: icon, title, body and a button, in a success,
// information or error theme, with a drop shadow. Banners are shown one at a
// time in a layer of their own above every screen and leave by themselves
// after kDuration (a tap on the card hides it sooner); later banners wait
// their turn.
namespace Banner {

enum class Theme { Success, Info, Error };
enum class Position { Top, Center, Bottom };

struct Message {
    Theme theme = Theme::Info;
    QString title;
    QString body;
    bool titleHidden = false;
    bool iconHidden = false;
    bool buttonHidden = false;
    QString buttonTitle;
    std::function<void()> buttonAction;
    bool dropShadow = true;
    Position position = Position::Center;
};

constexpr double kDuration = 2.0;     // seconds on screen
constexpr double kShowDuration = 0.3; // motion in and out

// Queues the banner; it shows at once when no other banner is showing.
void show(const Message& message);

// Called with each message as show() accepts it (tests read what was shown).
// Returns the previous observer.
using Observer = std::function<void(const Message&)>;
Observer setObserver(Observer observer);

// Runs `work` once no banner is showing or waiting: at once when none is,
// else right after the last one has left. Dropped when `context` is gone by
// then. For what would otherwise cover a banner's words (a card over the
// middle of the window).
void whenIdle(QObject* context, std::function<void()> work);

bool isShowing();
// The banner on screen (meaningful while isShowing()).
Message current();
int queuedCount();
// Removes the banner on screen and every waiting one, without motion.
void hideAll();

} // namespace Banner
