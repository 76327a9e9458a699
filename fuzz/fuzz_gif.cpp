// Animated GIFs: the decoded frames, and the timeline built from any list of
// delays (the input read again as 16-bit delays in hundredths of a second,
// as a GIF stores them).
#include "FuzzSupport.h"
#include "components/pictures/GifImage.h"

#include <algorithm>

namespace {

void checkAnimation(const AnimatedImage& animated)
{
    FUZZ_CHECK(!animated.frames.isEmpty());
    FUZZ_CHECK(animated.frames.size() <= kMaxGifFrames);
    FUZZ_CHECK(animated.stepCount() <= kMaxGifTimelineSteps);
    FUZZ_CHECK(animated.duration <= kMaxGifDurationMs / 1000.0);
    for (int frame : animated.frameOrder)
        FUZZ_CHECK(frame >= 0 && frame < animated.frames.size());
}

void checkTimeline(const QList<double>& delaysSeconds)
{
    const GifTimeline timeline = gifTimeline(delaysSeconds);
    FUZZ_CHECK(timeline.totalMs <= kMaxGifDurationMs);
    FUZZ_CHECK(timeline.frameOrder.size() <= kMaxGifTimelineSteps);
    FUZZ_CHECK(timeline.divisor >= 1);
    QList<int> steps(timeline.delaysMs.size(), 0);
    for (int frame : timeline.frameOrder) {
        FUZZ_CHECK(frame >= 0 && frame < steps.size());
        ++steps[frame];
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        FUZZ_CHECK(steps.at(i) >= 1);
        FUZZ_CHECK(std::abs(qint64(steps.at(i)) * timeline.divisor - timeline.delaysMs.at(i)) <= timeline.divisor);
    }
}

// Within the app's bounds a GIF of a few kilobytes may still fill hundreds
// of megabytes with frames of a large screen, a second or more a run, and
// the fuzzer would learn nothing but memory bandwidth. Runs here see the
// first kMaxInputBytes of the input on a logical screen of at most
// kMaxScreenSide a side (an empty one too), so each run spends its time on
// the frames' structure; pictures claiming large screens are the image
// target's.
constexpr size_t kMaxInputBytes = 4096;
constexpr int kMaxScreenSide = 64;

QByteArray onASmallScreen(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(std::min(size, kMaxInputBytes)));
    if (bytes.size() >= 10 && bytes.startsWith("GIF")) {
        for (const int at : {6, 8}) {
            const int side = quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
            const int bounded = std::clamp(side, 1, kMaxScreenSide);
            bytes[at] = char(bounded & 0xff);
            bytes[at + 1] = char(bounded >> 8);
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    if (const std::optional<AnimatedImage> animated = animatedImageFromGifData(onASmallScreen(data, size)))
        checkAnimation(*animated);

    QList<double> delays;
    for (size_t i = 0; i + 1 < size; i += 2)
        delays << (data[i] | (data[i + 1] << 8)) / 100.0;
    checkTimeline(delays);
    return 0;
}
