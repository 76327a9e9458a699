#include "support/NavigationWindow.h"

#include <QCoreApplication>

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

NavigationWindow makeNavigationWindow(const DeviceProfile& device)
{
    Device::setCurrent(device);
    Application::shared().reset();
    // Screens of the previous window deleted later go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NavigationWindow made;
    made.window = Application::shared().createWindow(device);
    made.root = new ViewController;
    made.navigation = new NavigationController(made.root);
    made.window->setRootViewController(made.navigation);
    made.window->show();
    // The shown window is the app in the foreground, as after a launch.
    Application::shared().handleApplicationStateChange(Qt::ApplicationActive);
    return made;
}

QStringList bannerBodies(const QList<Banner::Message>& banners)
{
    QStringList bodies;
    for (const Banner::Message& message : banners)
        bodies << message.body;
    return bodies;
}
