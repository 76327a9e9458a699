// Recording and preview costs.
//
// Encode: frames of the synthetic camera through the movie writer (H.264,
// veryfast, crf 23), reported as frames per second of wall-clock time
// ("items_per_second"; real time is 30). The CPU column is the whole
// process, every encoder thread included, so frames / CPU seconds is what
// one core manages. To see what two cores give, run it under `taskset -c 0,1`.
//
// Preview: one repaint of the tracing screen's own scene view (the items the
// screen builds), as a new camera frame causes it: a 1920x1080 camera frame
// filling a 390x844-point view at scale 2, and a 1280x1280 picture over it
// at 50% opacity, scaled 1.5x and turned 20 degrees; also with the camera
// image pinched and turned, and during a gesture. Qt's raster engine may
// spread large transforms over its own threads, so CPU is the whole process;
// under `taskset -c 0` that is the cost on one core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <vector>

#include "platform/CameraSource.h"
#include "platform/SyntheticCameraSource.h"
#include "platform/VideoWriter.h"
#include "tracing/TracingScene.h"

namespace {

constexpr int frameRate = 30;
// Enough distinct frames that the encoder sees real motion, few enough to
// keep the 4K set in memory.
constexpr int distinctFrames = 60;

std::vector<QImage> cameraFrames(QSize size)
{
    std::vector<QImage> frames;
    frames.reserve(distinctFrames);
    for (int i = 0; i < distinctFrames; ++i)
        frames.push_back(SyntheticCameraSource::renderPattern(size, i, frameRate));
    return frames;
}

void encode(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const std::vector<QImage> frames = cameraFrames(size);
    QTemporaryDir folder;
    const QString path = folder.filePath("bench.mp4");

    qint64 index = 0;
    for (auto _ : state) {
        // One movie per batch of frames, like a recording of a few seconds.
        state.PauseTiming();
        VideoWriter writer(VideoWriter::Options{frameRate, QStringLiteral("veryfast"), 23, 0});
        QString error;
        if (!writer.open(path, size, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        state.ResumeTiming();
        for (int i = 0; i < distinctFrames * 2; ++i, ++index) {
            if (!writer.writeFrame(frames[size_t(index % distinctFrames)], index * 1000000 / frameRate, &error)) {
                state.SkipWithError(error.toUtf8().constData());
                return;
            }
        }
        if (!writer.finish(&error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    state.SetItemsProcessed(index);
    state.counters["realtime_x"] = benchmark::Counter(double(index) / frameRate, benchmark::Counter::kIsRate);
}
BENCHMARK(encode)->Name("EncodeH264/1920x1080")->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);
BENCHMARK(encode)->Name("EncodeH264/3840x2160")->Args({3840, 2160})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);

QImage overlayPicture()
{
    QImage overlay(1280, 1280, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    QPainter painter(&overlay);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 12));
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QPointF(640, 640), 60.0 + i * 48, 40.0 + i * 50);
    return overlay;
}

constexpr double degrees = M_PI / 180;

// The tracing screen's scene in its view, shown at 390x844 points; the
// process runs at scale 2 (see main), so the view paints 780x1688 pixels.
struct TracingView {
    QGraphicsScene scene;
    TracingGestureView view{&scene};
    TraceSceneItems items = buildTraceScene(&scene);
    SyntheticCameraSource camera{QSize(1920, 1080), frameRate};
    TraceTransform pictureTransform = TraceTransform::identity().scaled(1.5).rotated(20 * degrees);

    explicit TracingView(bool cameraTurned)
    {
        view.resize(390, 844);
        view.show();
        QCoreApplication::processEvents();
        items.layout(QRectF(0, 0, 390, 844), QRectF(24, 220, 342, 342));
        items.picture->setImage(overlayPicture());
        items.picture->setOpacity(0.5);
        if (cameraTurned)
            items.camera->setTraceTransform(TraceTransform::identity().scaled(1.2).rotated(8 * degrees));
        items.pictureBox->setTraceTransform(pictureTransform);
        camera.produceFrame();
        items.camera->setSource(&camera);
        view.viewport()->repaint();
    }
};

// A new camera frame while the picture stands still; with argument 1 the
// camera image itself is pinched to 1.2x and turned 8 degrees too.
void tracingViewFrame(benchmark::State& state)
{
    TracingView fixture(state.range(0) != 0);
    for (auto _ : state) {
        fixture.items.camera->update();
        fixture.view.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["device_scale"] = fixture.view.devicePixelRatioF();
    state.counters["layer_renders"] = fixture.items.picture->layerRenderCount();
}
BENCHMARK(tracingViewFrame)->Name("TracingView/390x844@2/camera_frame")->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(tracingViewFrame)->Name("TracingView/390x844@2/camera_frame_camera_turned")->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

// A new camera frame while a finger turns the picture: the button is down
// for the whole run, as it is during a gesture.
void tracingViewGesture(benchmark::State& state)
{
    TracingView fixture(false);
    const QPointF centre(195, 391);
    QMouseEvent press(QEvent::MouseButtonPress, centre, fixture.view.viewport()->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.view.viewport(), &press);
    int step = 0;
    for (auto _ : state) {
        const double turn = (step++ % 2 == 0 ? 0.5 : -0.5) * degrees;
        fixture.pictureTransform = fixture.pictureTransform.rotated(turn);
        fixture.items.pictureBox->setTraceTransform(fixture.pictureTransform);
        fixture.items.camera->update();
        fixture.view.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["smooth"] = fixture.view.renderHints().testFlag(QPainter::SmoothPixmapTransform);
}
BENCHMARK(tracingViewGesture)->Name("TracingView/390x844@2/during_gesture")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A phone's screen: two pixels a point.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
