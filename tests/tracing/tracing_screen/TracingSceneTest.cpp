#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTouchEvent>
#include <cmath>

#include "platform/media/CameraSource.h"
#include "platform/media/HandFedCameraSource.h"
#include "support/CaseName.h"
#include "support/ImageCompare.h"
#include "tracing/tracing_screen/TracingScene.h"

namespace {

constexpr double kDegrees = M_PI / 180;

// A picture with hard edges and colour everywhere, so a misplaced, blurred
// or wrongly faded layer shows in many pixels.
QImage checkerPicture()
{
    QImage image(160, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            painter.fillRect(x * 20, y * 20, 20, 20, (x + y) % 2 ? QColor(220, 30, 40) : QColor(20, 60, 230, 160));
    return image;
}

// The tracing scene's items in a shown 240x320 view.
class ShownTraceScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(240, 320);
        view.show();
        QCoreApplication::processEvents();
        items.layout(QRectF(0, 0, 240, 320), QRectF(30, 80, 180, 180));
    }

    QImage shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QGraphicsScene scene;
    TracingGestureView view{&scene};
    TraceSceneItems items = buildTraceScene(&scene);
};

// The tracing scene with the picture faded, scaled and turned in its box.
class TracingSceneTest : public ShownTraceScene {
protected:
    void SetUp() override
    {
        ShownTraceScene::SetUp();
        items.picture->setImage(checkerPicture());
        items.picture->setOpacity(0.5);
        items.pictureBox->setTraceTransform(
            TraceTransform::identity().scaled(1.3).rotated(20 * kDegrees).translated(6, -4));
    }

    void repaint() { view.viewport()->repaint(); }
};

TEST_F(TracingSceneTest, PictureStandingStillLooksAsWhenDrawnDirectly)
{
    // A fresh picture is drawn straight onto the screen; painted again in the
    // same place it comes from the layer.
    items.picture->setImage(checkerPicture());
    const QImage direct = shot();
    const int before = items.picture->layerRenderCount();
    const QImage fromLayer = shot();
    EXPECT_EQ(items.picture->layerRenderCount(), before + 1);

    EXPECT_LE(largestChannelDifference(direct, fromLayer), 3);
    // And the picture is really there, half faded over the black camera area.
    const QPointF centre = items.pictureBox->mapToScene(items.picture->imageRect().center());
    const QColor middle = fromLayer.pixelColor(centre.toPoint());
    EXPECT_GT(middle.red() + middle.blue(), 60);
    EXPECT_LT(std::max(middle.red(), middle.blue()), 150) << "faded to about half";
}

TEST_F(TracingSceneTest, CameraFramesReuseTheLayerAndChangesRemakeIt)
{
    repaint();
    repaint();
    const int made = items.picture->layerRenderCount();
    ASSERT_GE(made, 1);

    // New camera frames: the picture is only copied.
    for (int i = 0; i < 5; ++i) {
        items.camera->update();
        repaint();
    }
    EXPECT_EQ(items.picture->layerRenderCount(), made);

    // A new opacity shows at once (drawn directly), the layer follows on the
    // next frame.
    items.picture->setOpacity(0.8);
    const QImage changed = shot();
    EXPECT_EQ(items.picture->layerRenderCount(), made);
    const QImage settled = shot();
    EXPECT_EQ(items.picture->layerRenderCount(), made + 1);
    EXPECT_LE(largestChannelDifference(changed, settled), 3);

    // While the box moves on every frame no layer is made at all.
    for (int i = 1; i <= 5; ++i) {
        items.pictureBox->setTraceTransform(items.pictureBox->traceTransform().translated(3, 0));
        repaint();
    }
    EXPECT_EQ(items.picture->layerRenderCount(), made + 1);
}

TEST_F(TracingSceneTest, MovedPictureLeavesNothingBehind)
{
    repaint();
    repaint();
    const QImage before = shot();
    const TraceTransform turned = items.pictureBox->traceTransform();
    items.pictureBox->setTraceTransform(turned.translated(400, 0));
    repaint();
    repaint();
    const QImage away = shot();
    // Off the screen: only the black camera area is left.
    for (int y = 0; y < away.height(); y += 7)
        for (int x = 0; x < away.width(); x += 7)
            ASSERT_EQ(away.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;

    items.pictureBox->setTraceTransform(turned);
    repaint();
    repaint();
    EXPECT_LE(largestChannelDifference(before, shot()), 3);
}

// Enlarged and at rest, a picture finer than its box is drawn from its own
// pixels, not from the box-sized copy blown up: a hard edge stays hard.
TEST_F(ShownTraceScene, AnEnlargedPictureAtRestKeepsItsEdgesSharp)
{
    // Four pixels of the picture to a point of the box, dark left of a
    // column the box-sized copy has to blend.
    QImage fine(720, 720, QImage::Format_ARGB32_Premultiplied);
    fine.fill(Qt::white);
    QPainter(&fine).fillRect(0, 0, 362, 720, Qt::black);
    items.picture->setImage(fine);
    items.pictureBox->setTraceTransform(TraceTransform::identity().scaled(4));
    view.viewport()->repaint();
    const QImage still = shot();
    ASSERT_GE(items.picture->layerRenderCount(), 1) << "drawn from the layer, at rest";

    // Across the edge on the view's middle row: how many pixels are neither
    // dark nor light.
    const int row = still.height() / 2;
    int blended = 0;
    bool dark = false;
    bool light = false;
    for (int x = 0; x < still.width(); ++x) {
        const int grey = qGray(still.pixel(x, row));
        dark = dark || grey < 30;
        light = light || grey > 225;
        blended += grey >= 30 && grey <= 225;
    }
    ASSERT_TRUE(dark && light) << "the edge is in sight";
    EXPECT_LE(blended, 2) << "an edge of " << blended << " blended pixels";
}

// Sampling follows the hands: nearest pixel while a gesture is under way,
// smooth again when it ends.
TEST_F(TracingSceneTest, SmoothSamplingExceptWhileAGestureRuns)
{
    QWidget* viewport = view.viewport();
    const QPointF at(120, 160);
    auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    EXPECT_TRUE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(view.isGestureActive());
    EXPECT_FALSE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_FALSE(view.isGestureActive());
    EXPECT_TRUE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));

    // Two fingers down and up again.
    QPointingDevice device("test touch screen", 4243, QInputDevice::DeviceType::TouchScreen,
                           QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 2, 0);
    auto touch = [&](QEvent::Type type, QEventPoint::State state) {
        QList<QEventPoint> points{
            QEventPoint(1, state, at, viewport->mapToGlobal(at)),
            QEventPoint(2, state, at + QPointF(40, 0), viewport->mapToGlobal(at + QPointF(40, 0)))};
        QTouchEvent event(type, &device, Qt::NoModifier, points);
        QCoreApplication::sendEvent(viewport, &event);
    };
    touch(QEvent::TouchBegin, QEventPoint::Pressed);
    EXPECT_FALSE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
    touch(QEvent::TouchEnd, QEventPoint::Released);
    EXPECT_TRUE(view.renderHints().testFlag(QPainter::SmoothPixmapTransform));
}

// A landscape camera picture of soft gradients and blurred blobs: scaling
// it a fraction of a pixel differently changes it little, while a wrong
// crop, stretch, shift or colour shows everywhere.
QImage softCameraPicture(QSize size = QSize(480, 270))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width();
            const double v = double(y) / size.height();
            const double blob = std::exp(-(std::pow(u - 0.45, 2) + std::pow(v - 0.6, 2)) * 30);
            image.setPixel(x, y,
                           qRgb(int(40 + 180 * u), int(30 + 160 * v + 50 * blob), int(200 - 150 * u * v + 40 * blob)));
        }
    return image;
}

// The camera image alone (no picture) in a shown view.
class CameraAreaTest : public ShownTraceScene {
protected:
    void SetUp() override
    {
        ShownTraceScene::SetUp();
        items.camera->setSource(&camera);
    }

    QSize viewPixels() const { return (QSizeF(view.viewport()->size()) * view.devicePixelRatioF()).toSize(); }

    // What the view showed before frames came scaled: the painter scaling
    // the whole frame while painting, smoothly, under the item's transform.
    QImage paintedWhilePainting(const QImage& frame)
    {
        QImage expected(viewPixels(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(view.devicePixelRatioF());
        expected.fill(Qt::black);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(items.camera->sceneTransform());
        CameraSource::paintAspectFill(painter, items.camera->rect(), frame);
        painter.end();
        return expected;
    }

    HandFedCameraSource camera{CameraSource::Preset::High};
};

struct PrescaledCase {
    const char* name;
    QSize frameSize;
    bool yuv;
    TraceTransform cameraTransform;
    int tolerance;
};

class PrescaledCameraFrames : public CameraAreaTest, public ::testing::WithParamInterface<PrescaledCase> {};

// The camera scales each frame to the view's pixels before the paint; the
// picture must not change for it.
TEST_P(PrescaledCameraFrames, LookAsWhenScaledWhilePainting)
{
    const PrescaledCase& c = GetParam();
    const QImage picture = softCameraPicture(c.frameSize);
    items.camera->setTraceTransform(c.cameraTransform);
    camera.feed(c.yuv ? HandFedCameraSource::yuvFrameOf(picture) : CameraFrame(picture));
    const QImage shown = shot();

    // Turned, the painter resamples the full frame itself and the camera
    // scales nothing.
    const QSize prescaled = c.cameraTransform == TraceTransform::identity() ? viewPixels() : QSize();
    EXPECT_EQ(camera.previewSize(), prescaled);
    EXPECT_EQ(camera.latestPreviewFrame().size(), prescaled.isEmpty() ? QSize(0, 0) : prescaled);
    ASSERT_EQ(shown.size(), viewPixels());
    EXPECT_LE(largestChannelDifference(shown, paintedWhilePainting(picture)), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Tracing, PrescaledCameraFrames,
                         ::testing::Values(
                             // Enlarged and cropped at the sides, as a landscape camera in a
                             // portrait view is.
                             PrescaledCase{"LandscapeEnlarged", QSize(480, 270), false, TraceTransform::identity(), 6},
                             // Reduced and cropped at top and bottom.
                             PrescaledCase{"TallReduced", QSize(300, 900), false, TraceTransform::identity(), 6},
                             // A camera's YUV: colours go through BT.601 and back.
                             PrescaledCase{"CameraYuv", QSize(480, 270), true, TraceTransform::identity(), 8},
                             // The user turned and pinched the camera image.
                             PrescaledCase{
                                 "CameraTurned", QSize(480, 270), false,
                                 TraceTransform::identity().scaled(1.2).rotated(8 * kDegrees).translated(5, -3), 8}),
                         CaseName());

TEST_F(CameraAreaTest, NewViewSizeRescalesTheShownFrameAtOnce)
{
    const QImage picture = softCameraPicture();
    camera.feed(CameraFrame(picture));
    shot();
    ASSERT_EQ(camera.latestPreviewFrame().size(), viewPixels());

    // No new frame arrives: the frame already there is scaled to the new
    // size, not stretched from the old one.
    view.resize(300, 200);
    QCoreApplication::processEvents();
    items.layout(QRectF(0, 0, 300, 200), QRectF(30, 20, 160, 160));
    const QImage shown = shot();
    EXPECT_EQ(camera.previewSize(), viewPixels());
    EXPECT_EQ(camera.latestPreviewFrame().size(), viewPixels());
    EXPECT_LE(largestChannelDifference(shown, paintedWhilePainting(picture)), 6);

    // And the frames after it come at the new size.
    camera.feed(CameraFrame(softCameraPicture(QSize(640, 360))));
    EXPECT_EQ(camera.latestPreviewFrame().size(), viewPixels());
}

// The view leaves out its background fill where the camera image covers
// it; once the image no longer covers a part, that part must be black, not
// what the previous frame left there.
TEST_F(CameraAreaTest, UncoveredPartsAreBlackOnceTheCameraImageShrinks)
{
    camera.feed(CameraFrame(softCameraPicture()));
    shot();
    items.camera->setTraceTransform(TraceTransform::identity().scaled(0.5));
    const QImage shown = shot();
    for (const QPoint corner : {QPoint(2, 2), QPoint(237, 2), QPoint(2, 317), QPoint(237, 317)})
        EXPECT_EQ(shown.pixelColor(corner * view.devicePixelRatioF()), QColor(Qt::black))
            << corner.x() << "," << corner.y();
    const QColor middle = shown.pixelColor(QPoint(120, 160) * view.devicePixelRatioF());
    EXPECT_NE(middle, QColor(Qt::black));
}

} // namespace
