// The app's window on screens smaller than the device: it fits the free area
// with its title bar, and every main screen shows its controls whole inside
// it. A screen is a property of the process (the platform reads it when the
// application object is made), so the test runs this program again as a
// child on each stand-in screen; the child walks the real screens and checks
// them itself, and says how its window came out.
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/ScreenRegistry.h"
#include "support/CaseName.h"
#include "tracing/tracing_screen/AIDrawImageViewController.h"
#include "tracing/tracing_screen/CameraViewController.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

const char* const kDeviceVariable = "VELUMO_TEST_SMALL_SCREEN_DEVICE";
const char* const kChildFilter = "--gtest_filter=SmallScreenChild.*";
const char* const kWindowMarker = "WINDOW ";
constexpr int kChildTimeoutMs = 120000;

std::string toString(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string nameOf(const QWidget* widget)
{
    return (widget->objectName().isEmpty() ? className(widget) : widget->objectName()).toStdString();
}

// Where `widget` is cut by the window or by anything it sits in, or lies off
// the screen: a description, empty when it shows whole.
std::string cutOff(QWidget* widget, QWidget* window)
{
    const QRect own = widget->rect();
    for (QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect inHolder(widget->mapTo(holder, own.topLeft()), own.size());
        if (!holder->rect().contains(inHolder))
            return nameOf(widget) + " at " + toString(inHolder) + " outside " + nameOf(holder) + " "
                + toString(holder->rect());
        if (holder == window)
            break;
    }
    const QRect onScreen(widget->mapToGlobal(own.topLeft()), own.size());
    if (!window->screen()->availableGeometry().contains(onScreen))
        return nameOf(widget) + " off the screen at " + toString(onScreen);
    return {};
}

// Every button and slider the user can see on `screen`, but those in a list
// (a list is scrolled to what is below).
void expectControlsWhole(QWidget* screen, QWidget* window, const char* what)
{
    SCOPED_TRACE(what);
    int controls = 0;
    for (QWidget* widget : screen->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractSlider*>(widget))
            continue;
        if (!widget->isVisibleTo(window))
            continue;
        bool inList = false;
        for (QWidget* holder = widget->parentWidget(); holder && holder != screen; holder = holder->parentWidget())
            inList = inList || qobject_cast<QAbstractScrollArea*>(holder);
        if (inList)
            continue;
        ++controls;
        EXPECT_EQ(cutOff(widget, window), "");
    }
    EXPECT_GT(controls, 0);
}

class SmallScreenChild : public ShellTest {};

// The child: the app's start-up fit, then the onboarding, the tab frame, the
// camera, the tracing screen's three panels and the result screen, each
// checked whole.
TEST_F(SmallScreenChild, EveryMainScreenShowsItsControlsWhole)
{
    const QString deviceName = qEnvironmentVariable(kDeviceVariable);
    if (deviceName.isEmpty())
        GTEST_SKIP() << "runs only as the child of SmallScreen";
    const DeviceProfile device = deviceName == "tablet" ? DeviceProfile::tablet() : DeviceProfile::phone();
    Application::shared().reset();
    Device::setCurrent(device);
    const double scale = Application::shared().fitWindowsToScreen(device);
    window = Application::shared().createWindow(device);
    registerAllScreens();

    // The onboarding, as a first start shows it: its picture stays above
    // its texts.
    auto* onboarding = qobject_cast<IntroductionViewController*>(Storyboard::instantiateInitial("Introduction"));
    ASSERT_NE(onboarding, nullptr);
    showRoot(onboarding);
    expectControlsWhole(onboarding, window, "onboarding");
    const QRect pictureArea(onboarding->pageFrameView()->mapTo(window, QPoint()), onboarding->pageFrameView()->size());
    const QRect titleArea(onboarding->introductionTitleLabel()->mapTo(window, QPoint()),
                          onboarding->introductionTitleLabel()->size());
    EXPECT_LE(pictureArea.bottom(), titleArea.top()) << toString(pictureArea) << " over " << toString(titleArea);

    auto* navigation = qobject_cast<NavigationController*>(Storyboard::instantiateInitial("Main"));
    ASSERT_NE(navigation, nullptr);
    showRoot(navigation);
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()))
        << toString(window->frameGeometry()) << " on " << toString(screen->availableGeometry());
    EXPECT_EQ(Device::current().screenSize, QSizeF(window->size())) << "the screens lay out for the window";

    auto* frame = qobject_cast<CustomTabBarViewController*>(navigation->topViewController());
    ASSERT_NE(frame, nullptr);
    QWidget* bar = frame->findChild<QWidget*>(QStringLiteral("shadowView"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(cutOff(bar, window), "");
    EXPECT_EQ(cutOff(frame->cameraButton(), window), "");
    expectControlsWhole(frame, window, "tab frame and drawing tab");

    tap(frame->cameraButton());
    advance(1.0);
    auto* camera = qobject_cast<CameraViewController*>(navigation->presentedViewController());
    ASSERT_NE(camera, nullptr);
    expectControlsWhole(camera, window, "camera");
    navigation->dismiss(false);
    advance(0.5);

    auto* tracing = new DrawingMainViewController;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    tracing->image = picture;
    navigation->pushViewController(tracing, false);
    advance(1.0);
    struct PanelStep {
        const char* name;
        TracingButton* button;
    };
    for (const PanelStep& step :
         {PanelStep{"camera panel", tracing->cameraButton}, PanelStep{"opacity panel", tracing->opacityButton},
          PanelStep{"zoom panel", tracing->zoomButton}}) {
        tap(step.button);
        advance(1.0);
        expectControlsWhole(tracing, window, step.name);
    }
    tap(tracing->cameraButton);
    advance(1.0);
    tap(tracing->cameraSegmentVideoButton);
    advance(1.0);
    expectControlsWhole(tracing, window, "camera panel, video");
    EXPECT_EQ(cutOff(tracing->cameraVideoButton, window), "");

    auto* result = new AIDrawImageViewController;
    result->selectedImage = picture;
    navigation->pushViewController(result, false);
    advance(1.0);
    expectControlsWhole(result, window, "result");
    EXPECT_EQ(cutOff(result->shareButton, window), "");
    EXPECT_EQ(cutOff(result->downloadButton, window), "");

    std::printf("%s%dx%d %.2f\n", kWindowMarker, window->width(), window->height(), scale);
    std::fflush(stdout);
}

struct ScreenCase {
    const char* name;
    const char* device;
    QSize pixels;
    double ratio;            // device pixels per screen point
    bool deviceSizeExpected; // room enough: exactly the device's window
    bool smallerScaleExpected;
};

const ScreenCase kScreenCases[] = {
    {"phone on 1366x768", "phone", {1366, 768}, 1, false, false},
    {"tablet on 1366x768", "tablet", {1366, 768}, 1, false, false},
    {"tablet on 1920x1080", "tablet", {1920, 1080}, 1, false, false},
    {"phone on 2560x1600 at 200 percent", "phone", {2560, 1600}, 2, false, false},
    {"tablet on 2560x1600 at 200 percent", "tablet", {2560, 1600}, 2, false, true},
    {"phone on 1024x600", "phone", {1024, 600}, 1, false, false},
    {"phone on 1920x1080", "phone", {1920, 1080}, 1, true, false},
    {"tablet on 2560x1600", "tablet", {2560, 1600}, 1, true, false},
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmallScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SmallScreen, TheWindowFitsAndItsScreensShowWhole)
{
    const ScreenCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const int dpi = int(96 * c.ratio);
        file.write(QStringLiteral(R"({"screens":[{"name":"stand-in","x":0,"y":0,"width":%1,"height":%2,)"
                                  R"("logicalDpi":%3,"logicalBaseDpi":96,"dpr":%4}]})")
                       .arg(c.pixels.width())
                       .arg(c.pixels.height())
                       .arg(dpi)
                       .arg(c.ratio)
                       .toUtf8());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("QT_SCALE_FACTOR")) || name == QLatin1String("QT_SCREEN_SCALE_FACTORS")
            || name == QLatin1String("QT_ENABLE_HIGHDPI_SCALING"))
            environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(config));
    environment.insert(QString::fromLatin1(kDeviceVariable), QString::fromLatin1(c.device));
    // The child's own report must not take the place of this one's.
    environment.remove("GTEST_OUTPUT");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFilter)});
    ASSERT_TRUE(child.waitForFinished(kChildTimeoutMs));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

    const QRegularExpressionMatch window =
        QRegularExpression(QStringLiteral("%1(\\d+)x(\\d+) ([0-9.]+)").arg(QLatin1String(kWindowMarker))).match(output);
    ASSERT_TRUE(window.hasMatch()) << "the child did not walk the screens:\n" << output.toStdString();
    const DeviceProfile device = QLatin1String(c.device) == QLatin1String("tablet") ? DeviceProfile::tablet()
                                                                                    : DeviceProfile::phone();
    const QSize size(window.captured(1).toInt(), window.captured(2).toInt());
    const double scale = window.captured(3).toDouble();
    if (c.deviceSizeExpected)
        EXPECT_EQ(size, device.screenSize.toSize());
    else
        EXPECT_LT(size.height(), device.screenSize.height());
    if (c.smallerScaleExpected)
        EXPECT_LT(scale, 1.0);
    else
        EXPECT_EQ(scale, 1.0);
}

INSTANTIATE_TEST_SUITE_P(StandInScreens, SmallScreen, ::testing::ValuesIn(kScreenCases), CaseName());

} // namespace
