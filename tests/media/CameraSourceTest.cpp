/*
 * Exercises camera sources, mostly through the synthetic camera. Each produced frame goes to every
 * registered sink and replaces the latest frame, while frameAvailable reaches the main thread once
 * per batch of frames. A manual clock drives the frame timer to check skipping and restarting.
 * Still capture is checked for its format, its thread, a stopped camera and a vanished context.
 * CameraSource::create is checked against VELUMO_CAMERA and against an installed factory, and
 * paintAspectFill is checked by sampled pixels.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QThread>

#include "MediaTestSupport.h"
#include "platform/CameraSource.h"
#include "platform/MainQueue.h"
#include "platform/SyntheticCameraSource.h"

namespace {

// Keeps every frame it is given, as a recorder's queue would.
struct CollectingSink final : FrameSink {
    // The expected stamps follow frame index × 1,000,000 ÷ rate, truncated; at 30 fps frame 4
    // gives 133333.
    std::vector<qint64> timestamps;
    void pushFrame(const QImage&, qint64 timestampUs) override { timestamps.push_back(timestampUs); }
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
    // Nothing arrives before the event loop turns, however many frames were produced.
    EXPECT_EQ(notifications, 0);
    ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
    // One more turn makes sure no second notification for the same batch is still waiting before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 1);
    // Only frame 4, the fifth produced, is kept; frames 0 to 3 never reach the preview.
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(size, 4, 30));

    // Frames 5 and 6 form a second batch: one more notification, and frame 6 becomes the latest.
    camera.produceFrame();
    camera.produceFrame();
    ASSERT_TRUE(waitUntil([&] { return notifications > 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 2);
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

    camera.startRunning();            // frame 0 at once
    // At 30 fps a frame lasts 33.3 ms, so 0.034 s is just past the first tick.
    clock.advance(0.034);             // the first tick, on time: frame 1
    EXPECT_EQ(sink->timestamps, (std::vector<qint64>{0, 33333}));
    EXPECT_EQ(camera.skippedFrameCount(), 0);

    // Half a second goes by with the main queue busy elsewhere.
    clock.setNow(clock.now().addMSecs(500));
    // The tick is due at 0.066 s but runs at 0.566 s; 0.566 × 30 = 16.98 gives frame 16, and
    // frames 2 to 15, fourteen in all, count as skipped.
    clock.advance(0.034);
    ASSERT_EQ(sink->timestamps.size(), 3u);
    // The tick is due at 0.066 s but runs at 0.566 s: frame 16 (0.533 s).
    EXPECT_EQ(sink->timestamps.back(), 533333);
    EXPECT_EQ(camera.skippedFrameCount(), 14);
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(QSize(32, 24), 16, 30));

    // Stopped and started again, it goes on from where it was.
    camera.stopRunning();
    clock.setNow(clock.now().addSecs(10));
    camera.startRunning();
    // The restart resumes at frame 17 (17 × 33333.3 = 566666 µs) instead of jumping ahead by the
    // ten stopped seconds.
    EXPECT_EQ(sink->timestamps.back(), 566666);
    camera.stopRunning();
}

TEST(CameraMailbox, FramesFromAnotherThreadReachThePreviewOnTheMainThread)
{
    SyntheticCameraSource camera(QSize(32, 32), 30);
    bool onMainThread = false;
    QObject::connect(&camera, &CameraSource::frameAvailable, &camera,
        [&] { onMainThread = QThread::currentThread() == qApp->thread(); });

    // The camera and the connection's context were made on the main thread, so the slot must run
    // there even though the frame comes from a worker.
    std::unique_ptr<QThread> producer(QThread::create([&] { camera.produceFrame(); }));
    producer->start();
    producer->wait();
    ASSERT_TRUE(waitUntil([&] { return onMainThread; }));
    EXPECT_EQ(camera.latestFrame(), SyntheticCameraSource::renderPattern(QSize(32, 32), 0, 30));
}

TEST(CameraMailbox, SinkThatWentAwayIsSkipped)
{
    SyntheticCameraSource camera(QSize(32, 32), 30);
    auto sink = std::make_shared<CollectingSink>();
    camera.addFrameSink(sink);
    // Drops the test's reference before any frame is produced; producing one must still succeed
    // and update the latest frame.
    sink.reset();
    camera.produceFrame(); // must not touch the released sink
    EXPECT_FALSE(camera.latestFrame().isNull());
}

TEST(SyntheticStill, IsAJpegOfTheCameraSizeOnTheMainThread)
{
    const QSize size(320, 180);
    SyntheticCameraSource camera(size, 30);
    camera.startRunning();
    // This is the index of the frame shown after startRunning; its moving box marks where the
    // decoded still is sampled.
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
    // FF D8 FF opens every JPEG stream: the start-of-image marker, then the lead byte of the next
    // marker.
    EXPECT_EQ(jpeg.left(3), QByteArray("\xFF\xD8\xFF", 3));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), size);
    const QRect box = SyntheticCameraSource::movingBoxRect(size, shownIndex, 30);
    // A tolerance of 30 leaves room for JPEG's lossy compression of the box colour.
    EXPECT_LE(colourDistance(decoded.pixelColor(box.center()), SyntheticCameraSource::movingBoxColor()), 30);
}

TEST(SyntheticStill, GivesNothingWhileTheCameraIsStopped)
{
    SyntheticCameraSource camera(QSize(64, 48), 30);
    QObject context;
    bool answered = false;
    QByteArray jpeg("unchanged");
    camera.captureStillImage(&context, [&](const QByteArray& data) {
        jpeg = data;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // The stopped camera still calls back, with empty data replacing the "unchanged" bytes.
    EXPECT_TRUE(jpeg.isEmpty());
}

TEST(SyntheticStill, NotDeliveredOnceItsContextIsGone)
{
    SyntheticCameraSource camera(QSize(64, 48), 30);
    camera.startRunning();
    bool answered = false;
    {
        QObject context;
        // The context dies at the end of this block, before any reply is delivered; the two event
        // turns below give a queued reply its chance, and it must be dropped.
        camera.captureStillImage(&context, [&](const QByteArray&) { answered = true; });
    }
    camera.stopRunning();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

struct FactoryCase {
    const char* name;
    const char* setting;
    bool available;
    QSize syntheticSize; // empty: not the synthetic camera
    int frameRate;
};

class CameraFactory : public ::testing::TestWithParam<FactoryCase> {
protected:
    // Saves VELUMO_CAMERA so that each case's setting is put back in TearDown.
    void SetUp() override { m_saved = qgetenv("VELUMO_CAMERA"); }
    void TearDown() override { qputenv("VELUMO_CAMERA", m_saved); }

private:
    QByteArray m_saved;
};

TEST_P(CameraFactory, PicksTheCameraTheEnvironmentAsksFor)
{
    const FactoryCase& c = GetParam();
    qputenv("VELUMO_CAMERA", c.setting);
    const std::unique_ptr<CameraSource> camera = CameraSource::create();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->available(), c.available);
    auto* synthetic = qobject_cast<SyntheticCameraSource*>(camera.get());
    if (c.syntheticSize.isEmpty()) {
        EXPECT_EQ(synthetic, nullptr);
        EXPECT_FALSE(camera->canCaptureStill());
    } else {
        ASSERT_NE(synthetic, nullptr);
        EXPECT_EQ(synthetic->frameSize(), c.syntheticSize);
        EXPECT_EQ(synthetic->frameRate(), c.frameRate);
    }
}

// The accepted setting forms are a bare name, a size, a size with an "@" rate, the name in any
// letter case, and surrounding spaces; each case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Media, CameraFactory,
    ::testing::Values(
        FactoryCase{"Synthetic", "synthetic", true, SyntheticCameraSource::defaultSize, SyntheticCameraSource::defaultFrameRate},
        FactoryCase{"SyntheticWithSizeAndRate", "synthetic:640x360@15", true, QSize(640, 360), 15},
        FactoryCase{"SyntheticWithSize", "Synthetic:320x240", true, QSize(320, 240), SyntheticCameraSource::defaultFrameRate},
        FactoryCase{"NoCamera", "none", false, QSize(), 0},
        FactoryCase{"NoCameraSpelledLoosely", " None ", false, QSize(), 0}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

TEST(CameraFactoryOverride, InstalledFactoryWinsOverTheEnvironment)
{
    // setFactory hands back the factory it replaces, which is reinstalled right after create.
    auto previous = CameraSource::setFactory([] { return std::make_unique<NoCameraSource>(); });
    const auto camera = CameraSource::create();
    CameraSource::setFactory(previous);
    EXPECT_FALSE(camera->available());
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
    // The scale is max(100/400, 200/200) = 1, so the frame is drawn at full size and centred. The
    // view then shows frame columns 150 to 250: the green edges are cut off, and red meets blue at
    // x = 50.
    CameraSource::paintAspectFill(painter, QRectF(0, 0, 100, 200), frame);
    painter.end();

    // View x = 2 maps to frame column 152, which is red; x = 97 maps to 247, which is blue. The
    // top and bottom rows show that the whole height is covered.
    EXPECT_EQ(view.pixelColor(2, 100), QColor(Qt::red));
    EXPECT_EQ(view.pixelColor(97, 100), QColor(Qt::blue));
    EXPECT_EQ(view.pixelColor(25, 2), QColor(Qt::red));
    EXPECT_EQ(view.pixelColor(75, 197), QColor(Qt::blue));
}

} // namespace
