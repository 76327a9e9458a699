#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class NavigationController;
class PresentationHost;

// One screen. The widget itself is the screen's view: subclasses build their
// widgets in viewDidLoad (it runs exactly once, before the first appearance)
// and react to the appearance steps, which the containers (window,
// navigation controller, presentation) call when the screen really comes and
// goes, including when it becomes the top screen again after a pop or a
// dismissal.
//
// Appearance order for a change from screen A to screen B (push, pop,
// present, dismiss, root replacement): A.viewWillDisappear, B.viewWillAppear,
// then, when the motion ends, A.viewDidDisappear, B.viewDidAppear.
class ViewController : public QWidget {
    Q_OBJECT
public:
    enum class ModalPresentationStyle {
        // The default sheet: a card over the dimmed presenter, which counts
        // as disappeared; dragging the card's top edge down closes it.
        Automatic,
        FullScreen,     // covers the presenter, which disappears
        OverFullScreen, // covers the presenter, which stays (may show through)
    };
    enum class ModalTransitionStyle { CoverVertical, CrossDissolve };
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };
    enum class StatusBarStyle { Default, LightContent, DarkContent };
    enum class UserInterfaceStyle { Unspecified, Light, Dark };

    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // --- view loading ---
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }
    // The screen's view (the widget itself), loaded on first use.
    QWidget* view();

    // --- steps for subclasses (call the base first) ---
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // After the view changed size (the first time when it is first shown).
    virtual void viewDidLayoutSubviews() {}

    AppearanceState appearanceState() const { return m_appearanceState; }
    // True between will-appear and did-disappear.
    bool isOnScreen() const;

    // Valid during the appearance steps of the change that causes them.
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }
    bool isMovingToParentViewController() const { return m_movingToParent; }
    bool isMovingFromParentViewController() const { return m_movingFromParent; }

    // --- containment ---
    ViewController* parentViewController() const { return m_parentViewController; }
    QList<ViewController*> childViewControllers() const;
    // Takes the child (its widget becomes a child of this screen's view
    // unless the caller placed it deeper already). The caller shows it and
    // drives its appearance (beginAppearanceTransition) when the container
    // does not forward appearance automatically.
    void addChildViewController(ViewController* child);
    void removeFromParentViewController();
    // Containers that show only some of their children answer false and call
    // begin/endAppearanceTransition on the children themselves.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // The nearest enclosing navigation controller.
    NavigationController* navigationController() const;

    // --- presentation ---
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }

    // Shows `vc` above this screen and takes ownership of it. The screen that
    // presents is the top of this screen's container tree (e.g. its
    // navigation controller). Nothing happens (and `vc` is deleted) when that
    // screen already presents another one. The completion runs once, after
    // the motion.
    void present(ViewController* vc, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen (or its container) presented, together with
    // anything presented above it; when it presents nothing and was itself
    // presented, dismisses itself. The completion runs once, after the
    // motion, also when there was nothing to dismiss.
    void dismiss(bool animated, std::function<void()> completion = {});

    // The screen that presented this screen (or its enclosing container).
    ViewController* presentingViewController() const;
    // The screen presented by this screen (or by its enclosing container).
    ViewController* presentedViewController() const;

    // --- look ---
    // Screens paint an opaque white background unless told otherwise; a
    // translucent colour lets the presenter show through (OverFullScreen).
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    // There is no status bar on a desktop window: kept so screens can ask.
    void setNeedsStatusBarAppearanceUpdate() {}
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style) { m_interfaceStyle = style; }
    UserInterfaceStyle overrideUserInterfaceStyle() const { return m_interfaceStyle; }
    // The device's safe-area insets for a screen that fills the window; zero
    // for a screen inside a sheet.
    QMargins safeAreaInsets() const;

    // --- keys (the window hands them to the screen on top) ---
    // Escape: runs this screen's own close, cancel or back, as a tap on it
    // would, and answers true; false where the screen offers no way out.
    // By default a sheet closes (as dragging it down does) and a screen
    // pushed on a navigation stack goes back (as the swipe from the edge
    // does).
    virtual bool pressEscape();
    // Enter: presses this screen's default button and answers true; false
    // where it has none.
    virtual bool pressEnter() { return false; }

    // Motion of presentations (cover-vertical slide, sheet, cross-dissolve).
    static constexpr double kPresentDuration = 0.4;
    static constexpr double kDismissDuration = 0.3;
    static constexpr double kDissolveDuration = 0.3;

protected:
    // Builds the view when the screen is shown as a plain widget.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // For containers: let them flag what the next appearance steps mean.
    void setTransitionFlags(bool beingPresented, bool beingDismissed, bool movingTo, bool movingFrom);

private:
    friend class NavigationController;
    friend class PresentationHost;
    friend class Window;

    ViewController* presentationRoot() const;
    // Removes what this screen presents, without motion; with
    // `notify`, the removed screens get their disappearance steps.
    void tearDownPresentations(bool notify);

    bool m_viewLoaded = false;
    bool m_loadingView = false;
    AppearanceState m_appearanceState = AppearanceState::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    bool m_movingToParent = false;
    bool m_movingFromParent = false;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::Automatic;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    UserInterfaceStyle m_interfaceStyle = UserInterfaceStyle::Unspecified;
    QPointer<ViewController> m_parentViewController;
    QList<QPointer<ViewController>> m_children;
    // Set on the presentation root that presents / on the presented screen.
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    bool m_inSheet = false;
};
