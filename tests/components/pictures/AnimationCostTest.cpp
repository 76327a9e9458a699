// What an animated picture costs: no more than a still one, on every path
// (a picture decoded once, every frame of an animation), whatever canvas it
// claims.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include "components/pictures/GifImage.h"
#include "platform/media/ImageDecoding.h"
#include "support/AnimationBytes.h"
#include "support/CaseName.h"
#include "support/MemoryCap.h"
#include "support/PeakMemory.h"

namespace {

[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

// What any picture may cost at its worst, its result included.
constexpr qint64 kMostKilobytes = 300 * 1024;

// 5792 x 5792 is the largest square Qt's 128 MB allocation limit lets a
// still picture decode at full size; 3344 x 3344 is the largest square canvas an
// animation may have.
const QSize kLargestStill(5792, 5792);
const QSize kLargeAnimation(3344, 3344);

enum class Path { Decode, Animation };

struct CanvasCase {
    const char* name;
    std::function<QByteArray()> bytes;
    Path path;
    bool refused;
};

void PrintTo(const CanvasCase& c, std::ostream* os)
{
    *os << c.name;
}

// A picture must bring a byte for every 1024 pixels it claims; the padding
// keeps these pictures within that, so only their canvas is in question.
qsizetype bytesFor(QSize canvas)
{
    return qsizetype(qint64(canvas.width()) * canvas.height() / ImageDecoding::kMaxPixelsPerEncodedByte + 4096);
}

class AnimationCanvas : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(AnimationCanvas, CostsNoMoreThanAStillPicture)
{
    const CanvasCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    // Qt's image plugins are loaded before the peak is taken.
    (void)ImageDecoding::decode(AnimationBytes::animatedWebp(QSize(8, 8), QSize(8, 8), 1));
    (void)ImageDecoding::decode(AnimationBytes::gif(QSize(8, 8), 1));
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    QString error;
    bool decoded = false;
    if (c.path == Path::Decode) {
        decoded = !ImageDecoding::decode(bytes, &error).isNull();
    } else {
        const std::optional<AnimatedImage> animated = animatedImageFromGifData(bytes);
        decoded = animated && !animated->frames.isEmpty();
    }
    const qint64 grownKilobytes = PeakMemory::kilobytes() - before;
    RecordProperty("peak_growth_kb", int(grownKilobytes));
    RecordProperty("elapsed_ms", int(clock.elapsed()));

    EXPECT_LT(grownKilobytes, kMostKilobytes) << "kB more at the peak";
    EXPECT_EQ(decoded, !c.refused) << error.toStdString();
    if (c.refused && c.path == Path::Decode)
        EXPECT_TRUE(error.contains(QLatin1String("animated picture on a canvas of 5792 x 5792 pixels")))
            << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, AnimationCanvas,
    ::testing::Values(
        CanvasCase{
            "WebpOnTheLargestStillCanvasDecodedOnce",
            [] { return AnimationBytes::animatedWebp(kLargestStill, QSize(64, 64), 3, bytesFor(kLargestStill)); },
            Path::Decode, true},
        CanvasCase{
            "WebpOnTheLargestStillCanvasAsAnAnimation",
            [] { return AnimationBytes::animatedWebp(kLargestStill, QSize(64, 64), 3, bytesFor(kLargestStill)); },
            Path::Animation, true},
        CanvasCase{"GifOnTheLargestStillScreenAsAnAnimation",
                   [] { return AnimationBytes::gif(kLargestStill, 3, bytesFor(kLargestStill)); }, Path::Animation,
                   true},
        // Decoded once, a GIF is its first frame: a still picture.
        CanvasCase{"GifOnTheLargestStillScreenDecodedOnce",
                   [] { return AnimationBytes::gif(kLargestStill, 3, bytesFor(kLargestStill)); }, Path::Decode, false},
        CanvasCase{
            "WebpOfWholeCanvasFramesWithinTheBoundDecodedOnce",
            [] { return AnimationBytes::animatedWebp(kLargeAnimation, kLargeAnimation, 8, bytesFor(kLargeAnimation)); },
            Path::Decode, false},
        CanvasCase{
            "WebpOfWholeCanvasFramesWithinTheBoundAsAnAnimation",
            [] { return AnimationBytes::animatedWebp(kLargeAnimation, kLargeAnimation, 8, bytesFor(kLargeAnimation)); },
            Path::Animation, false},
        CanvasCase{"GifWithinTheBoundAsAnAnimation",
                   [] { return AnimationBytes::gif(kLargeAnimation, 40, bytesFor(kLargeAnimation)); }, Path::Animation,
                   false}),
    CaseName());

} // namespace
