// Animated pictures from GIF bytes, bundled GIFs and GIF addresses: the
// frame timeline, the console lines of the failures, and the address variant
// leaving the main thread free.
#include "support/ComponentsTestSupport.h"

#include <cmath>

#include "components/pictures/GifImage.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"

namespace {

// One timeline case: delays are given in seconds, and the results are in milliseconds.
struct TimelineCase {
    const char* name;
    QList<double> delaysSeconds;
    QList<int> expectedDelaysMs;
    int expectedDivisor;
    QList<int> expectedOrder;
    int expectedTotalMs;
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class GifTimelineTest : public ::testing::TestWithParam<TimelineCase> {};

// The divisor is the common divisor of the delays. Each frame then appears in frameOrder once for
// every divisor-sized share of its delay.
TEST_P(GifTimelineTest, RepeatsFramesByTheirShareOfTheCommonDivisor)
{
    const TimelineCase& c = GetParam();
    const GifTimeline timeline = gifTimeline(c.delaysSeconds);
    EXPECT_EQ(timeline.delaysMs, c.expectedDelaysMs);
    EXPECT_EQ(timeline.divisor, c.expectedDivisor);
    EXPECT_EQ(timeline.frameOrder, c.expectedOrder);
    EXPECT_EQ(timeline.totalMs, c.expectedTotalMs);
}

// Delays under 100 ms, zero included, count as 100. For 100, 200 and 300 ms the divisor is 100, so
// the frames repeat 1, 2 and 3 times, six steps for 600 ms. For 100 and 130 ms the divisor is 10,
// so the frames repeat 10 and 13 times. An empty list gives divisor 1 and nothing else.
INSTANTIATE_TEST_SUITE_P(
    Delays, GifTimelineTest,
    ::testing::Values(
        TimelineCase{"short_delay_counts_as_100ms", {0.05, 0.2, 0.3}, {100, 200, 300}, 100, {0, 1, 1, 2, 2, 2}, 600},
        TimelineCase{"zero_delay_takes_the_floor", {0.0, 0.2}, {100, 200}, 100, {0, 1, 1}, 300},
        TimelineCase{"exactly_100ms_is_kept", {0.1, 0.1}, {100, 100}, 100, {0, 1}, 200},
        TimelineCase{"coprime_delays_repeat_by_milliseconds",
                     {0.1, 0.13},
                     {100, 130},
                     10,
                     QList<int>(10, 0) + QList<int>(13, 1),
                     230},
        TimelineCase{"no_frames", {}, {}, 1, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Delays a GIF may carry (up to 655.35 s each) that would make the exact
// timeline huge: it stays within its bounds, and still shows every frame it
// keeps for its share of the time.
struct BoundCase {
    const char* name;
    QList<double> delaysSeconds;
    int expectedFramesKept;
    int expectedTotalMs;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a list of delays in which even positions get first and odd positions get second.
QList<double> alternating(int frames, double first, double second)
{
    QList<double> delays;
    for (int i = 0; i < frames; ++i)
        delays << (i % 2 == 0 ? first : second);
    return delays;
}

class GifTimelineBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(GifTimelineBounds, StaysWithinTheStepAndDurationBounds)
{
    const BoundCase& c = GetParam();
    const GifTimeline timeline = gifTimeline(c.delaysSeconds);
    EXPECT_EQ(timeline.delaysMs.size(), c.expectedFramesKept);
    EXPECT_EQ(timeline.totalMs, c.expectedTotalMs);
    EXPECT_LE(timeline.frameOrder.size(), kMaxGifTimelineSteps);
    // Counts how many steps each kept frame receives, so each count can be checked against that
    // frame's delay.
    QList<int> steps(timeline.delaysMs.size(), 0);
    // Starting at 0 also requires the first step to show a frame index of 0 or more.
    int previous = 0;
    for (int frame : timeline.frameOrder) {
        ASSERT_GE(frame, previous) << "frames keep their order";
        ASSERT_LT(frame, steps.size());
        ++steps[frame];
        previous = frame;
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps.at(i), 1) << "frame " << i << " is shown";
        // Each kept frame's steps, times the divisor, must come within one divisor of its delay in
        // milliseconds.
        EXPECT_LE(std::abs(qint64(steps.at(i)) * timeline.divisor - timeline.delaysMs.at(i)), timeline.divisor)
            << "frame " << i << " lasts its delay to within one step";
    }
}

// Two frames of 655350 and 110 ms have divisor 10 and total 655460 ms. A 5000 s first frame
// already passes kMaxGifDurationMs, so only it is kept. Only kMaxGifFrames of 5000 frames are
// kept, at 100 ms each. Delays of 101 and 103 ms keep all 1000 frames, totalling 102000 ms. NaN
// and −1 count as 100 ms, so 100 + 100 + 200 = 400.
INSTANTIATE_TEST_SUITE_P(
    Hostile, GifTimelineBounds,
    ::testing::Values(
        // 1000 frames of 655.35 s and 0.11 s: 32.8 million steps of 10 ms
        // and 91 hours. The hour ends in the eleventh frame.
        BoundCase{"longest_and_short_delays_alternating", alternating(1000, 655.35, 0.11), 11, kMaxGifDurationMs},
        BoundCase{"two_frames_with_a_10ms_divisor", {655.35, 0.11}, 2, 655460},
        BoundCase{"a_delay_beyond_the_hour", {5000.0, 0.1}, 1, kMaxGifDurationMs},
        BoundCase{"more_frames_than_are_decoded", alternating(5000, 0.1, 0.1), kMaxGifFrames, kMaxGifFrames * 100},
        BoundCase{"odd_delays_everywhere", alternating(1000, 0.101, 0.103), 1000, 500 * 101 + 500 * 103},
        BoundCase{"not_a_number_counts_as_short", {std::nan(""), -1.0, 0.2}, 3, 400}),
    [](const auto& info) { return std::string(info.param.name); });

// The delays 65535 and 11 are GIF hundredths of a second, that is 655.35 s and 0.11 s, totalling
// 655.46 s. Pixels are OR-ed with 0xff000000 so alpha does not affect the compare, and the last
// step must show the second, red frame.
TEST(GifData, LongDelaysKeepEachFrameOnceAndBoundTheSteps)
{
    const std::optional<AnimatedImage> animated = animatedImageFromGifData(gifBytes({65535, 11}));
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->frames.size(), 2);
    EXPECT_LE(animated->stepCount(), kMaxGifTimelineSteps);
    EXPECT_DOUBLE_EQ(animated->duration, 655.46);
    EXPECT_EQ(animated->imageAt(0).pixel(0, 0) | 0xff000000, qRgb(0, 0, 0));
    EXPECT_EQ(animated->imageAt(animated->stepCount() - 1).pixel(0, 0) | 0xff000000, qRgb(255, 0, 0));
}

// Delays 5, 20 and 30 hundredths become 100, 200 and 300 ms, giving six steps of 100 ms. Frames 0
// and 2 are black and frame 1 is red, hence the colour sequence.
TEST(GifData, BuildsTheEvenFrameListOfARealGif)
{
    const std::optional<AnimatedImage> animated = animatedImageFromGifData(gifBytes({5, 20, 30}));
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->stepCount(), 6);
    EXPECT_EQ(animated->frames.size(), 3) << "each frame is kept once, however many steps show it";
    EXPECT_DOUBLE_EQ(animated->duration, 0.6);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb red = qRgb(255, 0, 0);
    QList<QRgb> colours;
    for (qsizetype step = 0; step < animated->stepCount(); ++step)
        colours << (animated->imageAt(step).pixel(0, 0) | 0xff000000);
    EXPECT_EQ(colours, (QList<QRgb>{black, red, red, black, black, black}));
}

// Both unreadable and empty bytes give nullopt, and each failure prints the same single line.
TEST(GifData, UnreadableBytesGiveNothingAndSaySo)
{
    ConsoleCapture console;
    EXPECT_FALSE(animatedImageFromGifData(QByteArray("not a picture at all")));
    EXPECT_FALSE(animatedImageFromGifData(QByteArray()));
    EXPECT_EQ(console.lines(), (QStringList{"image doesn't exist", "image doesn't exist"}));
}

TEST(GifResource, AMissingResourceIsNamedInQuotes)
{
    ConsoleCapture console;
    EXPECT_FALSE(animatedImageFromGifResource(QStringLiteral("no-such-animation")));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().first().contains("\"no-such-animation\""));
    EXPECT_TRUE(console.lines().first().contains("does not exist"));
}

// The callback must not have run when the call returns; waitUntil keeps checking until the answer
// arrives through the context object.
TEST(GifAddress, LoadsOffTheMainThreadAndAnswersLater)
{
    LocalHttpServer server;
    server.route("GET", "/spinner.gif", LocalHttpServer::text(200, gifBytes({5, 20, 30}), "image/gif"));
    QObject context;
    std::optional<AnimatedImage> received;
    bool answered = false;
    animatedImageFromGifAddress(server.url("/spinner.gif").toString(), &context,
                                [&](std::optional<AnimatedImage> animated) {
                                    received = std::move(animated);
                                    answered = true;
                                });
    EXPECT_FALSE(answered) << "the call returns before the bytes are read";
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return answered; }));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->stepCount(), 6);
    EXPECT_DOUBLE_EQ(received->duration, 0.6);
}

// An ftp address is answered with nothing before the call returns. A missing HTTP path is answered
// later, and both failures quote the address on the console.
TEST(GifAddress, RefusedAndFailedAddressesAreNamedInQuotes)
{
    LocalHttpServer server;
    ConsoleCapture console;
    QObject context;
    int nothingCount = 0;
    const auto expectNothing = [&](std::optional<AnimatedImage> animated) {
        EXPECT_FALSE(animated);
        ++nothingCount;
    };
    animatedImageFromGifAddress(QStringLiteral("ftp://127.0.0.1/a.gif"), &context, expectNothing);
    EXPECT_EQ(nothingCount, 1) << "a refused address answers at once";
    EXPECT_TRUE(console.contains("\"ftp://127.0.0.1/a.gif\""));

    animatedImageFromGifAddress(server.url("/missing.gif").toString(), &context, expectNothing);
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return nothingCount == 2; }));
    EXPECT_TRUE(console.contains("\"" + server.url("/missing.gif").toString() + "\""));
    EXPECT_TRUE(console.contains("cannot be turned into data"));
}

} // namespace
