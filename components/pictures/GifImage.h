#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// An animated picture: steps shown one after another, evenly spaced over
// `duration` seconds. A frame that lasts longer fills several steps; the
// steps name their frame by index, so a long GIF costs one integer per step,
// not one picture.
struct AnimatedImage {
    QList<QImage> frames;  // every decoded frame, once
    QList<int> frameOrder; // the frame of every step
    double duration = 0;

    qsizetype stepCount() const { return frameOrder.size(); }
    QImage imageAt(qsizetype step) const { return frames.value(frameOrder.value(step, -1)); }
    bool isEmpty() const { return frameOrder.isEmpty(); }
};

// Bounds of a GIF from outside: frames beyond these are not read, a
// timeline longer than kMaxGifDurationMs ends there (the frame that crosses
// it is cut short), and one with more than kMaxGifTimelineSteps steps at the
// delays' common divisor gets coarser steps (each frame keeps at least one),
// so its timing holds to within a step. kMaxGifDecodedBytes holds the frames
// kept and the decoder's own copies of the canvas together; a canvas larger
// than ImageDecoding::kMaxAnimationCanvasPixels is refused unread.
inline constexpr int kMaxGifFrames = 1000;
inline constexpr qint64 kMaxGifDecodedBytes = 256LL * 1024 * 1024;
inline constexpr int kMaxGifDurationMs = 60 * 60 * 1000;
inline constexpr int kMaxGifTimelineSteps = 10000;

// How the frame delays of a GIF become an even frame list.
struct GifTimeline {
    QList<int> delaysMs; // per frame kept, after the 100 ms floor and the duration bound
    int divisor = 1;     // milliseconds per step: the delays' greatest common divisor, unless coarsened
    int totalMs = 0;
    QList<int> frameOrder; // source frame index of every step
};

// Delays in whole milliseconds: below 100 ms counts as 100 ms.
int gifFrameDelayMs(double seconds);
// Euclid over the list; 1 for an empty list.
int gcdOfDelays(const QList<int>& delaysMs);
GifTimeline gifTimeline(const QList<double>& delaysSeconds);

// The animated picture in GIF bytes; none (and "image doesn't exist" on the
// console) when the bytes are not a readable picture.
std::optional<AnimatedImage> animatedImageFromGifData(const QByteArray& data);
// A GIF bundled with the app, by name without the ".gif".
std::optional<AnimatedImage> animatedImageFromGifResource(const QString& name);
// A GIF at an address. The bytes come through the image loader (same
// address rules, caches and size limits) and are decoded on a worker, so
// the main thread never waits; the completion runs on the main thread unless
// `context` has gone.
void animatedImageFromGifAddress(const QString& text, QObject* context,
                                 std::function<void(std::optional<AnimatedImage>)> completion);
