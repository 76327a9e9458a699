#include "components/pictures/GifImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <cmath>
#include <numeric>

#include "components/pictures/ImageLoader.h"
#include "platform/base/Console.h"
#include "platform/media/ImageDecoding.h"
#include "platform/media/PictureWork.h"

namespace {

constexpr int kShortestDelayMs = 100;

struct DecodedGif {
    bool readable = false;
    QList<QImage> frames;
    QList<double> delaysSeconds;
};

// Decoding only; no console lines, so it may run on a worker.
DecodedGif decodeGif(const QByteArray& data)
{
    DecodedGif result;
    QBuffer buffer;
    buffer.setData(data);
    if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly))
        return result;
    QImageReader reader(&buffer);
    QSize canvas;
    if (!reader.canRead() || !ImageDecoding::prepareAnimationReader(reader, &canvas))
        return result;
    result.readable = true;
    // The decoder's own copies of the canvas count against the bound with
    // the frames kept.
    qint64 decodedBytes = qint64(canvas.width()) * canvas.height() * 4 * ImageDecoding::kAnimationCanvasCopies;
    // Quitting takes no more frames than the one being read.
    while (result.frames.size() < kMaxGifFrames && !PictureWork::isStopping()) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break;
        decodedBytes += frame.sizeInBytes();
        if (decodedBytes > kMaxGifDecodedBytes)
            break;
        result.frames.append(frame);
        // A GIF frame carries one delay; a frame without one counts as 0,
        // which the timeline raises to the shortest delay.
        result.delaysSeconds.append(std::max(0, reader.nextImageDelay()) / 1000.0);
        if (!reader.canRead())
            break;
    }
    return result;
}

std::optional<AnimatedImage> animatedImageFrom(const DecodedGif& gif)
{
    if (!gif.readable || gif.frames.isEmpty())
        return std::nullopt;
    GifTimeline timeline = gifTimeline(gif.delaysSeconds);
    AnimatedImage animated;
    // Frames past the duration bound are never shown, so they are not kept.
    animated.frames = gif.frames.first(timeline.delaysMs.size());
    animated.frameOrder = std::move(timeline.frameOrder);
    animated.duration = timeline.totalMs / 1000.0;
    return animated;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString resourceFileForGif(const QString& name)
{
    const QString fileName = name + QStringLiteral(".gif");
    const QString direct = QStringLiteral(":/") + fileName;
    if (QFileInfo::exists(direct))
        return direct;
    QDirIterator it(QStringLiteral(":/"), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

int gifFrameDelayMs(double seconds)
{
    // NaN lands here too.
    if (!(seconds >= 0.1))
        return kShortestDelayMs;
    if (seconds * 1000 >= kMaxGifDurationMs)
        return kMaxGifDurationMs;
    // Truncated to whole milliseconds; the slack keeps 0.3 s from becoming
    // 299 ms through binary rounding.
    return int(seconds * 1000 + 1e-6);
}

int gcdOfDelays(const QList<int>& delaysMs)
{
    if (delaysMs.isEmpty())
        return 1;
    int divisor = delaysMs.first();
    for (int delay : delaysMs) {
        int a = divisor;
        int b = delay;
        while (b != 0) {
            const int rest = a % b;
            a = b;
            b = rest;
        }
        divisor = a;
    }
    return std::max(1, divisor);
}

GifTimeline gifTimeline(const QList<double>& delaysSeconds)
{
    GifTimeline timeline;
    qint64 total = 0;
    for (double seconds : delaysSeconds) {
        if (timeline.delaysMs.size() >= kMaxGifFrames || total >= kMaxGifDurationMs)
            break;
        const int delay = int(std::min<qint64>(gifFrameDelayMs(seconds), kMaxGifDurationMs - total));
        timeline.delaysMs.append(delay);
        total += delay;
    }
    timeline.totalMs = int(total);
    timeline.divisor = gcdOfDelays(timeline.delaysMs);
    const qint64 frameCount = timeline.delaysMs.size();
    QList<int> repeats;
    repeats.reserve(frameCount);
    if (total / timeline.divisor <= kMaxGifTimelineSteps) {
        for (int delay : std::as_const(timeline.delaysMs))
            repeats.append(delay / timeline.divisor);
    } else {
        // Delays such as 655.35 s and 0.11 s share a divisor of 10 ms and
        // would need millions of steps. Coarser steps, rounded per frame with
        // at least one each, stay within the bound: every frame adds at most
        // one step more than its share of (total / step) <= bound - frames.
        const qint64 step = (total + (kMaxGifTimelineSteps - frameCount) - 1) / (kMaxGifTimelineSteps - frameCount);
        timeline.divisor = int(step);
        for (int delay : std::as_const(timeline.delaysMs))
            repeats.append(int(std::max<qint64>(1, (delay + step / 2) / step)));
    }
    timeline.frameOrder.reserve(std::accumulate(repeats.begin(), repeats.end(), qsizetype(0)));
    for (qsizetype i = 0; i < repeats.size(); ++i)
        timeline.frameOrder.insert(timeline.frameOrder.size(), repeats.at(i), int(i));
    return timeline;
}

std::optional<AnimatedImage> animatedImageFromGifData(const QByteArray& data)
{
    std::optional<AnimatedImage> animated = animatedImageFrom(decodeGif(data));
    if (!animated)
        Console::log(QStringLiteral("image doesn't exist"));
    return animated;
}

std::optional<AnimatedImage> animatedImageFromGifResource(const QString& name)
{
    const QString path = resourceFileForGif(name);
    if (path.isEmpty()) {
        Console::log(QStringLiteral("GIF image named %1 does not exist").arg(quoted(name)));
        return std::nullopt;
    }
    QFile file(path);
    if (file.size() > ImageLoader::kMaxDownloadBytes || !file.open(QIODevice::ReadOnly)) {
        Console::log(QStringLiteral("GIF image named %1 cannot be turned into data").arg(quoted(name)));
        return std::nullopt;
    }
    return animatedImageFromGifData(file.readAll());
}

void animatedImageFromGifAddress(const QString& text, QObject* context,
                                 std::function<void(std::optional<AnimatedImage>)> completion)
{
    const std::optional<QUrl> url = ImageLoader::addressFromText(text);
    if (!url) {
        Console::log(QStringLiteral("GIF image at %1 does not exist").arg(quoted(text)));
        if (completion)
            completion(std::nullopt);
        return;
    }
    const bool hadContext = context != nullptr;
    QPointer<QObject> weakContext(context);
    ImageLoader::shared().loadData(
        *url, context, [text, hadContext, weakContext, completion](const QByteArray& data, bool ok) {
            if (!ok) {
                Console::log(QStringLiteral("GIF image at %1 cannot be turned into data").arg(quoted(text)));
                if (completion)
                    completion(std::nullopt);
                return;
            }
            // Frames are decoded on a worker; only the result comes back.
            PictureWork::shared().start([data, hadContext, weakContext, completion] {
                std::optional<AnimatedImage> animated = animatedImageFrom(decodeGif(data));
                PictureWork::post([animated = std::move(animated), hadContext, weakContext, completion]() mutable {
                    if (hadContext && !weakContext)
                        return;
                    if (!animated)
                        Console::log(QStringLiteral("image doesn't exist"));
                    if (completion)
                        completion(std::move(animated));
                });
            });
        });
}
