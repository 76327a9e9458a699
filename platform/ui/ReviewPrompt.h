#pragma once

#include <QDateTime>
#include <QList>
#include <functional>

// Stands in for the system's "rate this app" prompt: a small card with five
// stars over the window. Like the system's, it shows at most
// kMaxPromptsPerYear times in any 365 days (remembered in UserDefaults), and
// only while the window is on screen; other requests do nothing visible.
namespace ReviewPrompt {

constexpr int kMaxPromptsPerYear = 3;

void requestReview();

// Requests made in this process, whether shown or not.
int requestCount();
// When prompts were shown, oldest first (the last 365 days).
QList<QDateTime> shownDates();
bool isShowing();
// The stars given in the last prompt (0 when closed without rating).
int lastRating();
// Closes the prompt on screen without a rating.
void dismiss();

// Called for every request with whether the prompt was shown; returns the
// previous observer.
using Observer = std::function<void(bool shown)>;
Observer setObserver(Observer observer);

// Tests: forget the request count (the stored dates stay with the store).
void resetCount();

} // namespace ReviewPrompt
