#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <optional>

#include "TracingTestSupport.h"
#include "components/pictures/ImageView.h"
#include "core/CommonNavigator.h"
#include "platform/base/AppPaths.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibraryView.h"
#include "platform/ui/Storyboard.h"
#include "support/LibraryPicking.h"
#include "support/QtPrinters.h"
#include "tracing/tracing_screen/CameraViewController.h"
#include "tracing/tracing_screen/SimpleOverlayViewController.h"
#include "tracing/tracing_screen/TracingCameraView.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

class CameraScreenTest : public TracingScreenTest {
protected:
    // Taps the gallery button, then the newest picture of the library, and
    // chooses the editor's square: the picture the screen receives.
    void pickFromGallery(CameraViewController* screen)
    {
        screen->galleryButton->click();
        advance(1.0);
        auto* picker = qobject_cast<ImagePickerController*>(screen->presentedViewController());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
        // Records what the library grid listed, so a test can check it against the written file.
        libraryShown = picker->libraryView()->grid()->pictures();
        ASSERT_TRUE(LibraryPicking::pickPicture(picker, 0));
        QPushButton* choose = LibraryPicking::chooseButton(picker);
        ASSERT_NE(choose, nullptr);
        choose->click();
        advance(1.0);
    }

    // Opens the camera screen the way the tab frame does.
    CameraViewController* open()
    {
        // handedOn stays empty until the screen hands a picture on, which lets tests tell "nothing
        // sent" apart from an empty image.
        commonNavigator().openCamera([this](const QImage& image) { handedOn = image; }, root);
        advance(1.0);
        // The camera screen is presented rather than pushed, so it is read from
        // presentedViewController.
        return qobject_cast<CameraViewController*>(navigation->presentedViewController());
    }

    QString writePicture(QColor colour)
    {
        QDir().mkpath(AppPaths::picturesDir());
        const QString path = QDir(AppPaths::picturesDir()).filePath("picked.png");
        // RGB32 has no alpha channel, so the pixelColor checks against opaque colours hold
        // exactly. The same file name is written on every call.
        QImage image(50, 80, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
        return path;
    }

    static void expectLive(CameraViewController* screen)
    {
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
        EXPECT_EQ(screen->displayState(), CameraViewController::DisplayState::Preview);
        EXPECT_FALSE(screen->cameraView->isVisible());
        EXPECT_FALSE(screen->cameraCaptureView->isVisible());
        EXPECT_TRUE(screen->previewImageView->isVisible());
        EXPECT_FALSE(screen->previewImageView->image().isNull());
        EXPECT_TRUE(screen->retakeButton->isVisible());
        EXPECT_TRUE(screen->continueButton->isVisible());
    }

    QStringList libraryShown;
    std::optional<QImage> handedOn;
};

TEST_F(CameraScreenTest, ShutterShowsThePhotoAndRetakeGoesBackLive)
{
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    expectLive(screen);
    EXPECT_TRUE(screen->session()->isRunning());

    screen->shutterButton->click();
    // Capture finishes asynchronously; waitUntil polls, running the clock's pending tasks on each
    // try, until the preview state is reached.
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return screen->displayState() == CameraViewController::DisplayState::Preview;
    }));
    expectPreview(screen);
    EXPECT_EQ(screen->previewImageView->contentMode(), ImageView::ContentMode::AspectFill);
    EXPECT_EQ(screen->previewImageView->image().size(), QSize(320, 240));

    screen->retakeButton->click();
    expectLive(screen);
}

TEST_F(CameraScreenTest, GalleryPictureIsTheEditedSquareAndRetakeClearsIt)
{
    CameraViewController* screen = open();
    const QString picture = writePicture(Qt::magenta);

    pickFromGallery(screen);

    // The library lists exactly the one picture written to the pictures folder.
    EXPECT_EQ(libraryShown, QStringList{picture}) << "the photo library's folder";
    expectPreview(screen);
    EXPECT_EQ(screen->previewImageView->contentMode(), ImageView::ContentMode::AspectFit);
    // The picker's square crop followed the pick.
    EXPECT_EQ(screen->previewImageView->image().size(), QSize(50, 50));
    EXPECT_EQ(screen->previewImageView->image().pixelColor(25, 25), QColor(Qt::magenta));
    // Only the camera screen remains presented on the navigation controller.
    EXPECT_EQ(className(navigation->presentedViewController()), "CameraViewController");
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker has gone";

    screen->retakeButton->click();
    expectLive(screen);
}

TEST_F(CameraScreenTest, CancelledGalleryLeavesTheScreenAsItWas)
{
    CameraViewController* screen = open();
    writePicture(Qt::magenta);
    screen->galleryButton->click();
    advance(1.0);
    auto* picker = qobject_cast<ImagePickerController*>(screen->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->libraryView()->cancelButton()->click();
    advance(1.0);
    expectLive(screen);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(CameraScreenTest, ContinueHandsThePictureOnOnlyFromThePreview)
{
    CameraViewController* screen = open();
    // In the live state continue does nothing: the screen stays presented and no picture is handed
    // on.
    screen->didTapOnButtonContinue();
    advance(1.0);
    EXPECT_EQ(className(navigation->presentedViewController()), "CameraViewController");
    EXPECT_FALSE(handedOn.has_value());

    writePicture(Qt::cyan);
    pickFromGallery(screen);
    screen->continueButton->click();
    // Closed at once, without motion; the picture arrives 0.1 s later.
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_FALSE(handedOn.has_value());
    advance(0.15);
    ASSERT_TRUE(handedOn.has_value());
    EXPECT_EQ(handedOn->pixelColor(1, 1), QColor(Qt::cyan));
    // The file written was 50×80; a 50×50 picture shows that the square crop is what goes on.
    EXPECT_EQ(handedOn->size(), QSize(50, 50)) << "the edited picture goes on";
}

TEST_F(CameraScreenTest, WithoutACameraTheGalleryStillWorks)
{
    cameraSetup.kind = CameraSetup::Kind::None;
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->session()->available());
    // Even without a camera the camera view is still fed by the session; the shutter then does
    // nothing and the screen stays live.
    EXPECT_EQ(screen->cameraView->source(), screen->session());

    screen->shutterButton->click();
    advance(0.5);
    expectLive(screen);

    writePicture(Qt::yellow);
    pickFromGallery(screen);
    expectPreview(screen);
    screen->continueButton->click();
    advance(0.15);
    EXPECT_TRUE(handedOn.has_value());
}

TEST_F(CameraScreenTest, FlashFollowsTheTorchItself)
{
    CameraViewController* screen = open();
    SyntheticCameraSource* camera = lastCamera();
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
    // Built from the "Main" storyboard under the identifier "ViewController", which must yield a
    // SimpleOverlayViewController.
    ViewController* made = Storyboard::instantiate("Main", "ViewController");
    auto* screen = qobject_cast<SimpleOverlayViewController*>(made);
    ASSERT_NE(screen, nullptr);
    push(screen);
    EXPECT_FALSE(screen->carImageView->image().isNull());
    EXPECT_TRUE(screen->session()->isRunning());

    // For each slider value the image's alpha equals the value and the shown opacity is half of
    // it, for example 0.4 gives 0.2.
    for (double value : {1.0, 0.0, 0.4}) {
        screen->opacitySlider->setValue(value, true);
        EXPECT_DOUBLE_EQ(screen->carImageAlpha(), value);
        EXPECT_DOUBLE_EQ(screen->shownOpacity(), 0.5 * value);
    }
}

TEST_F(CameraScreenTest, SimpleOverlayWithoutACameraShowsThePictureOverAnEmptyArea)
{
    cameraSetup.kind = CameraSetup::Kind::None;
    // Constructed directly rather than from the storyboard; the picture still loads with no camera
    // behind it.
    auto* screen = new SimpleOverlayViewController;
    push(screen);
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(screen->session()->available());
    EXPECT_FALSE(screen->carImageView->image().isNull());
}

} // namespace
