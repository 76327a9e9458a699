#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// An animated picture: frames shown one after another, evenly spaced over
// `duration` seconds (a frame that lasts longer appears several times).
struct AnimatedImage {
    QList<QImage> images;
    double duration = 0;

    bool isEmpty() const { return images.isEmpty(); }
};

// How the frame delays of a GIF become an even frame list.
struct GifTimeline {
    QList<int> delaysMs;      // per frame, after the 100 ms floor
    int divisor = 1;          // greatest common divisor of the delays
    int totalMs = 0;
    QList<int> frameOrder;    // source frame index of every list entry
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

// Bounds for decoding: frames beyond these are not read.
inline constexpr int kMaxGifFrames = 1000;
inline constexpr qint64 kMaxGifDecodedBytes = 256LL * 1024 * 1024;
