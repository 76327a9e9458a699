#include "components/base/BaseViewController.h"

#include <QAbstractButton>

#include "components/base/CustomNavigationBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

BaseViewController::BaseViewController(QWidget* parent)
    : ViewController(parent)
{
}

BaseViewController::~BaseViewController() = default;

void BaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setup();
}

void BaseViewController::setup()
{
    setOverrideUserInterfaceStyle(UserInterfaceStyle::Light);
    // The app-wide dark status bar wins over the per-screen answer: the
    // screens are light, so their status bar text must be dark.
    Application::shared().setStatusBarStyle(StatusBarStyle::DarkContent);
    if (NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        // A hidden bar must not take the swipe back with it.
        navigation->setInteractivePopGestureEnabled(true);
    }
}

void BaseViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    setNeedsStatusBarAppearanceUpdate();
    // The tab frame is a screen of its own with its own bar (no platform tab
    // bar controller), so there is no platform tab bar to reveal here.
}

void BaseViewController::didTapOnButtonBack()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

bool BaseViewController::pressEscape()
{
    for (CustomNavigationBar* bar : findChildren<CustomNavigationBar*>()) {
        QWidget* owner = bar->parentWidget();
        while (owner && !qobject_cast<ViewController*>(owner))
            owner = owner->parentWidget();
        if (owner == this && pressIfShown(bar->leftButton()))
            return true;
    }
    NavigationController* navigation = navigationController();
    if (navigation && navigation->topViewController() == this && navigation->viewControllers().size() > 1) {
        didTapOnButtonBack();
        return true;
    }
    return ViewController::pressEscape();
}

bool BaseViewController::pressIfShown(QAbstractButton* button)
{
    if (!button || !button->isEnabled() || !button->isVisibleTo(button->window()))
        return false;
    button->click();
    return true;
}

void BaseViewController::didTapOnButtonDismiss()
{
    dismiss(true);
}
