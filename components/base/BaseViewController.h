#pragma once

#include "platform/ui/ViewController.h"

class QAbstractButton;

// The base of every screen but the tracing screen: light look, no platform
// navigation bar (screens draw their own header), the swipe back from the
// left edge kept working, and the back and close actions that buttons are
// wired to.
//
// Subclasses call the base viewDidLoad / viewWillAppear first, then do their
// own work (viewDidLoad -> setupView by convention).
class BaseViewController : public ViewController {
    Q_OBJECT
public:
    explicit BaseViewController(QWidget* parent = nullptr);
    ~BaseViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }

    // The shared screen set-up, run once from viewDidLoad. Subclasses do not
    // replace it; they add their own set-up after the base viewDidLoad.
    virtual void setup();

    // Pops this screen off its navigation stack, animated; nothing without one.
    virtual void didTapOnButtonBack();
    // Closes this presented screen, animated.
    virtual void didTapOnButtonDismiss();

    // Escape: the left button of the screen's own title bar (its back or
    // close, whatever the screen hung on it); else back on a stack.
    bool pressEscape() override;

protected:
    // Presses `button` as a tap does, when the user could tap it now (shown
    // and enabled); answers whether it did.
    static bool pressIfShown(QAbstractButton* button);
};
