// The app's window on screens smaller than the device: it fits the free area
// with its title bar, every main screen shows its controls whole inside it,
// every list shows at least one whole row of items without scrolling, and
// the tracing screen opens its picture whole between its top buttons and
// its panels. A screen is a property of the process (the platform reads it
// when the application object is made), so the test runs this program again
// as a child on each stand-in screen; the child walks the real screens and
// checks them itself, and says how its window came out.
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

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/AIDrawViewController.h"
#include "core/CommonNavigator.h"
#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"
#include "platform/lists/CellScrollArea.h"
#include "platform/lists/ReusableCell.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibraryView.h"
#include "shell/CustomTabBarViewController.h"
#include "shell/IntroductionViewController.h"
#include "shell/ScreenRegistry.h"
#include "support/CaseName.h"
#include "support/StandInScreens.h"
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/drawing_tab/TextViewController.h"
#include "tracing/tracing_screen/AIDrawImageViewController.h"
#include "tracing/tracing_screen/CameraViewController.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingScene.h"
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

// Where `widget` (or the part `own` of it) is cut by the window or by
// anything it sits in, or lies off the screen: a description, empty when it
// shows whole.
std::string cutOff(QWidget* widget, QWidget* window, QRect own = QRect())
{
    if (own.isNull())
        own = widget->rect();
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

// The lists of the app: cells a layout places, and the photo library's
// painted grid.
bool isList(QWidget* widget)
{
    return qobject_cast<CellScrollArea*>(widget) || qobject_cast<PhotoLibraryGrid*>(widget);
}

// The items `list` shows at its current offset, in its viewport.
QList<QRect> itemRects(QAbstractScrollArea* list)
{
    QList<QRect> rects;
    if (auto* grid = qobject_cast<PhotoLibraryGrid*>(list)) {
        const auto [first, last] = grid->visibleRange();
        for (int index = first; index <= last; ++index)
            rects << grid->cellRect(index);
        return rects;
    }
    if (auto* cells = qobject_cast<CellScrollArea*>(list))
        cells->layoutIfNeeded();
    for (QObject* child : list->viewport()->children())
        if (auto* cell = qobject_cast<ReusableCell*>(child); cell && cell->isVisibleTo(list->viewport()))
            rects << cell->geometry();
    return rects;
}

// Where the item at `item` (viewport coordinates) of `list` is out of sight:
// outside the viewport, cut by what holds the list, or under a widget that is
// not the list's own (the tab bar). Empty when the user sees it whole.
std::string hiddenPart(QAbstractScrollArea* list, const QRect& item, QWidget* window)
{
    QWidget* viewport = list->viewport();
    if (!viewport->rect().contains(item))
        return nameOf(list) + " item at " + toString(item) + " outside its viewport " + toString(viewport->rect());
    if (std::string cut = cutOff(viewport, window, item); !cut.empty())
        return cut;
    const QRect inner = item.adjusted(1, 1, -1, -1);
    for (const QPoint& point :
         {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(), inner.center()}) {
        QWidget* on = window->childAt(viewport->mapTo(window, point));
        if (on != list && !list->isAncestorOf(on))
            return nameOf(list) + " item at " + toString(item) + " under " + (on ? nameOf(on) : "nothing");
    }
    return {};
}

// Every list the user can see on `screen` shows at least one whole row of
// items where it rests: the items of one line, those of them that lie across
// the viewport's width, all in sight. A list inside another (a catalogue
// row's strip) comes whole with its row.
void expectListsShowAWholeRow(QWidget* screen, QWidget* window, const char* what)
{
    SCOPED_TRACE(what);
    int lists = 0;
    for (auto* list : screen->findChildren<QAbstractScrollArea*>()) {
        if (!isList(list) || !list->isVisibleTo(window))
            continue;
        bool nested = false;
        for (QWidget* holder = list->parentWidget(); holder && holder != screen; holder = holder->parentWidget())
            nested = nested || isList(holder);
        if (nested)
            continue;
        ++lists;
        const QList<QRect> items = itemRects(list);
        if (items.isEmpty()) {
            ADD_FAILURE() << nameOf(list) << " shows no items";
            continue;
        }
        QMap<int, QList<QRect>> rows;
        for (const QRect& item : items)
            if (item.left() >= 0 && item.right() <= list->viewport()->width() - 1)
                rows[item.top()] << item;
        std::string firstHidden;
        bool wholeRow = false;
        for (const QList<QRect>& row : rows) {
            std::string hidden;
            for (const QRect& item : row)
                if (hidden.empty())
                    hidden = hiddenPart(list, item, window);
            if (hidden.empty()) {
                wholeRow = true;
                break;
            }
            if (firstHidden.empty())
                firstHidden = hidden;
        }
        EXPECT_TRUE(wholeRow) << nameOf(list) << " shows no whole row: " << firstHidden;
    }
    EXPECT_GT(lists, 0);
}

class SmallScreenChild : public ShellTest {
protected:
    // The tab frame's page now showing.
    QWidget* tabPage(CustomTabBarViewController* frame) { return frame->pageContainer()->visiblePage(); }
};

// The child: the app's start-up fit, then the onboarding, the tab frame, the
// catalogue, the text page, a category, the AI tab and its prompt, the
// history, the settings, the camera and its photo library, the tracing
// screen's picture and three panels and the result screen, each checked
// whole with its lists.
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

    // Every list where it rests, with what a user has made: a few generated
    // images and saved pictures.
    for (const char* prompt : {"a lighthouse", "a cat", "a kite", "a boat", "a tree"})
        ASSERT_TRUE(DBManager::shared().saveArtImage(QStringLiteral("1700000000"),
                                                     QStringLiteral("qrc:/catalogue/ai-categories/anime.png"),
                                                     QString::fromLatin1(prompt)));
    for (int i = 0; i < 6; ++i) {
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 50, 120, 200));
        QString error;
        ASSERT_TRUE(PhotoLibrary::writeImage(AppPaths::picturesDir(), photo, nullptr, &error)) << error.toStdString();
    }
    advance(2.0); // the catalogue arrives row by row
    auto* drawingTab = qobject_cast<DrawingViewController*>(tabPage(frame));
    ASSERT_NE(drawingTab, nullptr);
    expectListsShowAWholeRow(drawingTab, window, "catalogue");
    tap(drawingTab->textButton());
    advance(1.0);
    expectListsShowAWholeRow(drawingTab, window, "text page");
    expectControlsWhole(drawingTab, window, "text page");

    auto* catalogue = qobject_cast<PictureViewController*>(drawingTab->viewControllerList().value(0));
    ASSERT_NE(catalogue, nullptr);
    ASSERT_FALSE(catalogue->categoryArray.isEmpty());
    for (const CategoryModelPtr& category : catalogue->categoryArray)
        category->isSelected = category == catalogue->categoryArray.first();
    commonNavigator().openCategoryDetail(catalogue->categoryArray, frame);
    advance(1.5);
    auto* category = qobject_cast<DrawingCategoryDetailViewController*>(navigation->topViewController());
    ASSERT_NE(category, nullptr);
    expectListsShowAWholeRow(category, window, "category");
    expectControlsWhole(category, window, "category");
    navigation->popToRootViewController(false);
    advance(0.5);

    tap(frame->aiDrawButton());
    advance(1.5);
    expectListsShowAWholeRow(tabPage(frame), window, "AI drawing tab");
    auto* aiTab = qobject_cast<AIDrawViewController*>(tabPage(frame));
    ASSERT_NE(aiTab, nullptr);
    ASSERT_FALSE(aiTab->aiDrawCategoryArray.isEmpty());
    commonNavigator().openEnterPrompt(aiTab->aiDrawCategoryArray.first(), frame);
    advance(1.5);
    ASSERT_NE(navigation->topViewController(), frame);
    expectControlsWhole(navigation->topViewController(), window, "AI prompt");
    navigation->popToRootViewController(false);
    advance(0.5);
    pushAIDrawHistory(frame);
    advance(1.5);
    auto* history = qobject_cast<AIDrawHistoryViewController*>(navigation->topViewController());
    ASSERT_NE(history, nullptr);
    expectListsShowAWholeRow(history, window, "history");
    expectControlsWhole(history, window, "history");
    navigation->popToRootViewController(false);
    advance(0.5);

    tap(frame->settingsButton());
    advance(1.0);
    expectListsShowAWholeRow(tabPage(frame), window, "settings");
    tap(frame->drawingButton());
    advance(1.0);

    tap(frame->cameraButton());
    advance(1.0);
    auto* camera = qobject_cast<CameraViewController*>(navigation->presentedViewController());
    ASSERT_NE(camera, nullptr);
    expectControlsWhole(camera, window, "camera");
    tap(camera->galleryButton);
    advance(1.5);
    auto* picker = qobject_cast<ImagePickerController*>(camera->presentedViewController());
    ASSERT_NE(picker, nullptr);
    expectListsShowAWholeRow(picker, window, "photo library");
    expectControlsWhole(picker, window, "photo library");
    navigation->dismiss(false);
    advance(0.5);

    // The tracing screen opens its picture whole between its top buttons
    // and its panels, at the size it has on the device's own screen where
    // that fits.
    auto* tracing = new DrawingMainViewController;
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    tracing->image = picture;
    navigation->pushViewController(tracing, false);
    advance(1.0);
    {
        TracePictureItem* overlay = tracing->centreImageView;
        const QRect shown =
            tracing->sceneView()->mapFromScene(overlay->mapToScene(overlay->imageRect())).boundingRect();
        const int buttonsBottom = tracing->flashButton->geometry().bottom() + 1;
        const int panelTop = tracing->presentView->geometry().top();
        EXPECT_GE(shown.top(), buttonsBottom) << toString(shown) << " under the top buttons";
        EXPECT_LE(shown.bottom() + 1, panelTop) << toString(shown) << " behind the panel at " << panelTop;
        // Room for the box and the photo/video switch over the panel.
        const int partSide = int(Device::current().screenSize.width() - DrawingMainViewController::kOverlayMargin);
        if (panelTop - buttonsBottom >= partSide + 48)
            EXPECT_NEAR(shown.width(), partSide, 1);
    }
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
    {"tablet on 1024x600", "tablet", {1024, 600}, 1, false, false},
    // Under a window manager's panel and title bar a 1024x600 screen leaves
    // 552 points, the shortest window the app takes.
    {"phone 552 points tall", "phone", {1024, 556}, 1, false, false},
    {"tablet 552 points tall", "tablet", {1024, 556}, 1, false, false},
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
    const StandInChild child = runOnStandInScreens(
        {{QStringLiteral("stand-in"), QRect(QPoint(0, 0), c.pixels), c.ratio}}, QString::fromLatin1(kChildFilter),
        {{QString::fromLatin1(kDeviceVariable), QString::fromLatin1(c.device)}}, kChildTimeoutMs);
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    const QString& output = child.output;
    ASSERT_EQ(child.exitCode, 0) << output.toStdString();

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
