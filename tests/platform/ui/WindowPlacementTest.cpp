// Where the app's window goes on a screen and what it does when it is moved:
// the frame it reckons with (the window manager's, else an allowance), the
// screen it settles on after a move across two screens of different heights,
// and its place and size after full screen. The offscreen platform draws no
// frame (its frame is the window's geometry), so a frame is a stand-in given
// to the fit; two screens are a property of the process, so that walk runs
// this program again as a child on stand-in screens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <optional>
#include <ostream>

#include "platform/base/Device.h"
#include "platform/ui/Application.h"
#include "support/CaseName.h"
#include "support/StandInScreens.h"
#include "support/Wait.h"

namespace {

std::string toString(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The title bar and borders the platform drew around a shown window.
QMargins marginsOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// ---------------------------------------------------------------------------
// The fit with a frame given: the window manager's, none at all (full screen),
// or not known yet (the allowance of 8, 40, 8, 8 at the screen's scale).

struct PlaceCase {
    const char* name;
    DeviceProfile device;
    QRect available; // the interface's points
    std::optional<QMargins> frame;
    double interfaceScale;
    QPoint placed;
    QSize expectedSize;
    QPoint expectedPosition;
};

const PlaceCase kPlaceCases[] = {
    {"frame not known yet reckons title bar and borders",
     DeviceProfile::phone(),
     {0, 0, 1366, 768},
     std::nullopt,
     1.0,
     {100, 50},
     {390, 720},
     {100, 0}},
    {"frame not known yet at a smaller interface scale is larger in its points",
     DeviceProfile::tablet(),
     {0, 0, 1829, 1143},
     std::nullopt,
     0.7,
     {0, 0},
     {820, 1073},
     {0, 0}},
    {"a thin frame of the window manager",
     DeviceProfile::phone(),
     {0, 0, 1366, 768},
     QMargins(1, 21, 1, 1),
     1.0,
     {100, 0},
     {390, 746},
     {100, 0}},
    {"full screen has no frame at all",
     DeviceProfile::phone(),
     {0, 0, 1366, 768},
     QMargins(),
     1.0,
     {0, 0},
     {390, 768},
     {0, 0}},
    {"dropped on a second screen, kept where it was dropped",
     DeviceProfile::tablet(),
     {1920, 0, 1366, 768},
     QMargins(1, 21, 1, 1),
     1.0,
     {2400, 0},
     {820, 746},
     {2400, 0}},
    {"dropped partly past the second screen's corner, pulled back whole",
     DeviceProfile::tablet(),
     {1920, 0, 1366, 768},
     QMargins(1, 21, 1, 1),
     1.0,
     {3000, 500},
     {820, 746},
     {2464, 0}},
    {"title bar above a panel at the top is pulled below it",
     DeviceProfile::phone(),
     {0, 30, 1366, 738},
     QMargins(1, 21, 1, 1),
     1.0,
     {10, -15},
     {390, 716},
     {10, 30}},
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WindowPlace, FitsTheFrameItReckonsWithAndStaysOnTheFreeArea)
{
    const PlaceCase& c = GetParam();
    const WindowFit::Placement placement = WindowFit::place(c.device, c.available, c.frame, c.interfaceScale, c.placed);
    EXPECT_EQ(placement.size, c.expectedSize);
    EXPECT_EQ(placement.framePosition, c.expectedPosition);
    const QRect outer(placement.framePosition, placement.size.grownBy(placement.frame));
    EXPECT_TRUE(c.available.contains(outer)) << toString(outer);
}

INSTANTIATE_TEST_SUITE_P(Frames, WindowPlace, ::testing::ValuesIn(kPlaceCases), CaseName());

// ---------------------------------------------------------------------------
// A window that fits its screen, and every frame it takes on the way.

class FittedWindow : public ::testing::Test {
protected:
    void SetUp() override { Device::setCurrent(DeviceProfile::phone()); }
    void TearDown() override
    {
        Application::shared().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Device::setCurrent(DeviceProfile::phone());
    }

    Window* open(const DeviceProfile& device, const QPoint& at)
    {
        Device::setCurrent(device);
        window = Application::shared().createWindow(device);
        window->move(at);
        window->setFitsScreen(true);
        window->show();
        watcher = std::make_unique<FrameWatcher>(window);
        return window;
    }

    // Records the window's frame after every move and resize it gets.
    struct FrameWatcher : QObject {
        explicit FrameWatcher(Window* w)
            : window(w)
        {
            w->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                const QRect frame = window->frameGeometry();
                if (frames.isEmpty() || frames.last() != frame)
                    frames << frame;
            }
            return false;
        }
        std::string seen() const
        {
            std::string text;
            for (const QRect& frame : frames)
                text += toString(frame) + "; ";
            return text;
        }
        Window* window;
        QList<QRect> frames;
    };

    // Lets every queued event and zero-time step run for a while: a window
    // that has settled takes no frame on the way.
    void runQueuedWork()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    Window* window = nullptr;
    std::unique_ptr<FrameWatcher> watcher;
};

// The allowance stands for the title bar and borders until the window is
// framed; from then on the frame it has counts (offscreen: a thin one).
TEST_F(FittedWindow, ReckonsWithTheAllowanceUntilFramedThenWithItsFrame)
{
    Device::setCurrent(DeviceProfile::phone());
    window = Application::shared().createWindow(DeviceProfile::phone());
    window->setFitsScreen(true);
    const QRect available = window->screen()->availableGeometry();
    ASSERT_LT(available.height() - 48, 844) << "needs a screen shorter than a phone";
    EXPECT_EQ(window->size(), QSize(390, available.height() - 48));
    EXPECT_EQ(Device::current().screenSize, QSizeF(390, available.height() - 48));

    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    runQueuedWork();
    const QMargins frame = marginsOf(window);
    ASSERT_FALSE(frame.isNull()) << "the platform draws no frame here";
    const int height = available.height() - frame.top() - frame.bottom();
    EXPECT_EQ(window->size(), QSize(390, height));
    EXPECT_EQ(Device::current().screenSize, QSizeF(390, height));
    EXPECT_TRUE(available.contains(window->frameGeometry())) << toString(window->frameGeometry());
}

// A window manager that puts the window back where the fit moved it from
// has the last word: the fit answers a place once.
TEST_F(FittedWindow, APlaceTheWindowManagerPutsBackIsNotFought)
{
    open(DeviceProfile::phone(), {0, 0});
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    runQueuedWork();
    const QRect available = window->screen()->availableGeometry();
    const QMargins frame = marginsOf(window);
    const QPoint partlyOff(available.right() - 100, available.top());
    const int inside = available.right() + 1 - window->frameGeometry().width();

    window->windowHandle()->setPosition(partlyOff + QPoint(frame.left(), frame.top()));
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().x() == inside; })) << "seen " << watcher->seen();
    runQueuedWork();
    watcher->frames.clear();

    window->windowHandle()->setPosition(partlyOff + QPoint(frame.left(), frame.top()));
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().topLeft() == partlyOff; }));
    runQueuedWork();
    EXPECT_EQ(window->frameGeometry().topLeft(), partlyOff) << watcher->seen();
    EXPECT_EQ(watcher->frames.size(), 1) << watcher->seen();

    // A move elsewhere is the user's again, and answered.
    window->windowHandle()->setPosition(partlyOff + QPoint(frame.left() - 50, frame.top()));
    EXPECT_TRUE(waitUntil([&] { return window->frameGeometry().x() == inside; })) << watcher->seen();
}

TEST_F(FittedWindow, AfterFullScreenComesBackToItsPlaceAndSize)
{
    open(DeviceProfile::phone(), {200, 0});
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    runQueuedWork();
    const QRect normal = window->frameGeometry();
    const QSize normalSize = window->size();
    const QSize screenPoints = window->screen()->geometry().size();

    window->windowHandle()->setWindowStates(Qt::WindowFullScreen);
    ASSERT_TRUE(waitUntil([&] { return window->windowState() & Qt::WindowFullScreen; }));
    runQueuedWork();
    // The screens lay out for what the window has while full screen.
    EXPECT_EQ(Device::current().screenSize, QSizeF(window->size()));
    EXPECT_EQ(window->size(), screenPoints) << watcher->seen();

    window->windowHandle()->setWindowStates(Qt::WindowNoState);
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry() == normal; }))
        << "now " << toString(window->frameGeometry()) << ", was " << toString(normal) << "; seen " << watcher->seen();
    runQueuedWork();
    EXPECT_EQ(window->frameGeometry(), normal) << watcher->seen();
    EXPECT_EQ(window->size(), normalSize);
    EXPECT_EQ(Device::current().screenSize, QSizeF(normalSize));
}

// ---------------------------------------------------------------------------
// Two screens of different heights side by side, top-aligned: the window is
// dropped on the other screen and back, five times, as phone and tablet.

const char* const kLayoutVariable = "VELUMO_TEST_TWO_SCREENS";
const char* const kChildFilter = "--gtest_filter=TwoScreensChild.*";
constexpr int kChildTimeoutMs = 120000;

struct LayoutCase {
    const char* name;
    QRect first;
    QRect second;
};

const LayoutCase kLayouts[] = {
    {"tall screen left of a short one", {0, 0, 1920, 1080}, {1920, 0, 1366, 768}},
    {"short screen left of a tall one", {0, 0, 1366, 768}, {1366, 0, 1920, 1080}},
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoScreensChild : public FittedWindow {};

TEST_F(TwoScreensChild, SettlesOnTheScreenItIsDroppedOn)
{
    if (qEnvironmentVariableIsEmpty(kLayoutVariable))
        GTEST_SKIP() << "runs only as the child of TwoScreens";
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);

    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        SCOPED_TRACE(device.model.toStdString());
        open(device, screens[0]->geometry().topLeft() + QPoint(100, 0));
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        runQueuedWork();

        for (int round = 0; round < 10; ++round) {
            QScreen* target = screens[(round + 1) % 2];
            SCOPED_TRACE(QStringLiteral("move %1 onto %2").arg(round + 1).arg(target->name()).toStdString());
            const QPoint dropped = target->geometry().topLeft() + QPoint(300, 0);
            const WindowFit::Placement expected = WindowFit::place(device, target->availableGeometry(),
                                                                   marginsOf(window), 1.0, dropped);
            const QRect fitted(expected.framePosition, expected.size.grownBy(expected.frame));
            watcher->frames.clear();

            // The user's move: the window system moves the window, and the
            // window's screen follows it.
            const QMargins frame = marginsOf(window);
            window->windowHandle()->setPosition(dropped + QPoint(frame.left(), frame.top()));
            ASSERT_TRUE(waitUntil([&] { return window->frameGeometry() == fitted; }))
                << "now " << toString(window->frameGeometry()) << ", fitted " << toString(fitted) << "; seen "
                << watcher->seen();
            runQueuedWork();
            EXPECT_EQ(window->frameGeometry(), fitted) << watcher->seen();
            EXPECT_EQ(window->screen(), target);
            EXPECT_EQ(Device::current().screenSize, QSizeF(expected.size));
            // Where it was dropped, then fitted there: one answer to one move.
            EXPECT_LE(watcher->frames.size(), 2) << watcher->seen();
            EXPECT_EQ(watcher->frames.value(0).topLeft(), dropped) << watcher->seen();
        }
        Application::shared().reset();
    }
}

class TwoScreens : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TwoScreens, TheWindowSettlesOnTheScreenItIsDroppedOn)
{
    const LayoutCase& c = GetParam();
    const StandInChild child = runOnStandInScreens(
        {{QStringLiteral("first"), c.first}, {QStringLiteral("second"), c.second}}, QString::fromLatin1(kChildFilter),
        {{QString::fromLatin1(kLayoutVariable), QString::fromLatin1(c.name)}}, kChildTimeoutMs);
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    const QString& output = child.output;
    EXPECT_EQ(child.exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(StandInScreens, TwoScreens, ::testing::ValuesIn(kLayouts), CaseName());

} // namespace
