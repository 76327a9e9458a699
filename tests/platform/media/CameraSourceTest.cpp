/*
 * Tests the camera layer. The mailbox gives the preview only the newest frame, with one
 * main-thread notification per batch, while every frame reaches each registered sink. The
 * synthetic camera's clock skips the frames a late tick missed, and it takes stills. The factory
 * picks a camera from the environment unless a factory is installed. Aspect-fill painting and
 * scaling are checked, as is the conversion of each camera YUV layout into I420 samples.
 * softPicture, I420Planes and cameraVideoFrame build one picture's samples in any layout, so
 * conversions can be compared sample by sample, and a recording from NV12 frames is probed for the
 * picture's colours.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cmath>

#include "MediaTestSupport.h"
#include "platform/base/MainQueue.h"
#include "platform/media/CameraSource.h"
#include "platform/media/HandFedCameraSource.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/ImageCompare.h"

namespace {

// Keeps every frame it is given, as a recorder's queue would.
struct CollectingSink final : FrameSink {
    // Stamps in microseconds, in the order pushFrame received them; the tests compare them with
    // steps of 33333 for 30 frames a second.
    std::vector<qint64> timestamps;
    // The frame itself is ignored: only the fact and the time of delivery matter to these tests.
    void pushFrame(const CameraFrame&, qint64 timestampUs) override { timestamps.push_back(timestampUs); }
};

TEST(CameraMailbox, KeepsOnlyTheNewestFrameAndNotifiesOnce)
{
    const QSize size(64, 48);
    SyntheticCameraSource camera(size, 30);
    int notifications = 0;
    QObject::connect(&camera, &CameraSource::frameAvailable, &camera, [&] { ++notifications; });
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(camera.addFrameSink(sink));

    // Five frames arrive while the preview is busy (no event loop turn).
    for (int i = 0; i < 5; ++i)
        camera.produceFrame();
    // The notification is queued, so none can arrive before the event loop turns, however many
    // frames were produced.
    EXPECT_EQ(notifications, 0);
    ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
    // waitUntil stops at the first notification; this extra turn lets any further queued one land,
    // so a count of 1 proves the five frames gave a single notification.
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 1);
    // The five frames were indices 0 to 4, so the mailbox holds pattern 4 and frames 0 to 3 never
    // reached the preview.
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(size, 4, 30));

    // Seven frames in all, indices 0 to 6; the sink's stamps are index × 1,000,000 / 30 with the
    // fraction dropped, e.g. frame 5 gives 166666.
    camera.produceFrame();
    camera.produceFrame();
    ASSERT_TRUE(waitUntil([&] { return notifications > 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 2);
    // Frames 5 and 6 arrived between turns, so the preview sees only 6.
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(size, 6, 30));

    // The preview may skip frames; a recording must not.
    EXPECT_EQ(sink->timestamps, (std::vector<qint64>{0, 33333, 66666, 100000, 133333, 166666, 200000}));
}

// A main queue that falls behind must not slow the camera's clock down: the
// frames it had no time for are skipped, and the stamps stay real time.
TEST(SyntheticClock, LateTicksSkipToTheFrameOfTheMoment)
{
    ManualClock clock;
    SyntheticCameraSource camera(QSize(32, 24), 30);
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(camera.addFrameSink(sink));

    // Starting stamps frame 0 at time 0 and schedules the next tick on the manual clock.
    camera.startRunning(); // frame 0 at once
    clock.advance(0.034);  // the first tick, on time: frame 1
    EXPECT_EQ(sink->timestamps, (std::vector<qint64>{0, 33333}));
    EXPECT_EQ(camera.skippedFrameCount(), 0);

    // Half a second goes by with the main queue busy elsewhere.
    clock.setNow(clock.now().addMSecs(500));
    // Ticks 2 to 15 had no time to run; 14 of them are counted as skipped rather than stamped
    // late.
    clock.advance(0.034);
    // A late tick still delivers one frame, the one due at the current time, not a burst of the
    // missed ones.
    ASSERT_EQ(sink->timestamps.size(), 3u);
    // The tick is due at 0.066 s but runs at 0.566 s: frame 16 (0.533 s).
    EXPECT_EQ(sink->timestamps.back(), 533333);
    // From frame 1 straight to frame 16 leaves frames 2 through 15, fourteen frames, unproduced.
    EXPECT_EQ(camera.skippedFrameCount(), 14);
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(QSize(32, 24), 16, 30));

    // Stopped and started again, it goes on from where it was.
    camera.stopRunning();
    clock.setNow(clock.now().addSecs(10));
    camera.startRunning();
    // Restarting produces frame 17 at once: 17 × 33333.3 gives 566666, so the ten stopped seconds
    // add nothing to the stamps.
    EXPECT_EQ(sink->timestamps.back(), 566666);
    camera.stopRunning();
}

// The frame is made on a worker thread; the connection's context lives on the main thread, so the
// slot must run there.
TEST(CameraMailbox, FramesFromAnotherThreadReachThePreviewOnTheMainThread)
{
    SyntheticCameraSource camera(QSize(32, 32), 30);
    bool onMainThread = false;
    QObject::connect(&camera, &CameraSource::frameAvailable, &camera,
                     [&] { onMainThread = QThread::currentThread() == qApp->thread(); });

    // The producer thread is joined before waiting, so only the queued notification is left for
    // the main thread to handle.
    std::unique_ptr<QThread> producer(QThread::create([&] { camera.produceFrame(); }));
    producer->start();
    producer->wait();
    ASSERT_TRUE(waitUntil([&] { return onMainThread; }));
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(QSize(32, 32), 0, 30));
}

// The test drops its own reference to the sink before any frame is made; producing a frame must
// still fill the preview mailbox.
TEST(CameraMailbox, SinkThatWentAwayIsSkipped)
{
    SyntheticCameraSource camera(QSize(32, 32), 30);
    auto sink = std::make_shared<CollectingSink>();
    ASSERT_TRUE(camera.addFrameSink(sink));
    sink.reset();
    camera.produceFrame(); // must not touch the released sink
    EXPECT_FALSE(camera.latestFrame().isNull());
}

TEST(SyntheticStill, IsAJpegOfTheCameraSizeOnTheMainThread)
{
    const QSize size(320, 180);
    SyntheticCameraSource camera(size, 30);
    camera.startRunning();
    // Starting produced a frame at once, so the index before nextFrameIndex is the frame on show
    // when the still is asked for.
    const qint64 shownIndex = camera.nextFrameIndex() - 1;
    QObject context;
    QByteArray jpeg;
    bool answered = false;
    bool onMainThread = false;
    camera.captureStillImage(&context, [&](const QByteArray& data) {
        jpeg = data;
        answered = true;
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    camera.stopRunning();

    EXPECT_TRUE(onMainThread);
    ASSERT_GE(jpeg.size(), 4);
    // A JPEG begins with the start-of-image marker followed by another marker byte.
    EXPECT_EQ(jpeg.left(3), QByteArray("\xFF\xD8\xFF", 3));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), size);
    const QRect box = SyntheticCameraSource::movingBoxRect(size, shownIndex, 30);
    // A distance of up to 30 allows for JPEG loss at the moving box's centre in the frame that was
    // shown.
    EXPECT_LE(colourDistance(decoded.pixelColor(box.center()), SyntheticCameraSource::movingBoxColor()), 30);
}

TEST(SyntheticStill, GivesNothingWhileTheCameraIsStopped)
{
    SyntheticCameraSource camera(QSize(64, 48), 30);
    QObject context;
    bool answered = false;
    // Seeded with text so that an answer with an empty array can be told apart from no answer at
    // all.
    QByteArray jpeg("unchanged");
    camera.captureStillImage(&context, [&](const QByteArray& data) {
        jpeg = data;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // A stopped camera still answers, but with no bytes.
    EXPECT_TRUE(jpeg.isEmpty());
}

TEST(SyntheticStill, NotDeliveredOnceItsContextIsGone)
{
    SyntheticCameraSource camera(QSize(64, 48), 30);
    camera.startRunning();
    bool answered = false;
    {
        QObject context;
        // The context is destroyed before any event loop turn, so the answer must be dropped
        // rather than delivered to a dead receiver.
        camera.captureStillImage(&context, [&](const QByteArray&) { answered = true; });
    }
    camera.stopRunning();
    QCoreApplication::processEvents();
    // Two turns give a queued capture and its queued answer each a chance to run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

struct FactoryCase {
    const char* name;
    const char* setting;
    // Whether the created camera reports a device.
    bool available;
    QSize syntheticSize; // empty: not the synthetic camera
    // Expected frame rate of the synthetic camera; unused when syntheticSize is empty.
    int frameRate;
};

class CameraFactory : public ::testing::TestWithParam<FactoryCase> {
protected:
    // The variable is saved and put back so one case's setting does not leak into later tests.
    void SetUp() override { m_saved = qgetenv("VELUMO_CAMERA"); }
    void TearDown() override { qputenv("VELUMO_CAMERA", m_saved); }

private:
    QByteArray m_saved;
};

TEST_P(CameraFactory, PicksTheCameraTheEnvironmentAsksFor)
{
    const FactoryCase& c = GetParam();
    qputenv("VELUMO_CAMERA", c.setting);
    // create reads VELUMO_CAMERA: "synthetic" with an optional ":WxH@rate" or ":WxH" suffix,
    // letter case ignored, or "none" with surrounding spaces allowed.
    const std::unique_ptr<CameraSource> camera = CameraSource::create();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->available(), c.available);
    auto* synthetic = qobject_cast<SyntheticCameraSource*>(camera.get());
    if (c.syntheticSize.isEmpty()) {
        EXPECT_EQ(synthetic, nullptr);
        // The no-camera source offers no stills.
        EXPECT_FALSE(camera->canCaptureStill());
    } else {
        ASSERT_NE(synthetic, nullptr);
        EXPECT_EQ(synthetic->frameSize(), c.syntheticSize);
        EXPECT_EQ(synthetic->frameRate(), c.frameRate);
    }
}

// CaseName gives each instance its case's name.
INSTANTIATE_TEST_SUITE_P(
    Media, CameraFactory,
    ::testing::Values(FactoryCase{"Synthetic", "synthetic", true, SyntheticCameraSource::defaultSize,
                                  SyntheticCameraSource::defaultFrameRate},
                      FactoryCase{"SyntheticWithSizeAndRate", "synthetic:640x360@15", true, QSize(640, 360), 15},
                      FactoryCase{"SyntheticWithSize", "Synthetic:320x240", true, QSize(320, 240),
                                  SyntheticCameraSource::defaultFrameRate},
                      FactoryCase{"NoCamera", "none", false, QSize(), 0},
                      FactoryCase{"NoCameraSpelledLoosely", " None ", false, QSize(), 0}),
    CaseName());

TEST(CameraFactoryOverride, InstalledFactoryWinsOverTheEnvironment)
{
    // setFactory hands back the factory it replaces, restored right after create so later tests go
    // back to the environment's choice.
    auto previous = CameraSource::setFactory([] { return std::make_unique<NoCameraSource>(); });
    const auto camera = CameraSource::create();
    CameraSource::setFactory(previous);
    EXPECT_FALSE(camera->available());
    // A camera without a device refuses sinks, so a recorder plugged into it would get nothing.
    EXPECT_FALSE(camera->addFrameSink(std::make_shared<CollectingSink>()));
}

TEST(CameraPreview, AspectFillCoversThePortraitViewAndCropsTheSides)
{
    // A landscape frame, left half red and right half blue, with a green
    // stripe at each edge that a portrait view must crop away.
    QImage frame(400, 200, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QPainter framePainter(&frame);
    framePainter.fillRect(200, 0, 200, 200, Qt::blue);
    framePainter.fillRect(0, 0, 20, 200, Qt::green);
    framePainter.fillRect(380, 0, 20, 200, Qt::green);
    framePainter.end();

    QImage view(100, 200, QImage::Format_RGB32);
    view.fill(Qt::black);
    QPainter painter(&view);
    // Filling a 100×200 view from a 400×200 frame scales by max(100/400, 200/200) = 1 and keeps
    // the middle columns 150 to 249, so the green stripes at 0–19 and 380–399 fall outside.
    CameraSource::paintAspectFill(painter, QRectF(0, 0, 100, 200), frame);
    painter.end();

    // View column 2 is frame column 152, red; column 97 is frame column 247, blue.
    EXPECT_EQ(view.pixelColor(2, 100), QColor(Qt::red));
    EXPECT_EQ(view.pixelColor(97, 100), QColor(Qt::blue));
    EXPECT_EQ(view.pixelColor(25, 2), QColor(Qt::red));
    EXPECT_EQ(view.pixelColor(75, 197), QColor(Qt::blue));
}

// Soft colours everywhere (4:2:0 keeps half the colour resolution, so hard
// colour edges would blur whatever the code does).
QImage softPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red rises with x from 30 toward 230, green falls with y from 220 toward 40, and blue rises
    // with x·y from 90 toward 150, so neighbouring pixels differ little.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb(30 + 200 * x / size.width(), 220 - 180 * y / size.height(),
                                90 + 60 * x * y / (size.width() * size.height())));
    return image;
}

// The picture as BT.601 limited-range I420 planes.
struct I420Planes {
    QSize size;
    std::vector<uchar> y, u, v;
    // The chroma planes are a quarter of the luma plane, which assumes an even width and height.
    explicit I420Planes(const QImage& image)
        : size(image.size())
        , y(size_t(size.width()) * size.height())
        , u(size_t(size.width() / 2) * (size.height() / 2))
        , v(u.size())
    {
        uchar* const planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {size.width(), size.width() / 2, size.width() / 2};
        // The expected samples come from CameraFrame's own RGB-to-I420 conversion; the tests then
        // check that other layouts carry them through unchanged.
        EXPECT_TRUE(CameraFrame(image).writeI420(size, planes, strides));
    }
    uchar Y(int x, int row) const { return y[size_t(row) * size.width() + x]; }
    // One chroma sample per 2×2 block: pixel (5, 3) reads U at row 1, column 2.
    uchar U(int x, int row) const { return u[size_t(row / 2) * (size.width() / 2) + x / 2]; }
    uchar V(int x, int row) const { return v[size_t(row / 2) * (size.width() / 2) + x / 2]; }
};

// The same planes laid out as a camera of the given pixel format delivers
// them.
QVideoFrame cameraVideoFrame(const I420Planes& planes, QVideoFrameFormat::PixelFormat format)
{
    QVideoFrameFormat frameFormat(planes.size, format);
    // Tagged BT.601 limited range, the same as the planes were written in.
    frameFormat.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    frameFormat.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(frameFormat);
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    const int width = planes.size.width();
    for (int row = 0; row < planes.size.height(); ++row) {
        for (int x = 0; x < width; ++x) {
            switch (format) {
            case QVideoFrameFormat::Format_YUYV:
            case QVideoFrameFormat::Format_UYVY: {
                // Packed 4:2:2 stores two pixels in four bytes: Y0 U Y1 V for YUYV, U Y0 V Y1 for
                // UYVY; pixel x = 3 of YUYV puts its Y at byte 6 of the row.
                uchar* pair = frame.bits(0) + row * frame.bytesPerLine(0) + (x / 2) * 4;
                const bool yFirst = format == QVideoFrameFormat::Format_YUYV;
                pair[(yFirst ? 0 : 1) + (x % 2) * 2] = planes.Y(x, row);
                // Both pixels of a pair write the same chroma, and each odd row repeats its even
                // row's chroma, since I420 has one sample per 2×2 block.
                pair[yFirst ? 1 : 0] = planes.U(x, row);
                pair[yFirst ? 3 : 2] = planes.V(x, row);
                break;
            }
            default:
                // Every planar and semi-planar layout here keeps full-size luma in plane 0.
                frame.bits(0)[row * frame.bytesPerLine(0) + x] = planes.Y(x, row);
                // Chroma is written once per 2×2 block, from its top-left pixel.
                if (row % 2 || x % 2)
                    break;
                if (format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21) {
                    // For even x, byte x is the start of the block's interleaved pair in the
                    // half-height plane, U then V for NV12 and V then U for NV21.
                    uchar* pair = frame.bits(1) + (row / 2) * frame.bytesPerLine(1) + x;
                    const bool uFirst = format == QVideoFrameFormat::Format_NV12;
                    pair[uFirst ? 0 : 1] = planes.U(x, row);
                    pair[uFirst ? 1 : 0] = planes.V(x, row);
                } else {
                    // YUV420P keeps U in plane 1 and V in plane 2; YV12 swaps them.
                    const bool uFirst = format == QVideoFrameFormat::Format_YUV420P;
                    frame.bits(uFirst ? 1 : 2)[(row / 2) * frame.bytesPerLine(uFirst ? 1 : 2) + x / 2] = planes.U(x,
                                                                                                                  row);
                    frame.bits(uFirst ? 2 : 1)[(row / 2) * frame.bytesPerLine(uFirst ? 2 : 1) + x / 2] = planes.V(x,
                                                                                                                  row);
                }
            }
        }
    }
    frame.unmap();
    return frame;
}

struct YuvLayoutCase {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
};

class CameraYuvFrames : public ::testing::TestWithParam<YuvLayoutCase> {};

// Whatever layout the camera uses, its frame becomes I420 with the same
// samples (the recorder encodes those as they are) and shows the picture.
TEST_P(CameraYuvFrames, KeepTheCamerasSamplesAndShowThePicture)
{
    const QImage picture = softPicture(QSize(64, 48));
    const I420Planes planes(picture);
    // fromVideoFrame must read the layout, colour space and range from the frame format.
    const CameraFrame frame = CameraFrame::fromVideoFrame(cameraVideoFrame(planes, GetParam().format));

    ASSERT_TRUE(frame.isYuv());
    EXPECT_EQ(frame.size(), picture.size());
    EXPECT_EQ(frame.matrix(), CameraFrame::Matrix::Bt601);
    EXPECT_FALSE(frame.isFullRange());
    for (int row = 0; row < 48; row += 7)
        for (int x = 0; x < 64; x += 5) {
            // Every 7th row and 5th column reaches odd and even positions, so a swapped or shifted
            // chroma sample would show.
            ASSERT_EQ(frame.plane(0)[row * frame.stride(0) + x], planes.Y(x, row)) << x << "," << row;
            ASSERT_EQ(frame.plane(1)[row / 2 * frame.stride(1) + x / 2], planes.U(x, row)) << x << "," << row;
            ASSERT_EQ(frame.plane(2)[row / 2 * frame.stride(2) + x / 2], planes.V(x, row)) << x << "," << row;
        }
    // A tolerance of 6 covers rounding in the YUV-to-RGB conversion of the soft picture.
    EXPECT_LE(largestChannelDifference(frame.toImage(), picture), 6);
}

INSTANTIATE_TEST_SUITE_P(Media, CameraYuvFrames,
                         ::testing::Values(YuvLayoutCase{"NV12", QVideoFrameFormat::Format_NV12},
                                           YuvLayoutCase{"NV21", QVideoFrameFormat::Format_NV21},
                                           YuvLayoutCase{"I420", QVideoFrameFormat::Format_YUV420P},
                                           YuvLayoutCase{"YV12", QVideoFrameFormat::Format_YV12},
                                           YuvLayoutCase{"YUYV", QVideoFrameFormat::Format_YUYV},
                                           YuvLayoutCase{"UYVY", QVideoFrameFormat::Format_UYVY}),
                         CaseName());

TEST(CameraFrameForTheEncoder, TakesBt601PlanesAsTheyAreAndConvertsOtherMatrices)
{
    const QImage picture = softPicture(QSize(32, 16));
    const I420Planes planes(picture);
    std::vector<uchar> y(32 * 16), u(16 * 8), v(16 * 8);
    uchar* const out[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {32, 16, 16};

    // With no matrix given, the planes are taken as BT.601 limited, the form the encoder wants, so
    // writeI420 copies them bit for bit.
    const CameraFrame bt601 = CameraFrame::fromI420(QSize(32, 16), planes.y.data(), 32, planes.u.data(), 16,
                                                    planes.v.data(), 16);
    ASSERT_TRUE(bt601.writeI420(QSize(32, 16), out, strides));
    EXPECT_EQ(y, planes.y);
    EXPECT_EQ(u, planes.u);
    EXPECT_EQ(v, planes.v);

    // The same numbers read as BT.709 full range are another picture: the
    // movie is tagged BT.601 limited, so they must be converted.
    const CameraFrame bt709 = CameraFrame::fromI420(QSize(32, 16), planes.y.data(), 32, planes.u.data(), 16,
                                                    planes.v.data(), 16, CameraFrame::Matrix::Bt709, true);
    ASSERT_TRUE(bt709.writeI420(QSize(32, 16), out, strides));
    EXPECT_NE(y, planes.y);
    const CameraFrame reread = CameraFrame::fromI420(QSize(32, 16), y.data(), 32, u.data(), 16, v.data(), 16);
    // Read back as BT.601 limited, the converted planes must show what the BT.709 full-range frame
    // showed, within rounding.
    EXPECT_LE(largestChannelDifference(reread.toImage(), bt709.toImage()), 6);
}

TEST(CameraFrameForThePreview, FillsTheSizeAndCropsTheOverflow)
{
    // A landscape frame, left half red and right half blue, with a green
    // stripe at each edge that a portrait preview must crop away.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(200, 0, 200, 200, Qt::blue);
    painter.fillRect(0, 0, 20, 200, Qt::green);
    painter.fillRect(380, 0, 20, 200, Qt::green);
    painter.end();

    // The same picture as an RGB frame and as NV12 samples; both must be cropped alike.
    for (const CameraFrame& frame :
         {CameraFrame(picture),
          CameraFrame::fromVideoFrame(cameraVideoFrame(I420Planes(picture), QVideoFrameFormat::Format_NV12))}) {
        const QImage preview = frame.scaledToFill(QSize(100, 200));
        ASSERT_EQ(preview.size(), QSize(100, 200));
        // Sample points stay ten or more columns from the red-blue edge at column 50, away from
        // chroma blur and scaling; 12 covers the YUV rounding.
        for (const QPoint at : {QPoint(2, 100), QPoint(25, 2), QPoint(40, 197)})
            EXPECT_LE(colourDistance(preview.pixelColor(at), Qt::red), 12)
                << frame.isYuv() << " " << at.x() << "," << at.y();
        for (const QPoint at : {QPoint(97, 100), QPoint(75, 197), QPoint(60, 2)})
            EXPECT_LE(colourDistance(preview.pixelColor(at), Qt::blue), 12)
                << frame.isYuv() << " " << at.x() << "," << at.y();
    }
}

// The preview's frames are made where the frame arrives; a new preview
// size gets the newest frame scaled at once.
TEST(CameraMailbox, ScalesFramesToThePreviewSize)
{
    SyntheticCameraSource camera(QSize(320, 180), 30);
    camera.produceFrame();
    // Preview frames are made only once a preview size has been set.
    EXPECT_TRUE(camera.latestPreviewFrame().isNull()) << "nobody asked for a preview size";

    camera.setPreviewSize(QSize(90, 160));
    // Setting a size rescales the frame already held, without waiting for a new one.
    EXPECT_EQ(camera.latestPreviewFrame().size(), QSize(90, 160));
    camera.produceFrame();
    const QImage preview = camera.latestPreviewFrame();
    ASSERT_EQ(preview.size(), QSize(90, 160));
    // A difference of 0: the preview frame is exactly scaledToFill of the camera frame.
    EXPECT_LE(largestChannelDifference(preview, camera.latestCameraFrame().scaledToFill(QSize(90, 160))), 0);

    // An empty size stops preview scaling and clears the held preview frame.
    camera.setPreviewSize(QSize());
    EXPECT_TRUE(camera.latestPreviewFrame().isNull());
}

// A camera's YUV frames go into the movie without a trip through RGB, and
// the movie (tagged BT.601 limited range) still shows the true colours.
TEST(CameraYuvRecording, MovieShowsTheCamerasColours)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("output.mp4");
    const QSize size(320, 180);
    HandFedCameraSource camera{CameraSource::Preset::Recording};
    MovieRecorder recorder;
    RecorderReports reports(recorder);
    // A queue larger than the ten frames fed here, all in one go.
    recorder.setQueueCapacity(12);
    ASSERT_TRUE(camera.addFrameSink(recorder.frameSink()));
    ASSERT_TRUE(recorder.startRecording(path));
    constexpr int frameCount = 10;
    for (int i = 0; i < frameCount; ++i) {
        const I420Planes planes(SyntheticCameraSource::renderPattern(size, i, 30));
        // Stamps 33333 µs apart give 30 frames a second, the rate the pattern was drawn at.
        camera.feed(CameraFrame::fromVideoFrame(cameraVideoFrame(planes, QVideoFrameFormat::Format_NV12)), i * 33333);
    }
    // The frame stayed YUV through the camera, so the recorder receives samples, not RGB.
    ASSERT_TRUE(camera.latestCameraFrame().isYuv());
    recorder.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return reports.total() > 0; }));
    // The one report must be a finish; on failure its error text is printed.
    ASSERT_EQ(reports.finishedCount, 1) << reports.error.toStdString();

    const MovieProbe movie = probeMovie(path);
    ASSERT_TRUE(movie.opened) << movie.error.toStdString();
    EXPECT_EQ(QSize(movie.width, movie.height), size);
    EXPECT_EQ(movie.decodedFrames, frameCount);
    const QRect box = SyntheticCameraSource::movingBoxRect(size, frameCount - 1, 30);
    EXPECT_LE(colourDistance(movie.lastFrame.pixelColor(box.center()), SyntheticCameraSource::movingBoxColor()), 30);
    // Two points in the upper part of the pattern must keep their expected colours after encoding
    // and decoding, within 30.
    EXPECT_LE(colourDistance(movie.lastFrame.pixelColor(size.width() * 11 / 14, size.height() / 4), QColor(191, 0, 0)),
              30);
    EXPECT_LE(colourDistance(movie.lastFrame.pixelColor(size.width() * 7 / 14, size.height() / 4), QColor(0, 191, 0)),
              30);
}

} // namespace
