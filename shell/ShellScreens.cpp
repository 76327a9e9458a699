/*
 * Fills the storyboard registry with the shell's screens under three storyboard names, then
 * installs the handler the catalogue calls to reach the AI tab. Most screens are added by type
 * with registerClass. The Main storyboard's entry screen is added with registerScreen and a
 * factory instead, because it has to wrap a new tab frame in a navigation controller.
 */
#include "shell/ShellScreens.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/ContentWebViewViewController.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionOneViewController.h"
#include "shell/IntroductionThreeViewController.h"
#include "shell/IntroductionTwoViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/RateUsNewViewController.h"
#include "shell/RateUsViewController.h"
#include "shell/SettingsViewController.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"

void registerShellScreens()
{
    const QString introduction = QStringLiteral("Introduction");
    // The trailing true marks this screen as the Introduction storyboard's initial one. The three
    // page screens after it are added without the flag.
    Storyboard::registerClass<IntroductionViewController>(introduction, true);
    Storyboard::registerClass<IntroductionOneViewController>(introduction);
    Storyboard::registerClass<IntroductionTwoViewController>(introduction);
    Storyboard::registerClass<IntroductionThreeViewController>(introduction);

    const QString main = QStringLiteral("Main");
    // The main storyboard starts with the tab frame at the bottom of the
    // stack on which every other screen is pushed.
    Storyboard::registerScreen(
        main, QStringLiteral("MainNavigationController"),
        [] { return new NavigationController(new CustomTabBarViewController); }, true);
    Storyboard::registerClass<CustomTabBarViewController>(main);
    Storyboard::registerClass<ContentWebViewViewController>(main);

    const QString settings = QStringLiteral("Settings");
    Storyboard::registerClass<SettingsViewController>(settings);
    Storyboard::registerClass<RateUsViewController>(settings);
    Storyboard::registerClass<RateUsNewViewController>(settings);

    // The catalogue's shortcut to the AI tab reaches the tab frame here.
    setOpenAITabHandler([](ViewController* tabFrame) {
        // qobject_cast gives null for any other kind of frame, so the shortcut then does nothing.
        // A tab frame instead selects tab 1 together with its AI draw button.
        if (auto* frame = qobject_cast<CustomTabBarViewController*>(tabFrame))
            frame->selectTab(1, frame->aiDrawButton());
    });
}
