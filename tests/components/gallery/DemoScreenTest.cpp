// The components workbench screen used the way a user would, on a phone and
// on a tablet: pages, the picture grid, the empty state, the confirm sheet, a
// pushed screen and the swipe back. With VELUMO_SCREENSHOT_DIR set, each
// stage is also saved as a picture for a look by eye.
#include "support/ComponentsTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "components/base/CustomNavigationBar.h"
#include "components/gallery/ComponentsDemoViewController.h"
#include "components/pictures/ImageView.h"
#include "components/sheets/ComponentScreens.h"
#include "components/sheets/ConfirmAlertViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "support/LocalHttpServer.h"

namespace {

// profile is a function pointer, so each row builds its DeviceProfile only when SetUp runs.
struct DeviceCase {
    const char* name;
    DeviceProfile (*profile)();
};

void PrintTo(const DeviceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoScreenTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    // Sets the device, registers the screens and creates the window from the same profile, with
    // the demo as the navigation root; the ManualClock then moves on one second before any test
    // step runs.
    void SetUp() override
    {
        const DeviceProfile device = GetParam().profile();
        Device::setCurrent(device);
        registerComponentScreens();
        window = Application::shared().createWindow(device);
        demo = new ComponentsDemoViewController;
        navigation = new NavigationController(demo);
        window->setRootViewController(navigation);
        window->show();
        clock.advance(1);
    }
    void TearDown() override
    {
        // Resets the shared application, runs pending deferred deletions so the window is gone
        // before the next device, and puts the phone profile back.
        Application::shared().reset();
        runDeferredDeletes();
        Device::setCurrent(DeviceProfile::phone());
    }

    void shoot(const QString& stage)
    {
        // Screenshots are optional: with the variable unset or empty nothing is written; otherwise
        // the folder is created if missing and each stage is saved as
        // components-<device>-<stage>.png.
        const QString folder = qEnvironmentVariable("VELUMO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window->grab().save(
            QStringLiteral("%1/components-%2-%3.png").arg(folder, QLatin1String(GetParam().name), stage));
    }

    ManualClock clock;
    Window* window = nullptr;
    ComponentsDemoViewController* demo = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_P(DemoScreenTest, EveryPieceWorksTogether)
{
    EXPECT_FALSE(demo->pageContainer()->isTransitioning()) << "at rest, the live page shows";
    // No swipe overlay named pageContainerSwipe exists while the page is at rest.
    EXPECT_EQ(demo->findChild<QWidget*>(QStringLiteral("pageContainerSwipe")), nullptr);
    shoot("pages");

    // The grid of bundled pictures.
    tapWidget(demo->segmentButtons().at(1));
    clock.advance(1);
    EXPECT_EQ(demo->pageContainer()->currentPage(), 1);
    CollectionView* grid = demo->gridView();
    ASSERT_TRUE(grid->isVisible());
    grid->layoutIfNeeded();
    ASSERT_FALSE(grid->visibleCells().isEmpty());
    // The pictures arrive over time, so this predicate is polled until every visible cell's
    // ImageView has a non-null image; a cell without an ImageView counts as not loaded.
    const auto allLoaded = [grid] {
        for (CollectionViewCell* cell : grid->visibleCells()) {
            auto* image = cell->findChild<ImageView*>();
            if (!image || image->image().isNull())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(LocalHttpServer::waitUntil(allLoaded, 10000));
    clock.advance(0.5);
    shoot("grid");

    // The empty state, reached by swiping.
    Finger finger(grid->viewport(), clock);
    // A 260-point leftward drag in ten steps of 0.016 s moves from the grid page to the empty
    // page.
    finger.press({200, 200});
    finger.moveBy({-260, 0}, 10, 0.016);
    finger.release();
    clock.advance(2);
    EXPECT_EQ(demo->pageContainer()->currentPage(), 2);
    QWidget* empty = demo->emptyView()->backgroundView();
    ASSERT_NE(empty, nullptr);
    auto* message = empty->findChild<QLabel*>(QStringLiteral("emptyViewLabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("No Data Found."));
    shoot("empty");

    // The confirm sheet from the title bar.
    tapWidget(demo->navigationBar()->rightButton());
    // At 0.15 s the sheet is still sliding in, which the confirm-sliding picture records.
    clock.advance(0.15);
    shoot("confirm-sliding");
    clock.advance(1);
    auto* sheet = qobject_cast<ConfirmAlertViewController*>(demo->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    shoot("confirm");
    tapWidget(sheet->yesButton());
    clock.advance(1);
    EXPECT_EQ(demo->presentedViewController(), nullptr);
    // Tapping Yes dismisses the sheet and stores the answer as "YES".
    EXPECT_EQ(demo->lastAnswer(), QStringLiteral("YES"));

    // A pushed screen, left by the swipe from the left edge.
    tapWidget(demo->segmentButtons().at(0));
    clock.advance(1);
    // Starts from the first push button found, then takes the one labelled Push a screen if there
    // is one.
    auto* push = demo->findChild<QPushButton*>();
    for (QPushButton* button : demo->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Push a screen"))
            push = button;
    ASSERT_NE(push, nullptr);
    tapWidget(push);
    clock.advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2);
    ViewController* pushed = navigation->topViewController();
    shoot("pushed");
    Finger edge(pushed, clock);
    // The press starts 5 points from the pushed screen's left edge and drags 300 right, the edge
    // swipe that pops back to the demo.
    edge.press({5, 400});
    edge.moveBy({300, 0}, 12, 0.016);
    edge.release();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), demo);
    shoot("back");
}

INSTANTIATE_TEST_SUITE_P(Devices, DemoScreenTest,
                         ::testing::Values(DeviceCase{"phone", &DeviceProfile::phone},
                                           DeviceCase{"tablet", &DeviceProfile::tablet}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
