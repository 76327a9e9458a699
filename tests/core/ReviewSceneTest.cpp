// Where a review may be asked for: only in the app's shown window while the
// application is active, never while it is in the background.
#include <gtest/gtest.h>

#include "core/Util.h"
#include "platform/ui/Application.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/ViewController.h"
#include "support/CaseName.h"

namespace {

// One setup: whether a window exists and is shown, the application state reported last, and
// whether a review should be asked for.
struct SceneCase {
    const char* name;
    bool window;
    bool shown;
    Qt::ApplicationState state;
    bool asked;
};

// Prints only the case name so gtest failure messages stay short.
void PrintTo(const SceneCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReviewScene : public ::testing::TestWithParam<SceneCase> {
protected:
    // The shared application and prompt count are reset before each case, and any prompt dismissed
    // after, so no case sees another's windows or requests.
    void SetUp() override
    {
        Application::shared().reset();
        ReviewPrompt::resetCount();
    }
    void TearDown() override
    {
        ReviewPrompt::dismiss();
        Application::shared().reset();
    }
};

TEST_P(ReviewScene, AReviewIsAskedForOnlyInTheActiveForeground)
{
    const SceneCase& c = GetParam();
    if (c.window) {
        Window* window = Application::shared().createWindow(DeviceProfile::phone());
        window->setRootViewController(new ViewController);
        if (c.shown)
            window->show();
    }
    // From active to the case's state, as the platform reports it.
    Application::shared().handleApplicationStateChange(Qt::ApplicationActive);
    Application::shared().handleApplicationStateChange(c.state);

    EXPECT_EQ(firstForegroundActiveScene(), c.asked);
    // The request must agree with firstForegroundActiveScene: the count is 1 where a scene was
    // found and 0 elsewhere.
    requestReviewInActiveScene();
    EXPECT_EQ(ReviewPrompt::requestCount(), c.asked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, ReviewScene,
    ::testing::Values(SceneCase{"ActiveWithItsWindowShown", true, true, Qt::ApplicationActive, true},
                      SceneCase{"InTheBackground", true, true, Qt::ApplicationHidden, false},
                      SceneCase{"Suspended", true, true, Qt::ApplicationSuspended, false},
                      SceneCase{"InactiveBehindAnotherWindow", true, true, Qt::ApplicationInactive, false},
                      SceneCase{"ActiveButTheWindowIsHidden", true, false, Qt::ApplicationActive, false},
                      SceneCase{"ActiveWithoutAWindow", false, false, Qt::ApplicationActive, false}),
    CaseName());

} // namespace
