// Animated pictures from GIF bytes, bundled GIFs and GIF addresses: the
// frame timeline, the console lines of the failures, and the address variant
// leaving the main thread free.
#include "ComponentsTestSupport.h"

#include "components/GifImage.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"

namespace {

// One row of delays in seconds and the timeline expected from them.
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

TEST_P(GifTimelineTest, RepeatsFramesByTheirShareOfTheCommonDivisor)
{
    const TimelineCase& c = GetParam();
    // The timeline holds the delays in milliseconds, their common divisor, a frame order in which
    // each frame repeats delay / divisor times, and the total.
    const GifTimeline timeline = gifTimeline(c.delaysSeconds);
    EXPECT_EQ(timeline.delaysMs, c.expectedDelaysMs);
    EXPECT_EQ(timeline.divisor, c.expectedDivisor);
    EXPECT_EQ(timeline.frameOrder, c.expectedOrder);
    EXPECT_EQ(timeline.totalMs, c.expectedTotalMs);
}

// Delays under 100 ms, zero included, count as 100 ms. For 0.1 s and 0.13 s the delays are 100 and
// 130 ms with divisor 10, so frame 0 repeats 10 times and frame 1 repeats 13 times, 230 ms in all.
// With no frames the divisor is 1 and every list is empty.
INSTANTIATE_TEST_SUITE_P(
    Delays, GifTimelineTest,
    ::testing::Values(
        TimelineCase{"short_delay_counts_as_100ms", {0.05, 0.2, 0.3}, {100, 200, 300}, 100, {0, 1, 1, 2, 2, 2}, 600},
        TimelineCase{"zero_delay_takes_the_floor", {0.0, 0.2}, {100, 200}, 100, {0, 1, 1}, 300},
        TimelineCase{"exactly_100ms_is_kept", {0.1, 0.1}, {100, 100}, 100, {0, 1}, 200},
        TimelineCase{"coprime_delays_repeat_by_milliseconds", {0.1, 0.13}, {100, 130}, 10,
                     QList<int>(10, 0) + QList<int>(13, 1), 230},
        TimelineCase{"no_frames", {}, {}, 1, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifData, BuildsTheEvenFrameListOfARealGif)
{
    // Taken as GIF hundredths of a second, 5, 20 and 30 become 100 (raised from 50), 200 and 300
    // ms. That makes 1 + 2 + 3 = 6 evenly spaced frames lasting 0.6 s.
    const std::optional<AnimatedImage> animated = animatedImageFromGifData(gifBytes({5, 20, 30}));
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->images.size(), 6);
    EXPECT_DOUBLE_EQ(animated->duration, 0.6);
    const QRgb black = qRgb(0, 0, 0);
    const QRgb red = qRgb(255, 0, 0);
    QList<QRgb> colours;
    for (const QImage& frame : animated->images)
        colours << (frame.pixel(0, 0) | 0xff000000);
    // Frame 0 appears once, frame 1 twice and frame 2 three times.
    EXPECT_EQ(colours, (QList<QRgb>{black, red, red, black, black, black}));
}

TEST(GifData, UnreadableBytesGiveNothingAndSaySo)
{
    ConsoleCapture console;
    EXPECT_FALSE(animatedImageFromGifData(QByteArray("not a picture at all")));
    EXPECT_FALSE(animatedImageFromGifData(QByteArray()));
    // Unreadable bytes and empty bytes print the same line.
    EXPECT_EQ(console.lines(), (QStringList{"image doesn't exist", "image doesn't exist"}));
}

TEST(GifResource, AMissingResourceIsNamedInQuotes)
{
    ConsoleCapture console;
    EXPECT_FALSE(animatedImageFromGifResource(QStringLiteral("no-such-animation")));
    ASSERT_EQ(console.lines().size(), 1);
    // The missing resource's name appears in quotes in the single console line.
    EXPECT_TRUE(console.lines().first().contains("\"no-such-animation\""));
    EXPECT_TRUE(console.lines().first().contains("does not exist"));
}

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
    // Checked right after the call, so the callback must not have run synchronously.
    EXPECT_FALSE(answered) << "the call returns before the bytes are read";
    // The answer arrives later, so the test waits until the callback has set answered.
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return answered; }));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->images.size(), 6);
    EXPECT_DOUBLE_EQ(received->duration, 0.6);
}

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
    // A non-HTTP address is refused without a request, and the callback runs before the call
    // returns.
    animatedImageFromGifAddress(QStringLiteral("ftp://127.0.0.1/a.gif"), &context, expectNothing);
    EXPECT_EQ(nothingCount, 1) << "a refused address answers at once";
    EXPECT_TRUE(console.contains("\"ftp://127.0.0.1/a.gif\""));

    // A path the server has no route for fails only after the request, so the test waits for the
    // second empty answer.
    animatedImageFromGifAddress(server.url("/missing.gif").toString(), &context, expectNothing);
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return nothingCount == 2; }));
    EXPECT_TRUE(console.contains("\"" + server.url("/missing.gif").toString() + "\""));
    EXPECT_TRUE(console.contains("cannot be turned into data"));
}

} // namespace
