/*
 * Tests DrawingMainViewController, the tracing screen that lays a picture over the live camera
 * image. The fixture pushes a screen after an optional callback has set its inputs, and its
 * helpers send mouse and wheel input to the scene view's viewport and read an item's translation.
 * Tool-panel animations are stepped with the test clock, and the photo/video switch is judged
 * visible by comparing window grabs taken with and without it. The tests also cover where the
 * overlay picture comes from, opacity from slider, keys and wheel, layout on short windows,
 * gestures on three targets, the torch, a missing camera, the how-to sheet, leaving and the zoom
 * hint.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TracingTestSupport.h"
#include "core/ArtGeneratorModel.h"
#include "core/CommonNavigator.h"
#include "core/DefaultsKey.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/Haptics.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Storyboard.h"
#include "support/CaseName.h"
#include "support/DesktopInput.h"
#include "support/LocalHttpServer.h"
#include "support/PictureBytes.h"
#include "support/QtPrinters.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingScene.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace drawingmaintest {

// Only its class name is checked, in EveryThirdOpeningAsksForTheNewRateScreen.
class RateUsNewViewController : public ViewController, public RateUsInputs {
    Q_OBJECT
};
// The class the light button accepts. SomeOtherSheet, registered under the same name, shows that a
// screen of another class is refused.
class DrawingLearnHowToDoPresentViewController : public ViewController {
    Q_OBJECT
};
class SomeOtherSheet : public ViewController {
    Q_OBJECT
};

CategoryModelPtr categoryWithSelected(int selectedIndex)
{
    auto category = std::make_shared<CategoryModel>();
    category->title = "Animals";
    for (int i = 0; i < 4; ++i)
        category->drawingArray.append(std::make_shared<DrawingModel>(QString("https://drawings.test/%1.png").arg(i),
                                                                     QString::number(i + 1), i == selectedIndex));
    return category;
}

ArtGeneratorModelPtr artModel(std::optional<QString> url)
{
    // Built from an empty JSON object, with imageUrl then set directly. nullopt leaves the model
    // without an address.
    auto model = std::make_shared<ArtGeneratorModel>(nlohmann::json::object());
    model->imageUrl = std::move(url);
    return model;
}

RodaruArtDatabaseModelPtr historyEntry(std::optional<QString> src)
{
    auto entry = std::make_shared<RodaruArtDatabaseModel>();
    entry->src = std::move(src);
    return entry;
}

QImage redSquare()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

class DrawingMainTest : public TracingScreenTest {
protected:
    // The callback runs before push(), so the screen loads with its inputs in place. The default
    // empty function sets nothing.
    DrawingMainViewController* open(const std::function<void(DrawingMainViewController*)>& inputs = {})
    {
        auto* screen = new DrawingMainViewController;
        if (inputs)
            inputs(screen);
        push(screen);
        return screen;
    }

    // Mouse and wheel input goes to the scene view's viewport, the widget where the graphics view
    // receives events.
    QWidget* viewport(DrawingMainViewController* screen) { return screen->sceneView()->viewport(); }

    static QPointF moved(const TraceItem* item)
    {
        // Only the translation part of the item's transform. Scale and rotation are ignored.
        return QPointF(item->traceTransform().tx, item->traceTransform().ty);
    }

    void wheel(DrawingMainViewController* screen, QPointF at, int angle, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = viewport(screen);
        // angle is the vertical angleDelta, where 120 is one notch. No pixel delta is given and
        // the direction is not inverted. The global position is mapped from the viewport point.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }
};

// ---- Overlay picture ------------------------------------------------------------

struct OverlayCase {
    std::string name;
    std::function<void(DrawingMainViewController*)> inputs;
    QString expectedAddress;
    bool expectsReadyImage;
};

TEST_F(DrawingMainTest, OverlayComesFromTheFirstInputPresent)
{
    // The cases follow the input order: category, then generated image, then history entry, then
    // ready image. A category wins even with nothing selected, and then gives an empty address.
    // Only a ready image needs no address.
    const std::vector<OverlayCase> cases{
        {"category: its selected drawing", [](auto* s) { s->categoryModel = categoryWithSelected(2); },
         "https://drawings.test/2.png", false},
        {"category without a selection wins over a generated image",
         [](auto* s) {
             s->categoryModel = categoryWithSelected(-1);
             s->rodaruArtModel = artModel("https://art.test/a.png");
         },
         "", false},
        {"generated image", [](auto* s) { s->rodaruArtModel = artModel("https://art.test/a.png"); },
         "https://art.test/a.png", false},
        {"generated image without an address", [](auto* s) { s->rodaruArtModel = artModel(std::nullopt); }, "", false},
        {"history entry", [](auto* s) { s->rodaruArtDatabaseModel = historyEntry("https://art.test/h.png"); },
         "https://art.test/h.png", false},
        {"history entry without src", [](auto* s) { s->rodaruArtDatabaseModel = historyEntry(std::nullopt); }, "",
         false},
        {"history entry wins over a ready image",
         [](auto* s) {
             s->rodaruArtDatabaseModel = historyEntry("https://art.test/h.png");
             s->image = redSquare();
         },
         "https://art.test/h.png", false},
        {"ready image", [](auto* s) { s->image = redSquare(); }, "", true},
        {"nothing", [](auto*) {}, "", false},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case, loaded without being pushed, so the inputs alone decide
        // the overlay.
        DrawingMainViewController screen;
        c.inputs(&screen);
        screen.loadViewIfNeeded();
        EXPECT_EQ(screen.overlayAddress(), c.expectedAddress);
        // A ready image shows at once; an address never shows before it arrived.
        EXPECT_EQ(!screen.centreImageView->image().isNull(), c.expectsReadyImage);
    }
}

TEST_F(DrawingMainTest, SelectedDrawingArrivesFromItsAddress)
{
    // A local HTTP server serves a 40×40 red PNG, and the selected drawing's URL is pointed at it.
    const QByteArray png = pngBytes(QSize(40, 40), Qt::red);
    LocalHttpServer server;
    server.route("GET", "/drawing.png", LocalHttpServer::text(200, png, "image/png"));

    auto category = categoryWithSelected(1);
    category->drawingArray[1]->url = server.url("/drawing.png").toString();
    DrawingMainViewController* screen = open([&](auto* s) { s->categoryModel = category; });

    // The download arrives asynchronously, so the test waits until the overlay has an image and
    // then checks one of its pixels.
    ASSERT_TRUE(waitUntil([&] { return !screen->centreImageView->image().isNull(); }));
    EXPECT_EQ(screen->centreImageView->image().pixelColor(5, 5), QColor(Qt::red));
}

// ---- Opacity ----------------------------------------------------------------------

TEST_F(DrawingMainTest, OpacitySliderSetsLabelAndPictureAlpha)
{
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    // The panel shown first, at the designed starting value.
    EXPECT_FALSE(screen->opacityView->isHidden());
    EXPECT_EQ(screen->opacityLabel->text(), "50%");

    struct Row {
        double value;
        QString label;
        double alpha;
    };
    // The label cuts off, so 37.9 reads "37%" and 99.99 reads "99%". The alpha is the unrounded
    // value over 100: 0.379 and 0.9999.
    for (const Row& row : {Row{37.9, "37%", 0.379}, Row{0, "0%", 0}, Row{100, "100%", 1}, Row{99.99, "99%", 0.9999}}) {
        screen->opacitySlider->setValue(row.value, true);
        EXPECT_EQ(screen->opacityLabel->text(), row.label) << row.value;
        EXPECT_NEAR(screen->centreImageView->opacity(), row.alpha, 1e-9) << row.value;
    }
}

TEST_F(DrawingMainTest, DraggingTheSliderKnobChangesOpacity)
{
    DrawingMainViewController* screen = open();
    TracingSlider* slider = screen->opacitySlider;
    // The knob is dragged left by the slider's full width, which runs past its start, so the value
    // stops at 0.
    dragMouse(slider, QPointF(slider->knobCentreX(), slider->height() / 2.0), QPointF(-slider->width(), 0));
    EXPECT_EQ(screen->opacityLabel->text(), "0%");
    EXPECT_EQ(screen->centreImageView->opacity(), 0);
}

// A desktop slider: the arrow keys move it a step, the page keys ten, Home
// and End to its ends, a wheel notch three steps (up or right is more).
struct SliderInputCase {
    const char* name;
    std::function<void(QWidget* window, TracingSlider* slider)> input;
    QString label;
};

class OpacitySliderInput : public DrawingMainTest, public ::testing::WithParamInterface<SliderInputCase> {};

TEST_P(OpacitySliderInput, MovesLikeADesktopSlider)
{
    const SliderInputCase& c = GetParam();
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    // Activating the window lets key events reach its focus widget.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    TracingSlider* slider = screen->opacitySlider;
    // The user clicks the knob where it is, which gives the slider the keys.
    sendMouse(slider, QEvent::MouseButtonPress, QPointF(slider->knobCentreX(), slider->height() / 2.0));
    sendMouse(slider, QEvent::MouseButtonRelease, QPointF(slider->knobCentreX(), slider->height() / 2.0));
    ASSERT_EQ(screen->opacityLabel->text(), "50%");
    ASSERT_EQ(window->focusWidget(), slider);

    c.input(window, slider);
    EXPECT_EQ(screen->opacityLabel->text(), c.label);
    // Whatever the input, the picture's opacity follows the slider value over 100.
    EXPECT_NEAR(screen->centreImageView->opacity(), slider->value() / 100.0, 1e-9);
}

auto key(int key)
{
    // The key is sent to the window, and focus routes it to the slider.
    return [key](QWidget* window, TracingSlider*) { DesktopInput::pressKey(window, key); };
}
auto wheel(QPoint angle)
{
    // The wheel call must itself return true, as well as the value checked after it.
    return [angle](QWidget*, TracingSlider* slider) { EXPECT_TRUE(DesktopInput::wheel(slider, angle)); };
}

// Worked values from 50%: arrows 51/49, page keys 60/40, Home 0, End 100. One notch up (120) gives
// 3 steps, 53; two notches down (-240) give 44. A horizontal -120 counts as "more", 53. Two half
// notches of 60 add up to one notch, 53.
INSTANTIATE_TEST_SUITE_P(Cases, OpacitySliderInput,
                         ::testing::Values(SliderInputCase{"right arrow", key(Qt::Key_Right), "51%"},
                                           SliderInputCase{"up arrow", key(Qt::Key_Up), "51%"},
                                           SliderInputCase{"left arrow", key(Qt::Key_Left), "49%"},
                                           SliderInputCase{"down arrow", key(Qt::Key_Down), "49%"},
                                           SliderInputCase{"page up", key(Qt::Key_PageUp), "60%"},
                                           SliderInputCase{"page down", key(Qt::Key_PageDown), "40%"},
                                           SliderInputCase{"home", key(Qt::Key_Home), "0%"},
                                           SliderInputCase{"end", key(Qt::Key_End), "100%"},
                                           SliderInputCase{"wheel up a notch", wheel({0, 120}), "53%"},
                                           SliderInputCase{"wheel down two notches", wheel({0, -240}), "44%"},
                                           SliderInputCase{"a swipe to the right", wheel({-120, 0}), "53%"},
                                           SliderInputCase{"half a notch twice",
                                                           [](QWidget*, TracingSlider* slider) {
                                                               DesktopInput::wheel(slider, {0, 60});
                                                               DesktopInput::wheel(slider, {0, 60});
                                                           },
                                                           "53%"}),
                         CaseName());

// ---- Panels -----------------------------------------------------------------------

TEST_F(DrawingMainTest, ToolButtonSlidesTheSheetDownSwitchesAndSlidesBack)
{
    DrawingMainViewController* screen = open();
    const double sheet = screen->presentView->height();
    // At the start the switch sits lower than the sheet's height by kSegmentHiddenExtra, so it is
    // out of sight.
    EXPECT_EQ(screen->segmentViewTranslation(), sheet + DrawingMainViewController::kSegmentHiddenExtra);
    // The haptic count is reset so that only this click's impact is counted.
    Haptics::resetCount();

    screen->zoomButton->click();
    EXPECT_EQ(Haptics::impactCount(), 1);
    EXPECT_TRUE(screen->zoomButton->isSelected());
    EXPECT_FALSE(screen->opacityButton->isSelected());
    EXPECT_FALSE(screen->cameraButton->isSelected());
    EXPECT_TRUE(screen->tabBarBackgroundView->isHidden());

    // At 0.15 s the sheet is partway down and the old panel still shows.
    clock.advance(0.15);
    EXPECT_GT(screen->presentViewTranslation(), 0);
    EXPECT_TRUE(screen->zoomView->isHidden()) << "panels switch only once the sheet is down";

    // At 0.31 s in all, the sheet is down and the panels have switched, while the tool bar's
    // backdrop stays hidden.
    clock.advance(0.16);
    EXPECT_FALSE(screen->zoomView->isHidden());
    EXPECT_TRUE(screen->opacityView->isHidden());
    EXPECT_TRUE(screen->cameraPhotoView->isHidden());
    EXPECT_TRUE(screen->cameraVideoView->isHidden());
    EXPECT_TRUE(screen->tabBarBackgroundView->isHidden());

    // At 0.66 s in all, the sheet is back up and the backdrop shows again.
    clock.advance(0.35);
    EXPECT_EQ(screen->presentViewTranslation(), 0);
    EXPECT_FALSE(screen->tabBarBackgroundView->isHidden());
    // The photo/video switch belongs to the camera panel only.
    EXPECT_EQ(screen->segmentViewTranslation(), sheet + DrawingMainViewController::kSegmentHiddenExtra);
}

// Whether the user can see any of the photo/video switch now: the window
// drawn with it and without it differ where it lies.
bool switchIsSeen(DrawingMainViewController* screen, QWidget* window)
{
    // Returns false when the strip is hidden or lies wholly outside the window. Otherwise any
    // pixel that differs between the grabs taken with and without it counts as seen. Hiding and
    // showing it again leaves its state as before.
    QWidget* strip = screen->segmentView;
    if (!strip->isVisible())
        return false;
    const QRect area = QRect(strip->mapTo(window, QPoint(0, 0)), strip->size()).intersected(window->rect());
    if (area.isEmpty())
        return false;
    const QImage with = window->grab(area).toImage();
    strip->hide();
    const QImage without = window->grab(area).toImage();
    strip->show();
    return with != without;
}

struct PanelSwitchCase {
    std::string name;
    std::vector<std::string> before; // tool buttons tapped (and settled) first
    std::string tapped;
    double seenUntil; // the switch may show until then (it slides away or in)
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const PanelSwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelSwitchTest : public DrawingMainTest, public ::testing::WithParamInterface<PanelSwitchCase> {};

// Frame by frame through a panel change: away from the camera panel, once
// nothing of the switch should show, nothing does, also while the tool
// bar's backdrop is hidden; back on the camera panel, it shows again.
TEST_P(PanelSwitchTest, PhotoVideoSwitchStaysOutOfSight)
{
    const PanelSwitchCase& c = GetParam();
    DrawingMainViewController* screen = open();
    const std::map<std::string, TracingButton*> tools{
        {"camera", screen->cameraButton}, {"opacity", screen->opacityButton}, {"zoom", screen->zoomButton}};
    // Each earlier tap is given a second to settle, so the tapped change starts from a resting
    // panel.
    for (const std::string& name : c.before) {
        tools.at(name)->click();
        advance(1.0);
    }
    // With no earlier taps the opacity panel shows, and the switch is seen only when the last
    // earlier tap was the camera.
    EXPECT_EQ(switchIsSeen(screen, window), !c.before.empty() && c.before.back() == "camera");

    tools.at(c.tapped)->click();
    std::vector<double> seenAt;
    // 80 frames of 10 ms, 0.8 s in all, with events processed each frame so the grabs show the
    // latest paint. Frames up to seenUntil are excused, with 1e-9 against rounding.
    // CameraToOpacity excuses kPanelSlideDuration while the switch slides away; ZoomToCamera
    // excuses all frames, since the switch slides in.
    for (int frame = 1; frame <= 80; ++frame) {
        clock.advance(0.01);
        QCoreApplication::processEvents();
        if (frame * 0.01 > c.seenUntil + 1e-9 && switchIsSeen(screen, window))
            seenAt.push_back(frame * 0.01);
    }
    EXPECT_TRUE(seenAt.empty()) << "seen at " << ::testing::PrintToString(seenAt) << " s";
    // After the change the tool bar's backdrop shows again.
    EXPECT_FALSE(screen->tabBarBackgroundView->isHidden());
    EXPECT_EQ(switchIsSeen(screen, window), c.tapped == "camera");
}

// Test names come from each case's name field through the lambda.
INSTANTIATE_TEST_SUITE_P(
    Panels, PanelSwitchTest,
    ::testing::Values(
        PanelSwitchCase{"OpacityToZoom", {}, "zoom", 0}, PanelSwitchCase{"ZoomToOpacity", {"zoom"}, "opacity", 0},
        PanelSwitchCase{"CameraToOpacity", {"camera"}, "opacity", DrawingMainViewController::kPanelSlideDuration},
        PanelSwitchCase{"CameraToZoom", {"camera"}, "zoom", DrawingMainViewController::kPanelSlideDuration},
        PanelSwitchCase{"ZoomToCamera", {"zoom"}, "camera", 1.0}),
    [](const ::testing::TestParamInfo<PanelSwitchCase>& info) { return info.param.name; });

TEST_F(DrawingMainTest, TappingTheSelectedToolDoesNothing)
{
    DrawingMainViewController* screen = open();
    Haptics::resetCount();
    // Opacity is the panel shown first, so this tap is on the selected tool: no haptic, the
    // backdrop stays, and the sheet does not move.
    screen->opacityButton->click();
    EXPECT_EQ(Haptics::impactCount(), 0);
    EXPECT_FALSE(screen->tabBarBackgroundView->isHidden());
    clock.advance(0.1);
    EXPECT_EQ(screen->presentViewTranslation(), 0);
}

TEST_F(DrawingMainTest, CameraPanelAlwaysOpensOnThePhotoControls)
{
    DrawingMainViewController* screen = open();
    const QColor purple = Assets::color("LightPurple");

    screen->cameraButton->click();
    // 0.7 s is enough for the slide to finish. A translation of 0 means the switch is fully in.
    clock.advance(0.7);
    EXPECT_EQ(screen->segmentViewTranslation(), 0);
    EXPECT_FALSE(screen->cameraPhotoView->isHidden());

    // Choosing video hides the photo controls and moves the indicator to kVideoSegmentLeading. The
    // title colours swap, with purple marking the chosen side.
    screen->cameraSegmentVideoButton->click();
    clock.advance(0.35);
    EXPECT_TRUE(screen->cameraPhotoView->isHidden());
    EXPECT_FALSE(screen->cameraVideoView->isHidden());
    EXPECT_EQ(screen->cameraVideoSegmentLeadingConstraint(), DrawingMainViewController::kVideoSegmentLeading);
    EXPECT_EQ(screen->segmentIndicatorOffset(), DrawingMainViewController::kVideoSegmentLeading);
    EXPECT_EQ(screen->cameraSegmentVideoButton->titleColor(), purple);
    EXPECT_EQ(screen->cameraSegmentPhotoButton->titleColor(), QColor(Qt::white));

    // Leaving the camera panel pushes the switch below the sheet. Coming back has to reset it to
    // photo.
    screen->opacityButton->click();
    clock.advance(0.7);
    EXPECT_GT(screen->segmentViewTranslation(), screen->presentView->height());
    screen->cameraButton->click();
    clock.advance(0.7);

    EXPECT_FALSE(screen->cameraPhotoView->isHidden());
    EXPECT_TRUE(screen->cameraVideoView->isHidden());
    EXPECT_EQ(screen->cameraSegmentPhotoButton->titleColor(), purple);
    EXPECT_EQ(screen->cameraSegmentVideoButton->titleColor(), QColor(Qt::white));
    // The indicator returns to 0, while the leading constraint keeps the video value the switch
    // last set.
    EXPECT_EQ(screen->segmentIndicatorOffset(), 0);
    // The switch's own offset keeps what the switch last gave it.
    EXPECT_EQ(screen->cameraVideoSegmentLeadingConstraint(), DrawingMainViewController::kVideoSegmentLeading);
    EXPECT_EQ(screen->segmentViewTranslation(), 0);
}

TEST_F(DrawingMainTest, OverlayBoxIsSquareOnceShown)
{
    DrawingMainViewController* screen = open();
    EXPECT_EQ(screen->widthConstraint(), 342);
    EXPECT_EQ(screen->heightConstraint(), 342);
    // 342 is the box's side once shown, in both constraints and in the scroll view's own rect.
    EXPECT_EQ(screen->centreScrollView->rect().size(), QSizeF(342, 342));
}

// A window shorter than the device's screen, as on a small desktop screen:
// the picture opens whole between the top buttons and the panels, at the
// size it has on the device's own screen where that fits.
struct ShortWindowCase {
    std::string name;
    bool tablet;
    QSize window;
    QSize picture;
    // Worked widths: the wide tablet picture keeps 772, and the phone window of its full height
    // gives 342.
    double expectedWidth; // 0: only that it shows whole
};

TEST_F(DrawingMainTest, OnAShortWindowThePictureOpensWholeAndKeepsTheUsersMoves)
{
    const std::vector<ShortWindowCase> cases{
        {"tablet on a 768-pixel screen, a square picture", true, {820, 747}, {600, 600}, 0},
        {"tablet on a 768-pixel screen, a wide picture keeps its size", true, {820, 747}, {800, 200}, 772},
        {"phone on a 600-pixel screen, a tall picture", false, {390, 552}, {300, 600}, 0},
        {"phone of its own height", false, {390, 844}, {600, 600}, 342},
    };
    for (const ShortWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the profile with its screen size set to the window size, so the device looks
        // as short as the window.
        DeviceProfile device = c.tablet ? DeviceProfile::tablet() : DeviceProfile::phone();
        device.screenSize = QSizeF(c.window);
        Device::setCurrent(device);
        // Each case replaces the fixture's window, root and navigation, so open() and push() work
        // inside this case's window.
        window = Application::shared().createWindow(device);
        root = new ViewController;
        navigation = new NavigationController(root);
        window->setRootViewController(navigation);
        window->show();
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::red);
        DrawingMainViewController* screen = open([&](auto* s) { s->image = picture; });

        TracePictureItem* overlay = screen->centreImageView;
        // The picture's image rect mapped to scene coordinates, so it can be compared with the
        // widgets' geometry.
        const QRectF shown = overlay->mapToScene(overlay->imageRect()).boundingRect();
        const QRect buttons = screen->flashButton->geometry();
        EXPECT_GE(shown.top(), buttons.y() + buttons.height()) << "under the top buttons";
        // The bound is the switch's y minus its translation.
        EXPECT_LE(shown.bottom(), screen->segmentView->geometry().y() - screen->segmentViewTranslation())
            << "behind the photo/video switch";
        EXPECT_LT(shown.bottom(), screen->presentView->geometry().y()) << "behind the panel";
        // A width of 0 skips this check, and then only the bounds above apply.
        if (c.expectedWidth > 0)
            EXPECT_NEAR(shown.width(), c.expectedWidth, 1e-6);

        // The user's move and scale stay as they are when the screen comes back.
        const QPointF boxCentre = screen->centreScrollView->sceneBoundingRect().center();
        // A drag of (20, 30) from the box centre, then a Ctrl+wheel scale at the moved centre.
        dragMouse(viewport(screen), boxCentre, QPointF(20, 30));
        wheel(screen, boxCentre + QPointF(20, 30), 120, Qt::ControlModifier);
        const TraceTransform moved = screen->centreScrollView->traceTransform();
        // Covering the screen and popping back must not reset what the user did: both the
        // transform and the box centre stay.
        push(new ViewController);
        navigation->popViewController(true);
        advance(1.0);
        EXPECT_EQ(screen->centreScrollView->traceTransform(), moved);
        EXPECT_EQ(screen->centreScrollView->sceneBoundingRect().center(), boxCentre + QPointF(20, 30));
    }
}

// ---- Rate prompt ----------------------------------------------------------------

TEST_F(DrawingMainTest, EveryThirdOpeningAsksForTheNewRateScreen)
{
    Storyboard::registerScreen("Settings", "RateUsNewViewController", [] { return new RateUsNewViewController; });
    // The remote flag is switched on, so the newer rate screen is the one asked for.
    setRemoteShowNewReviewScreen(true);
    const QString key = keyText(DefaultsKey::KDRAWINGSCREENVIEWCOUNT);
    // The stored count is removed, so counting starts from zero.
    UserDefaults::standard().removeObjectForKey(key);

    QList<int> askedOn;
    for (int opening = 1; opening <= 6; ++opening) {
        commonNavigator().openDrawing(redSquare(), nullptr, nullptr, nullptr, root);
        advance(1.0);
        if (className(navigation->presentedViewController()) == "RateUsNewViewController")
            askedOn << opening;
        // Any presented prompt is dismissed and the stack popped before the next opening.
        navigation->dismiss(false);
        navigation->popToRootViewController(false);
        advance(0.5);
    }
    // With the count starting from zero, openings 3 and 6 ask, and the stored count ends at 6.
    EXPECT_EQ(askedOn, QList<int>({3, 6}));
    EXPECT_EQ(UserDefaults::standard().integerForKey(key), 6);
}

// ---- Gestures -------------------------------------------------------------------

TEST_F(DrawingMainTest, PictureTargetMovesOnlyThePictureAndOnlyFromThePicture)
{
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    const QPointF boxCentre = screen->centreScrollView->rect().center();

    // A drag from the box centre moves only the picture. The camera image and the "all" layer stay
    // at identity.
    dragMouse(viewport(screen), boxCentre, QPointF(30, -10));
    EXPECT_EQ(moved(screen->centreScrollView), QPointF(30, -10));
    EXPECT_TRUE(screen->cameraView->traceTransform().isIdentity());
    EXPECT_TRUE(screen->allScrollableView->traceTransform().isIdentity());

    // A drag that starts beside the picture does not move it.
    dragMouse(viewport(screen), QPointF(8, boxCentre.y()), QPointF(30, 0));
    EXPECT_EQ(moved(screen->centreScrollView), QPointF(30, -10));
}

TEST_F(DrawingMainTest, ZoomPanelChoosesWhatTheFingersMove)
{
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    const QPointF boxCentre = screen->centreScrollView->rect().center();
    const QPointF besideBox(8, boxCentre.y());

    // With the camera target chosen, a drag that starts beside the box moves the camera image.
    screen->zoomCameraButton->click();
    EXPECT_EQ(screen->target(), TraceTarget::Camera);
    dragMouse(viewport(screen), besideBox, QPointF(0, 40));
    EXPECT_EQ(moved(screen->cameraView), QPointF(0, 40));
    EXPECT_TRUE(screen->centreScrollView->traceTransform().isIdentity());

    screen->zoomPictureButton->click();
    dragMouse(viewport(screen), boxCentre, QPointF(12, 0));
    EXPECT_EQ(moved(screen->centreScrollView), QPointF(12, 0));
    EXPECT_EQ(moved(screen->cameraView), QPointF(0, 40)) << "the camera image stays where it was left";

    // The drag starts at the centre shifted by 12, where the picture now is. It adds 5 to make 17,
    // and passing through All in between leaves the "all" layer untouched.
    screen->zoomAllButton->click();
    screen->zoomPictureButton->click();
    dragMouse(viewport(screen), boxCentre + QPointF(12, 0), QPointF(5, 0));
    EXPECT_TRUE(screen->allScrollableView->traceTransform().isIdentity());
    EXPECT_EQ(moved(screen->centreScrollView), QPointF(17, 0));
}

TEST_F(DrawingMainTest, ZoomButtonsShowTheChosenTarget)
{
    DrawingMainViewController* screen = open();
    const QColor purple = Assets::color("LightPurple");
    const QColor grey = Assets::color("GreyColor");

    screen->zoomAllButton->click();
    EXPECT_EQ(screen->zoomAllButton->titleColor(), purple);
    EXPECT_EQ(screen->zoomCameraButton->titleColor(), grey);
    EXPECT_EQ(screen->zoomPictureButton->titleColor(), grey);
    // After 0.25 s the selection indicator sits under the All button, to within a pixel.
    clock.advance(0.25);
    EXPECT_NEAR(screen->zoomSegmentSelectedView->geometry().center().x(),
                screen->zoomAllButton->geometry().center().x(), 1.0);
}

TEST_F(DrawingMainTest, WheelPinchesAndTurnsTheAllTargetAboutItsCentre)
{
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    screen->zoomAllButton->click();
    const QPointF screenCentre = screen->allScrollableView->rect().center();
    const QPointF boxBefore = screen->centreScrollView->sceneBoundingRect().center();

    // Ctrl plus one notch scales the "all" layer by kWheelScalePerNotch about its centre. The box
    // centre's offset from the screen centre and the box's 342 width both grow by that factor.
    wheel(screen, QPointF(60, 60), 120, Qt::ControlModifier);
    const double s = TracingGestureView::kWheelScalePerNotch;
    EXPECT_NEAR(screen->allScrollableView->traceTransform().scaleFactor(), s, 1e-9);
    EXPECT_TRUE(screen->centreScrollView->traceTransform().isIdentity());
    const QPointF boxAfter = screen->centreScrollView->sceneBoundingRect().center();
    EXPECT_NEAR(boxAfter.x() - screenCentre.x(), (boxBefore.x() - screenCentre.x()) * s, 1e-6);
    EXPECT_NEAR(boxAfter.y() - screenCentre.y(), (boxBefore.y() - screenCentre.y()) * s, 1e-6);
    EXPECT_NEAR(screen->centreScrollView->sceneBoundingRect().width(), 342 * s, 1e-6);

    // Shift with -240 is two notches down, giving -2 × kWheelTurnPerNotchDegrees, converted to
    // radians.
    wheel(screen, QPointF(60, 60), -240, Qt::ShiftModifier);
    EXPECT_NEAR(screen->allScrollableView->traceTransform().rotationAngle(),
                -2 * TracingGestureView::kWheelTurnPerNotchDegrees * M_PI / 180, 1e-9);

    // A plain wheel is no gesture.
    const TraceTransform settled = screen->allScrollableView->traceTransform();
    wheel(screen, QPointF(60, 60), 120, Qt::NoModifier);
    // Without a modifier the wheel leaves the transform exactly as it was.
    EXPECT_EQ(screen->allScrollableView->traceTransform(), settled);
}

TEST_F(DrawingMainTest, TwoFingersPinchTurnAndDragTogether)
{
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    QWidget* target = viewport(screen);
    const QPointF c = screen->centreScrollView->rect().center();
    // A touch device with two touch points, so that two fingers can be reported.
    QPointingDevice device("test touch screen", 4242, QInputDevice::DeviceType::TouchScreen,
                           QPointingDevice::PointerType::Finger,
                           QInputDevice::Capability::Position | QInputDevice::Capability::Area, 2, 0);
    auto touch = [&](QEvent::Type type, QList<QEventPoint> points) {
        QTouchEvent event(type, &device, Qt::NoModifier, points);
        QCoreApplication::sendEvent(target, &event);
    };
    auto point = [&](int id, QEventPoint::State state, QPointF at) {
        return QEventPoint(id, state, at, target->mapToGlobal(at));
    };

    // Fingers 40 apart, level; then 80 apart, a quarter turn, the midpoint 10 lower.
    touch(QEvent::TouchBegin, {point(1, QEventPoint::Pressed, c + QPointF(-20, 0))});
    touch(QEvent::TouchUpdate,
          {point(1, QEventPoint::Stationary, c + QPointF(-20, 0)), point(2, QEventPoint::Pressed, c + QPointF(20, 0))});
    touch(QEvent::TouchUpdate,
          {point(1, QEventPoint::Updated, c + QPointF(0, -30)), point(2, QEventPoint::Updated, c + QPointF(0, 50))});
    touch(QEvent::TouchEnd,
          {point(1, QEventPoint::Released, c + QPointF(0, -30)), point(2, QEventPoint::Released, c + QPointF(0, 50))});

    const TraceTransform& t = screen->centreScrollView->traceTransform();
    EXPECT_NEAR(t.scaleFactor(), 2.0, 1e-9);
    EXPECT_NEAR(t.rotationAngle(), M_PI / 2, 1e-9);
    // The midpoint moved 10 down before the turn and scale of that report.
    EXPECT_NEAR(t.tx, 0, 1e-9);
    EXPECT_NEAR(t.ty, 10, 1e-9);
}

// ---- Torch ------------------------------------------------------------------------

TEST_F(DrawingMainTest, FlashButtonFollowsTheTorch)
{
    DrawingMainViewController* screen = open();
    SyntheticCameraSource* camera = lastCamera();
    ASSERT_NE(camera, nullptr);

    screen->flashButton->click();
    EXPECT_TRUE(camera->isTorchOn());
    EXPECT_TRUE(screen->flashButton->isSelected());
    screen->flashButton->click();
    EXPECT_FALSE(camera->isTorchOn());
    EXPECT_FALSE(screen->flashButton->isSelected());
}

TEST_F(DrawingMainTest, FlashButtonNeverShowsOnWithoutATorch)
{
    // Set before open(), so the camera created for the screen has no torch.
    cameraSetup.hasTorch = false;
    DrawingMainViewController* screen = open();
    screen->flashButton->click();
    EXPECT_FALSE(screen->flashButton->isSelected());
}

// ---- Without a camera -------------------------------------------------------------

TEST_F(DrawingMainTest, WithoutACameraTheScreenStillWorks)
{
    // With no camera, the screen still has a session. It reports itself unavailable, and the
    // camera view shows it.
    cameraSetup.kind = CameraSetup::Kind::None;
    DrawingMainViewController* screen = open([](auto* s) { s->image = redSquare(); });
    ASSERT_NE(screen->session(), nullptr);
    EXPECT_FALSE(screen->session()->available());
    EXPECT_EQ(screen->cameraView->source(), screen->session());

    // The camera area is not a black hole: it shows the "no camera" notice.
    const QImage shot = screen->sceneView()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A point at 2% of the width and half the height must not be black, so the camera area is
    // drawn.
    const QPoint side(shot.width() * 2 / 100, shot.height() / 2);
    EXPECT_NE(shot.pixelColor(side), QColor(Qt::black));
    int lightPixels = 0;
    const int middleY = shot.height() / 2;
    // Counts pixels with a grey level above 120 in the 240 rows around the middle. More than 50
    // such pixels show that the notice's text and icon are drawn.
    for (int y = middleY - 120; y < middleY + 120; ++y)
        for (int x = 0; x < shot.width(); ++x)
            lightPixels += qGray(shot.pixel(x, y)) > 120;
    EXPECT_GT(lightPixels, 50) << "the notice's text and icon";

    // Opacity and gestures still work.
    screen->opacitySlider->setValue(20, true);
    EXPECT_EQ(screen->opacityLabel->text(), "20%");
    dragMouse(viewport(screen), screen->centreScrollView->rect().center(), QPointF(10, 0));
    EXPECT_EQ(moved(screen->centreScrollView), QPointF(10, 0));

    // Capture produces nothing.
    screen->cameraButton->click();
    advance(1.0);
    screen->cameraPhotoButton->click();
    advance(1.0);
    screen->cameraSegmentVideoButton->click();
    advance(0.5);
    screen->cameraVideoButton->click();
    advance(3.0);
    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(screen->cameraVideoTimeLabel->isHidden());
    EXPECT_EQ(screen->cameraVideoTimeLabel->text(), "00:00:00");
    EXPECT_EQ(top(), screen);
}

TEST_F(DrawingMainTest, LightButtonPresentsTheHowToSheetOverTheRunningCamera)
{
    DrawingMainViewController* screen = open();
    // Not in this build yet: nothing happens.
    screen->lightButton->click();
    advance(1.0);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);

    // Registered under the right name but as another class, so nothing is presented.
    Storyboard::registerScreen("Drawing", "DrawingLearnHowToDoPresentViewController",
                               [] { return new SomeOtherSheet; });
    screen->lightButton->click();
    advance(1.0);
    EXPECT_EQ(navigation->presentedViewController(), nullptr) << "a screen of another class is refused";

    Storyboard::registerScreen("Drawing", "DrawingLearnHowToDoPresentViewController",
                               [] { return new DrawingLearnHowToDoPresentViewController; });
    // The torch is switched on before the sheet, so the test can see it survive the presentation.
    screen->flashButton->click();
    screen->lightButton->click();
    advance(1.0);
    ViewController* sheet = navigation->presentedViewController();
    EXPECT_EQ(className(sheet), "DrawingLearnHowToDoPresentViewController");
    ASSERT_NE(sheet, nullptr);
    // The Automatic style leaves the tracing screen beneath the sheet, so its camera keeps
    // running.
    EXPECT_EQ(sheet->modalPresentationStyle(), ViewController::ModalPresentationStyle::Automatic);
    // The tracing screen still shows beneath the sheet: its camera goes on.
    EXPECT_TRUE(lastCamera()->isRunning());
    EXPECT_TRUE(lastCamera()->isTorchOn());
}

TEST_F(DrawingMainTest, BackButtonAndEscapeReturnToTheRoot)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "back button");
        // An extra screen sits between root and the tracing screen, yet both ways of leaving end
        // on root with one controller on the stack.
        push(new ViewController);
        DrawingMainViewController* screen = open();
        if (escape)
            DesktopInput::pressKey(window, Qt::Key_Escape);
        else
            screen->backButton->click();
        advance(1.0);
        EXPECT_EQ(top(), root);
        EXPECT_EQ(stackCount(), 1);
    }
}

// Pinch and twist need fingers: with a mouse the hint names the wheel's ways,
// in the width the panel gives it.
TEST_F(DrawingMainTest, ZoomHintNamesTheWaysOfThePointer)
{
    struct Row {
        bool touchScreen;
        QString hint;
    };
    for (const Row& row : {Row{false, "Drag to move \u00B7 Ctrl+wheel to scale \u00B7 Shift+wheel to rotate"},
                           Row{true, "Drag to move \u00B7 pinch to scale \u00B7 twist to rotate"}}) {
        SCOPED_TRACE(row.touchScreen ? "touch screen" : "mouse");
        // The touch-screen override is set only for opening and cleared right after. The hint is
        // checked later, so its text is fixed when the screen is made.
        Device::setTouchScreenForTesting(row.touchScreen);
        DrawingMainViewController* screen = open();
        Device::setTouchScreenForTesting(std::nullopt);
        screen->zoomButton->click();
        advance(1.0);
        // The hint is found by its object name inside the zoom panel.
        auto* hint = screen->zoomView->findChild<QLabel*>(QStringLiteral("zoomHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), row.hint);
        EXPECT_TRUE(hint->isVisible());
        // The text's width in the label's font must fit the label, so the hint is never clipped.
        EXPECT_LE(hint->fontMetrics().horizontalAdvance(hint->text()), hint->width());
        // Popping to root and letting time pass leaves a clean stack for the next row.
        navigation->popToRootViewController(false);
        advance(1.0);
    }
}

} // namespace drawingmaintest

#include "DrawingMainScreenTest.moc"
