/*
 * Tests the camera screen and the simple overlay screen on the TracingScreenTest fixture. SetUp
 * swaps the image picker's library chooser for a stub that records the folder it was given and
 * answers at once with `libraryAnswer`; TearDown puts the previous chooser back. `open` presents
 * the camera the way the tab frame does, and whatever picture the screen hands on lands in
 * `handedOn`. Each test presses buttons, lets queued work run with `advance` or
 * `clock.runPending`, then checks the live or preview layout with `expectLive` and
 * `expectPreview`.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <optional>

#include "TracingTestSupport.h"
#include "support/QtPrinters.h"
#include "components/ImagePickerController.h"
#include "components/ImageView.h"
#include "core/CommonNavigator.h"
#include "platform/base/AppPaths.h"
#include "platform/ui/Storyboard.h"
#include "tracing/CameraViewController.h"
#include "tracing/SimpleOverlayViewController.h"
#include "tracing/TracingCameraView.h"
#include "tracing/TracingWidgets.h"

namespace {

class CameraScreenTest : public TracingScreenTest {
protected:
    void SetUp() override
    {
        TracingScreenTest::SetUp();
        // The chooser is a static hook, so the one it replaces is kept and restored in TearDown;
        // otherwise later tests would still get this stub. The stub answers synchronously with
        // whatever `libraryAnswer` holds at the moment of the click.
        m_savedChooser = ImagePickerController::setLibraryChooser(
            [this](QWidget*, const QString& folder, std::function<void(std::optional<QString>)> answer) {
                chooserFolder = folder;
                answer(libraryAnswer);
            });
    }
    void TearDown() override
    {
        ImagePickerController::setLibraryChooser(std::move(m_savedChooser));
        TracingScreenTest::TearDown();
    }

    // Opens the camera screen the way the tab frame does.
    CameraViewController* open()
    {
        // The completion only stores the picture; `advance(1.0)` lets the presentation run. The
        // result is null if anything other than a CameraViewController ended up presented.
        commonNavigator().openCamera([this](const QImage& image) { handedOn = image; }, root);
        advance(1.0);
        return qobject_cast<CameraViewController*>(navigation->presentedViewController());
    }

    QString writePicture(QColor colour)
    {
        // The pictures folder under the test's private home may not exist yet, so it is made
        // before saving. At 50×80 the picture is small and not 4:3, so a test can tell the whole
        // picture from a crop.
        QDir().mkpath(AppPaths::picturesDir());
        const QString path = QDir(AppPaths::picturesDir()).filePath("picked.png");
        QImage image(50, 80, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
        return path;
    }

    static void expectLive(CameraViewController* screen)
    {
        // Live means the camera and capture views are shown, while the preview is hidden and empty
        // and has no retake or continue buttons.
        EXPECT_EQ(screen->displayState(), CameraViewController::DisplayState::Live);
        EXPECT_TRUE(screen->cameraView->isVisible());
        EXPECT_TRUE(screen->cameraCaptureView->isVisible());
        EXPECT_FALSE(screen->previewImageView->isVisible());
        EXPECT_TRUE(screen->previewImageView->image().isNull());
        EXPECT_FALSE(screen->retakeButton->isVisible());
        EXPECT_FALSE(screen->continueButton->isVisible());
    }

    static void expectPreview(CameraViewController* screen)
    {
        // Preview is the exact reverse of `expectLive` on every one of the same six views.
        EXPECT_EQ(screen->displayState(), CameraViewController::DisplayState::Preview);
        EXPECT_FALSE(screen->cameraView->isVisible());
        EXPECT_FALSE(screen->cameraCaptureView->isVisible());
        EXPECT_TRUE(screen->previewImageView->isVisible());
        EXPECT_FALSE(screen->previewImageView->image().isNull());
        EXPECT_TRUE(screen->retakeButton->isVisible());
        EXPECT_TRUE(screen->continueButton->isVisible());
    }

    // What the stub chooser answers. `std::nullopt` acts as a cancelled pick, and it must be set
    // before the gallery button is clicked.
    std::optional<QString> libraryAnswer;
    QString chooserFolder;
    // Stays empty until the camera's completion runs.
    std::optional<QImage> handedOn;

private:
    // The chooser that was installed before SetUp, restored in TearDown.
    ImagePickerController::LibraryChooser m_savedChooser;
};

TEST_F(CameraScreenTest, ShutterShowsThePhotoAndRetakeGoesBackLive)
{
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    expectLive(screen);
    EXPECT_TRUE(screen->session()->isRunning());

    screen->shutterButton->click();
    // The capture finishes asynchronously. `waitUntil` turns the real event loop, and on each poll
    // `runPending` drains the work queued on the test clock.
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return screen->displayState() == CameraViewController::DisplayState::Preview;
    }));
    expectPreview(screen);
    EXPECT_EQ(screen->previewImageView->contentMode(), ImageView::ContentMode::AspectFill);
    // A shutter shot fills its view (AspectFill), and the test expects it at 320×240.
    EXPECT_EQ(screen->previewImageView->image().size(), QSize(320, 240));

    screen->retakeButton->click();
    expectLive(screen);
}

TEST_F(CameraScreenTest, GalleryPictureIsShownWholeAndRetakeClearsIt)
{
    CameraViewController* screen = open();
    libraryAnswer = writePicture(Qt::magenta);

    screen->galleryButton->click();
    // Lets the chooser's answer be applied and the picker be dismissed before the checks.
    advance(1.0);

    EXPECT_EQ(chooserFolder, AppPaths::picturesDir());
    expectPreview(screen);
    EXPECT_EQ(screen->previewImageView->contentMode(), ImageView::ContentMode::AspectFit);
    // Taken whole, without a crop.
    EXPECT_EQ(screen->previewImageView->image().size(), QSize(50, 80));
    // The camera screen is still the one presented; only the picker above it went away.
    EXPECT_EQ(className(navigation->presentedViewController()), "CameraViewController");
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker has gone";

    screen->retakeButton->click();
    expectLive(screen);
}

TEST_F(CameraScreenTest, CancelledGalleryLeavesTheScreenAsItWas)
{
    CameraViewController* screen = open();
    // A cancel must leave the live camera untouched and no picker behind.
    libraryAnswer = std::nullopt;
    screen->galleryButton->click();
    advance(1.0);
    expectLive(screen);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(CameraScreenTest, ContinueHandsThePictureOnOnlyFromThePreview)
{
    CameraViewController* screen = open();
    // Continue is pressed with no picture. The screen stays presented and nothing is handed on.
    screen->didTapOnButtonContinue();
    advance(1.0);
    EXPECT_EQ(className(navigation->presentedViewController()), "CameraViewController");
    EXPECT_FALSE(handedOn.has_value());

    libraryAnswer = writePicture(Qt::cyan);
    screen->galleryButton->click();
    advance(1.0);
    screen->continueButton->click();
    // Closed at once, without motion; the picture arrives 0.1 s later.
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_FALSE(handedOn.has_value());
    // 0.15 s of test time passes the 0.1 s delay after which the picture is handed on.
    advance(0.15);
    ASSERT_TRUE(handedOn.has_value());
    EXPECT_EQ(handedOn->pixelColor(1, 1), QColor(Qt::cyan));
}

TEST_F(CameraScreenTest, WithoutACameraTheGalleryStillWorks)
{
    // With no camera the session reports unavailable, yet the camera view is still bound to it.
    // The shutter then does nothing and the screen stays live, while the gallery path still
    // reaches the preview and continue.
    cameraSetup.kind = CameraSetup::Kind::None;
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->session()->available());
    EXPECT_EQ(screen->cameraView->source(), screen->session());

    screen->shutterButton->click();
    advance(0.5);
    expectLive(screen);

    libraryAnswer = writePicture(Qt::yellow);
    screen->galleryButton->click();
    advance(1.0);
    expectPreview(screen);
    screen->continueButton->click();
    advance(0.15);
    EXPECT_TRUE(handedOn.has_value());
}

TEST_F(CameraScreenTest, FlashFollowsTheTorchItself)
{
    CameraViewController* screen = open();
    SyntheticCameraSource* camera = lastCamera();
    // The flash button follows the torch's real state rather than its own toggle. After the torch
    // is switched off directly, the next tap turns it on again instead of off.
    screen->flashButton->click();
    EXPECT_TRUE(camera->isTorchOn());
    EXPECT_TRUE(screen->flashButton->isSelected());

    // Switched off elsewhere: the next tap turns it on again.
    ASSERT_TRUE(camera->setTorch(false));
    screen->flashButton->click();
    EXPECT_TRUE(camera->isTorchOn());
    screen->flashButton->click();
    EXPECT_FALSE(camera->isTorchOn());
    EXPECT_FALSE(screen->flashButton->isSelected());
}

// ---- Simple overlay screen ------------------------------------------------------

TEST_F(CameraScreenTest, SimpleOverlayShowsThePictureAtHalfTheSliderValue)
{
    // Made from the "Main" storyboard as the app does; `push` loads its view, and the camera
    // session starts.
    ViewController* made = Storyboard::instantiate("Main", "ViewController");
    auto* screen = qobject_cast<SimpleOverlayViewController*>(made);
    ASSERT_NE(screen, nullptr);
    push(screen);
    EXPECT_FALSE(screen->carImageView->image().isNull());
    EXPECT_TRUE(screen->session()->isRunning());

    // For each slider value the stored alpha equals the value, while the shown opacity is half of
    // it: for example 0.4 gives 0.2, and 0 gives 0.
    for (double value : {1.0, 0.0, 0.4}) {
        screen->opacitySlider->setValue(value, true);
        EXPECT_DOUBLE_EQ(screen->carImageAlpha(), value);
        EXPECT_DOUBLE_EQ(screen->shownOpacity(), 0.5 * value);
    }
}

TEST_F(CameraScreenTest, SimpleOverlayWithoutACameraShowsThePictureOverAnEmptyArea)
{
    cameraSetup.kind = CameraSetup::Kind::None;
    // Built directly instead of from the storyboard. Even without a camera it becomes the top
    // screen and shows its picture.
    auto* screen = new SimpleOverlayViewController;
    push(screen);
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(screen->session()->available());
    EXPECT_FALSE(screen->carImageView->image().isNull());
}

} // namespace
