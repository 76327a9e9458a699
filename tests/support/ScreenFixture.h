#pragma once

// A phone window on the manual clock with a navigation controller over a
// base screen, for tests that drive screens the way a user does.
#include "support/ComponentsTestSupport.h"

#include "components/base/BaseViewController.h"
#include "components/base/CustomNavigationBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Device::setCurrent(DeviceProfile::phone());
        window = Application::shared().createWindow(DeviceProfile::phone());
        root = new BaseViewController;
        navigation = new NavigationController(root);
        window->setRootViewController(navigation);
        window->show();
        clock.advance(1);
    }
    void TearDown() override
    {
        Application::shared().reset();
        runDeferredDeletes();
    }

    // Pushes a screen with a title bar and lets the push finish.
    CustomNavigationBar* pushScreenWithBar(BaseViewController** screenOut = nullptr)
    {
        auto* screen = new BaseViewController;
        auto* bar = new CustomNavigationBar(screen);
        navigation->pushViewController(screen, true);
        clock.advance(1);
        if (screenOut)
            *screenOut = screen;
        return bar;
    }

    ManualClock clock;
    Window* window = nullptr;
    BaseViewController* root = nullptr;
    NavigationController* navigation = nullptr;
};
