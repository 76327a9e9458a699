// Recording and preview costs.
//
// Encode: frames of the synthetic camera through the movie writer (H.264,
// veryfast, crf 23), reported as frames per second of wall-clock time
// ("items_per_second"; real time is 30). The CPU column is the whole
// process, every encoder thread included, so frames / CPU seconds is what
// one core manages. To see what two cores give, run it under `taskset -c 0,1`.
//
// Preview: one frame of the tracing screen's camera area: a 1920x1080 camera
// frame filling a 390x844-point view at scale 2, and a 1280x1280 picture
// over it at 50% opacity, both scaled and rotated. Qt's raster engine may
// spread large transforms over its own threads, so CPU is the whole process;
// under `taskset -c 0` that is the cost on one core.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <vector>

#include "platform/CameraSource.h"
#include "platform/SyntheticCameraSource.h"
#include "platform/VideoWriter.h"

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

void composePreview(benchmark::State& state)
{
    const bool smooth = state.range(0) != 0;
    constexpr QSizeF viewPoints(390, 844);
    constexpr double deviceScale = 2.0;
    const QSize viewPixels = (viewPoints * deviceScale).toSize();

    const QImage camera = SyntheticCameraSource::renderPattern(QSize(1920, 1080), 17, frameRate);
    QImage overlay(1280, 1280, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    {
        QPainter painter(&overlay);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 12));
        for (int i = 0; i < 12; ++i)
            painter.drawEllipse(QPointF(640, 640), 60.0 + i * 48, 40.0 + i * 50);
    }
    QImage view(viewPixels, QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(deviceScale);

    // The overlay box is square, screen width minus 48 points.
    const double box = viewPoints.width() - 48;
    for (auto _ : state) {
        QPainter painter(&view);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.fillRect(QRectF(QPointF(0, 0), viewPoints), Qt::black);

        // The camera image, pinched to 1.2x and turned 8 degrees.
        painter.save();
        painter.translate(viewPoints.width() / 2, viewPoints.height() / 2);
        painter.scale(1.2, 1.2);
        painter.rotate(8);
        painter.translate(-viewPoints.width() / 2, -viewPoints.height() / 2);
        CameraSource::paintAspectFill(painter, QRectF(QPointF(0, 0), viewPoints), camera);
        painter.restore();

        // The picture, half transparent, scaled 1.5x and turned 20 degrees.
        painter.setOpacity(0.5);
        painter.translate(viewPoints.width() / 2, viewPoints.height() / 2);
        painter.scale(1.5, 1.5);
        painter.rotate(20);
        painter.drawImage(QRectF(-box / 2, -box / 2, box, box), overlay);
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
// Smooth (bilinear) sampling as the screen shows a still preview, and
// nearest-pixel sampling as a cheaper choice while a gesture runs.
BENCHMARK(composePreview)->Name("ComposePreviewFrame/780x1688/smooth")->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(composePreview)->Name("ComposePreviewFrame/780x1688/fast")->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pattern's frame counter needs fonts, hence an application object.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
