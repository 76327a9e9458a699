// Recording and preview costs.
//
// Encode: frames through the movie writer (H.264, veryfast, crf 23) at
// 1080p and 4K, fed four ways: the synthetic camera's test pattern (which
// compresses unrealistically well), and a camera-like scene (a textured
// picture panning slowly, with sensor noise) as RGB converted by swscale the
// way recordings used to be, as RGB converted by the writer, and as the YUV
// planes a real camera delivers, in movies of ten seconds after one untimed
// warm-up movie. "realtime_x" is the speed against real time (30 fps; 1.0
// keeps up), "Mbit_per_s" the movie's bit rate, "caller_busy" the share of
// the time the thread handing over frames was busy. After the run a
// summary sets each way beside the swscale baseline of the same size. Run
// the 4K ones on 8 cores (`taskset -c 0-7`) and the 1080p ones on 2
// (`taskset -c 0,1`).
//
// Preview: one camera frame on the tracing screen's own scene view (the
// items the screen builds): a 1920x1080 frame filling a 390x844-point view
// at scale 2 (780x1688 pixels), a 1280x1280 picture over it at 50% opacity,
// scaled 1.5x and turned 20 degrees. Timed apart: the camera's share (taking
// the frame in, which scales it to the view: "camera_ms") and the interface
// thread's (the repaint: "ui_ms"), in CPU time of the whole process (Qt
// spreads some drawing over threads of its own); under `taskset -c 0` that
// is the cost on one core. Both are set beside one pass over the view's
// pixels measured in the same run ("floor_ms", "total_x_floor",
// "ui_x_floor"); "camera_frame_scaled_while_painting" is the way frames were
// drawn before (the painter scaling the whole frame). Also with the camera
// image pinched and turned, YUV frames, and during gestures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/media/CameraSource.h"
#include "platform/media/HandFedCameraSource.h"
#include "platform/media/SyntheticCameraSource.h"
#include "platform/media/VideoWriter.h"
#include "tracing/tracing_screen/TracingScene.h"

namespace {

constexpr int frameRate = 30;

// What the encoder is fed.
enum class Feed {
    // The synthetic camera's test pattern, as RGB images. It compresses
    // unrealistically well (flat colours, one moving box).
    TestPattern,
    // A camera-like scene (a textured picture panning slowly, with sensor
    // noise) as RGB images, turned into YUV by swscale (bilinear, one thread)
    // before the writer: how recordings were converted before.
    CameraSceneSwscale,
    // The same scene as RGB images, converted by the writer itself.
    CameraSceneRgb,
    // The same scene as a camera delivers it: YUV 4:2:0 planes.
    CameraSceneYuv,
};

// Enough distinct frames that the encoder sees real motion (played to and
// fro, so the motion never jumps), few enough to keep 4K sets in memory.
constexpr int distinctFrames = 24;

// A picture with detail at every scale: overlapping shapes of many colours,
// fine hatching and lettering, like a desk with paper under a camera.
QImage sceneTexture(QSize size)
{
    QImage texture(size, QImage::Format_RGB32);
    QPainter painter(&texture);
    QLinearGradient backdrop(0, 0, size.width(), size.height());
    backdrop.setColorAt(0, QColor(214, 200, 178));
    backdrop.setColorAt(1, QColor(120, 132, 150));
    painter.fillRect(texture.rect(), backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    quint32 seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(std::max(range, 1)));
    };
    const int unit = std::max(4, size.width() / 96);
    for (int i = 0; i < 900; ++i) {
        const QColor colour(next(256), next(256), next(256), 120 + next(136));
        const QRectF shape(next(size.width()), next(size.height()), unit + next(unit * 8), unit + next(unit * 8));
        painter.setPen(QPen(colour.darker(150), 1 + next(3)));
        painter.setBrush(colour);
        if (i % 3 == 0)
            painter.drawEllipse(shape);
        else if (i % 3 == 1)
            painter.drawRect(shape);
        else
            painter.drawLine(shape.topLeft(), shape.bottomRight());
    }
    painter.setPen(QPen(QColor(30, 30, 40), 1));
    for (int x = 0; x < size.width(); x += 3)
        painter.drawLine(x, size.height() / 3, x + unit * 4, size.height() / 3 + unit * 6);
    QFont font = painter.font();
    font.setPixelSize(unit * 2);
    painter.setFont(font);
    for (int row = 0; row < 40; ++row)
        painter.drawText(QPointF(next(size.width()), next(size.height())), QStringLiteral("Velumo traces 0123456789"));
    return texture;
}

// Frame i of the camera-like scene: the texture moved 3 pixels right and 1
// down per frame, plus fresh noise of up to ±6 per channel.
QImage cameraScene(const QImage& texture, QSize size, int index)
{
    QImage frame = texture.copy(QRect(QPoint(index * 3, index), size));
    quint32 seed = 977u * quint32(index + 1);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8; // -8..7, mostly small after clamping below
            const int noise = std::clamp(n, -6, 6);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + noise, 0, 255), std::clamp(qGreen(p) + noise, 0, 255),
                           std::clamp(qBlue(p) - noise, 0, 255));
        }
    }
    return frame;
}

struct FrameSet {
    QSize size;
    Feed feed = Feed::TestPattern;
    std::vector<CameraFrame> frames;
};

// One set at a time: the 4K sets are large.
const std::vector<CameraFrame>& framesFor(QSize size, Feed feed)
{
    static FrameSet held;
    if (held.size == size && held.feed == feed && !held.frames.empty())
        return held.frames;
    held = FrameSet{size, feed, {}};
    held.frames.reserve(distinctFrames);
    const QImage texture = feed == Feed::TestPattern ? QImage()
                                                     : sceneTexture(size + QSize(distinctFrames * 3, distinctFrames));
    for (int i = 0; i < distinctFrames; ++i) {
        if (feed == Feed::TestPattern) {
            held.frames.emplace_back(SyntheticCameraSource::renderPattern(size, i, frameRate));
            continue;
        }
        const QImage image = cameraScene(texture, size, i);
        held.frames.push_back(feed == Feed::CameraSceneYuv ? HandFedCameraSource::yuvFrameOf(image)
                                                           : CameraFrame(image));
    }
    return held.frames;
}

// The conversion recordings had before: swscale, bilinear, BT.601 limited
// range, one thread, into a picture of planes the writer then takes. The
// hand-over copies the planes once more than the old writer did (about 1 ms
// a 4K frame), a small part of what is measured.
class SwscaleConverter {
public:
    CameraFrame convert(const QImage& image)
    {
        const QSize size = image.size();
        m_context = sws_getCachedContext(m_context, size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(),
                                         size.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const int* coefficients = sws_getCoefficients(SWS_CS_SMPTE170M);
        sws_setColorspaceDetails(m_context, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        const int chromaWidth = (size.width() + 1) / 2;
        m_planes.resize(size_t(size.width()) * size.height() + 2 * size_t(chromaWidth) * ((size.height() + 1) / 2));
        uint8_t* planes[4] = {m_planes.data(), m_planes.data() + size.width() * size.height(),
                              m_planes.data() + size.width() * size.height() + chromaWidth * ((size.height() + 1) / 2),
                              nullptr};
        int strides[4] = {size.width(), chromaWidth, chromaWidth, 0};
        const uint8_t* source[4] = {image.constBits(), nullptr, nullptr, nullptr};
        const int sourceStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_context, source, sourceStrides, 0, size.height(), planes, strides);
        return CameraFrame::fromI420(size, planes[0], strides[0], planes[1], strides[1], planes[2], strides[2]);
    }
    ~SwscaleConverter() { sws_freeContext(m_context); }

private:
    SwsContext* m_context = nullptr;
    std::vector<uint8_t> m_planes;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string encodeName(QSize size, Feed feed)
{
    static const char* const feeds[] = {"test_pattern", "camera_scene_swscale", "camera_scene_rgb", "camera_scene_yuv"};
    return QStringLiteral("EncodeH264/%1x%2/%3")
        .arg(size.width())
        .arg(size.height())
        .arg(feeds[int(feed)])
        .toStdString();
}

// Real-time factors by benchmark name, for the summary after the run.
std::map<std::string, double>& realTimeFactors()
{
    static std::map<std::string, double> factors;
    return factors;
}

void encode(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const Feed feed = Feed(state.range(2));
    const std::vector<CameraFrame>& frames = framesFor(size, feed);
    QTemporaryDir folder;
    const QString path = folder.filePath("bench.mp4");
    SwscaleConverter swscale;

    // One movie: `count` frames from frame number `first` on; false (and the
    // benchmark skipped) on an error.
    auto writeMovie = [&](qint64 first, int count) {
        VideoWriter writer(VideoWriter::Options{frameRate, QStringLiteral("veryfast"), 23, 0});
        QString error;
        bool ok = writer.open(path, size, &error);
        for (qint64 index = first; ok && index < first + count; ++index) {
            // To and fro: 0, 1, ..., 23, 22, ..., 1, 0, 1, ...
            const qint64 phase = index % (2 * distinctFrames - 2);
            const CameraFrame& frame = frames[size_t(phase < distinctFrames ? phase : 2 * distinctFrames - 2 - phase)];
            const qint64 timestamp = (index - first) * 1000000 / frameRate;
            ok = feed == Feed::CameraSceneSwscale ? writer.writeFrame(swscale.convert(frame.image()), timestamp, &error)
                                                  : writer.writeFrame(frame, timestamp, &error);
        }
        ok = ok && writer.finish(&error);
        if (!ok)
            state.SkipWithError(error.toUtf8().constData());
        return ok;
    };

    // The encoder's first movie in a process pays for memory fresh from the
    // system (several hundred megabytes at 4K); a recorder pays that once,
    // while its queue takes the first frames. Timed from the second movie on.
    if (!writeMovie(0, frameRate))
        return;

    qint64 index = 0;
    qint64 bytes = 0;
    double encodingSeconds = 0;
    double callerCpuSeconds = 0;
    // Ten seconds a movie, like a short recording: each one's start (the
    // encoder filling its pipeline) and finish (draining it) are timed too.
    constexpr int movieFrames = 10 * frameRate;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double callerStarted = threadCpuSeconds();
        if (!writeMovie(index, movieFrames))
            return;
        encodingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        callerCpuSeconds += threadCpuSeconds() - callerStarted;
        index += movieFrames;
        state.PauseTiming();
        bytes += QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(index);
    state.counters["realtime_x"] = benchmark::Counter(double(index) / frameRate, benchmark::Counter::kIsRate);
    // Near 1: the thread handing frames to the encoder is what limits the rate.
    state.counters["caller_busy"] = callerCpuSeconds / std::max(encodingSeconds, 1e-9);
    state.counters["Mbit_per_s"] = double(bytes) * 8 / 1e6 / (double(index) / frameRate);
    realTimeFactors()[encodeName(size, feed)] = double(index) / frameRate / std::max(encodingSeconds, 1e-9);
}

void registerEncode(QSize size, Feed feed)
{
    benchmark::RegisterBenchmark(encodeName(size, feed).c_str(), encode)
        ->Args({size.width(), size.height(), int(feed)})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->MinTime(3.0);
}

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

// CPU time of the whole process (Qt's raster engine may use threads of its
// own), so other programs on a shared machine do not count.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The least any frame can cost: one pass over the view's pixels, an opaque
// image copied onto the screen's. Measured in the same run as the rest, so
// the ratios below hold on any machine.
double onePassFloorMs(QSize pixels)
{
    QImage screen(pixels, QImage::Format_ARGB32_Premultiplied);
    QImage frame(pixels, QImage::Format_RGB32);
    frame.fill(QColor(40, 80, 120));
    double best = 1e9;
    for (int batch = 0; batch < 7; ++batch) {
        const double start = processCpuMs();
        constexpr int passes = 40;
        for (int i = 0; i < passes; ++i) {
            QPainter painter(&screen);
            painter.drawImage(QPoint(0, 0), frame);
        }
        best = std::min(best, (processCpuMs() - start) / passes);
    }
    return best;
}

// The tracing screen's scene in its view, shown at 390x844 points; the
// process runs at scale 2 (see main), so the view paints 780x1688 pixels.
struct TracingView {
    QGraphicsScene scene;
    TracingGestureView view{&scene};
    TraceSceneItems items = buildTraceScene(&scene);
    HandFedCameraSource camera{CameraSource::Preset::High};
    TraceTransform pictureTransform = TraceTransform::identity().scaled(1.5).rotated(20 * degrees);
    std::vector<CameraFrame> frames;
    qint64 fed = 0;

    TracingView(bool cameraTurned, bool yuv)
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
        // Made once per kind: the benchmark builds this fixture several times.
        static std::vector<CameraFrame> rgbFrames;
        static std::vector<CameraFrame> yuvFrames;
        std::vector<CameraFrame>& made = yuv ? yuvFrames : rgbFrames;
        for (int i = int(made.size()); i < 8; ++i) {
            const QImage pattern = SyntheticCameraSource::renderPattern(QSize(1920, 1080), i * 4, frameRate);
            made.push_back(yuv ? HandFedCameraSource::yuvFrameOf(pattern) : CameraFrame(pattern));
        }
        frames = made;
        items.camera->setSource(&camera);
        feed();
        view.viewport()->repaint();
        view.viewport()->repaint();
    }

    void feed()
    {
        camera.feed(frames[size_t(fed % qint64(frames.size()))], fed * 1000000 / frameRate);
        ++fed;
    }
    QSize viewPixels() const { return (QSizeF(view.viewport()->size()) * view.devicePixelRatioF()).toSize(); }
};

// The camera image drawn as it was before frames came pre-scaled: the full
// frame, scaled by the painter on the interface thread while painting.
class PaintTimeScaledCameraItem final : public TraceItem {
public:
    explicit PaintTimeScaledCameraItem(CameraSource* source, QGraphicsItem* parent)
        : TraceItem(parent)
        , m_source(source)
    {
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        CameraSource::paintAspectFill(*painter, rect(), m_source->latestFrame());
    }

private:
    CameraSource* m_source;
};

// Times the camera's part (taking the frame in: the scale to the view) and
// the interface thread's part (the repaint) of each frame apart, and sets
// them beside the one-pass floor.
template <typename Step>
void timeFrames(benchmark::State& state, TracingView& fixture, Step&& beforeRepaint)
{
    const double floorMs = onePassFloorMs(fixture.viewPixels());
    double cameraTime = 0;
    double interfaceTime = 0;
    for (auto _ : state) {
        const double start = processCpuMs();
        fixture.feed();
        const double fed = processCpuMs();
        beforeRepaint();
        fixture.view.viewport()->update();
        fixture.view.viewport()->repaint();
        interfaceTime += processCpuMs() - fed;
        cameraTime += fed - start;
    }
    const double frames = double(state.iterations());
    const double cameraMs = cameraTime / frames;
    const double interfaceMs = interfaceTime / frames;
    state.SetItemsProcessed(state.iterations());
    state.counters["camera_ms"] = cameraMs;
    state.counters["ui_ms"] = interfaceMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["total_x_floor"] = (cameraMs + interfaceMs) / floorMs;
    state.counters["ui_x_floor"] = interfaceMs / floorMs;
    state.counters["device_scale"] = fixture.view.devicePixelRatioF();
    state.counters["layer_renders"] = fixture.items.picture->layerRenderCount();
}

// A new camera frame while the picture stands still. Arguments: the camera
// image pinched to 1.2x and turned 8 degrees (1) or not (0); frames as RGB
// (0) or as a camera's YUV (1); the camera image drawn from pre-scaled
// frames (0) or scaled while painting, as before (1).
void tracingViewFrame(benchmark::State& state)
{
    TracingView fixture(state.range(0) != 0, state.range(1) != 0);
    if (state.range(2) != 0) {
        auto* before = new PaintTimeScaledCameraItem(&fixture.camera, fixture.items.all);
        before->setRect(fixture.items.camera->rect());
        before->setTraceTransform(fixture.items.camera->traceTransform());
        before->stackBefore(fixture.items.pictureBox);
        fixture.items.camera->setSource(nullptr);
        fixture.items.camera->hide();
        fixture.camera.setPreviewSize(QSize());
        fixture.view.viewport()->repaint();
    }
    timeFrames(state, fixture, [] {});
}
BENCHMARK(tracingViewFrame)
    ->Name("TracingView/390x844@2/camera_frame_scaled_while_painting")
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(tracingViewFrame)
    ->Name("TracingView/390x844@2/camera_frame")
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(tracingViewFrame)
    ->Name("TracingView/390x844@2/camera_frame_yuv")
    ->Args({0, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(tracingViewFrame)
    ->Name("TracingView/390x844@2/camera_frame_camera_turned_scaled_while_painting")
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(tracingViewFrame)
    ->Name("TracingView/390x844@2/camera_frame_camera_turned")
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

// A new camera frame while a finger turns the picture (argument 0) or the
// camera image (1): the button is down for the whole run, as it is during a
// gesture.
void tracingViewGesture(benchmark::State& state)
{
    const bool turnCamera = state.range(0) != 0;
    TracingView fixture(turnCamera, false);
    const QPointF centre(195, 391);
    QMouseEvent press(QEvent::MouseButtonPress, centre, fixture.view.viewport()->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.view.viewport(), &press);
    TraceItem* turned = turnCamera ? static_cast<TraceItem*>(fixture.items.camera) : fixture.items.pictureBox;
    TraceTransform transform = turned->traceTransform();
    int step = 0;
    timeFrames(state, fixture, [&] {
        const double turn = (step++ % 2 == 0 ? 0.5 : -0.5) * degrees;
        transform = transform.rotated(turn);
        turned->setTraceTransform(transform);
    });
    state.counters["smooth"] = fixture.view.renderHints().testFlag(QPainter::SmoothPixmapTransform);
}
BENCHMARK(tracingViewGesture)
    ->Name("TracingView/390x844@2/during_gesture")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(tracingViewGesture)
    ->Name("TracingView/390x844@2/during_camera_gesture")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);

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
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)})
        for (const Feed feed :
             {Feed::TestPattern, Feed::CameraSceneSwscale, Feed::CameraSceneRgb, Feed::CameraSceneYuv})
            registerEncode(size, feed);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Each way of feeding the camera scene beside the swscale baseline of
    // the same size, measured in this run.
    for (const auto& [name, factor] : realTimeFactors()) {
        const auto cut = name.find("camera_scene_");
        if (cut == std::string::npos)
            continue;
        const auto baseline = realTimeFactors().find(name.substr(0, cut) + "camera_scene_swscale");
        if (baseline == realTimeFactors().end() || baseline->second <= 0)
            continue;
        std::printf("%-48s %5.2fx real time, %4.2fx the swscale baseline (%4.2fx)\n", name.c_str(), factor,
                    factor / baseline->second, baseline->second);
    }
    return 0;
}
