#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QWidget>
#include <algorithm>

#include "MediaTestSupport.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/SyntheticCameraSource.h"
#include "platform/media/VideoFrameView.h"
#include "platform/media/VideoWriter.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

// A movie of the camera's test pattern, at 30 frames a second.
void writePatternMovie(const QString& path, QSize size, int frames)
{
    VideoWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(path, size, &error)) << error.toStdString();
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(size, i, 30), i * 1000000 / 30, &error));
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
}

// Playback logic shared by every player, driven through the manual double:
// media time moves only when the test lets watching time pass.
class PlayerLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        movie = AppPaths::documentsDir() + "/output.mp4";
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        player.setMediaDuration(10.0);
        player.setSource(movie);
    }

    // The screen's own loop: back to the start and on at the default rate.
    void loopLikeTheResultScreen()
    {
        player.setPlayedToEndHandler(&context, [this] {
            ++ends;
            player.seek(0);
            player.play();
        });
    }

    TempHome home;
    QObject context;
    QString movie;
    ManualMediaPlayer player;
    int ends = 0;
};

TEST_F(PlayerLogic, TenSecondMovieAtTwiceTheSpeedLoopsEveryFiveSeconds)
{
    loopLikeTheResultScreen();
    player.setDefaultRate(2.0);
    player.playImmediatelyAtRate(2.0);

    player.advance(4.9);
    EXPECT_EQ(ends, 0);
    EXPECT_NEAR(player.currentTime(), 9.8, 1e-9);
    player.advance(0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(player.currentTime(), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(player.rate(), 2.0);
    player.advance(10.0);
    EXPECT_EQ(ends, 3);
    player.advance(2.45);
    EXPECT_NEAR(player.currentTime(), 4.9, 1e-9);
}

TEST_F(PlayerLogic, ObserverSeesEveryHalfSecondOfMediaTime)
{
    std::vector<double> seen;
    player.addPeriodicTimeObserver(0.5, &context, [&](double seconds) { seen.push_back(seconds); });
    player.setDefaultRate(2.0);
    player.play();
    seen.clear(); // the start itself is reported too
    player.advance(1.0);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], 0.5 * double(i + 1), 1e-9);

    seen.clear();
    player.seek(7.3);
    ASSERT_EQ(seen.size(), 1u) << "a jump is reported at once";
    EXPECT_DOUBLE_EQ(seen.front(), 7.3);
}

TEST_F(PlayerLogic, ObserverStopsWithItsContext)
{
    int calls = 0;
    {
        QObject observerOwner;
        player.addPeriodicTimeObserver(0.5, &observerOwner, [&](double) { ++calls; });
    }
    player.play();
    player.advance(3.0);
    EXPECT_EQ(calls, 0);
}

TEST_F(PlayerLogic, PauseHoldsThePositionAndPlayResumesAtTheDefaultRate)
{
    player.setDefaultRate(2.0);
    player.play();
    player.advance(1.0);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    player.advance(3.0);
    EXPECT_NEAR(player.currentTime(), 2.0, 1e-9);
    player.play();
    EXPECT_DOUBLE_EQ(player.rate(), 2.0);
    player.advance(1.0);
    EXPECT_NEAR(player.currentTime(), 4.0, 1e-9);
}

TEST_F(PlayerLogic, EndHandlerBelongsToItsOwnPlayer)
{
    loopLikeTheResultScreen();
    ManualMediaPlayer other;
    other.setMediaDuration(1.0);
    other.setSource(movie);
    other.play();
    other.advance(2.0);
    EXPECT_EQ(ends, 0);
}

TEST_F(PlayerLogic, LoopingWithoutAHandlerKeepsTheRate)
{
    player.setLooping(true);
    player.playImmediatelyAtRate(2.0);
    player.advance(6.0);
    EXPECT_NEAR(player.currentTime(), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(player.rate(), 2.0);
}

TEST(MediaPlayerMissingFile, IsLoggedAndPlaysNothing)
{
    TempHome home;
    const QString missing = AppPaths::documentsDir() + "/output.mp4";
    ConsoleCapture console;

    ManualMediaPlayer manual;
    manual.setSource(missing);
    manual.play();
    manual.advance(3.0);
    EXPECT_FALSE(manual.hasMedia());
    EXPECT_DOUBLE_EQ(manual.currentTime(), 0.0);
    EXPECT_DOUBLE_EQ(manual.duration(), 0.0);

    QtMediaPlayer real;
    QWidget* view = real.view();
    ASSERT_NE(view, nullptr);
    real.setSource(missing);
    real.play();
    QCoreApplication::processEvents();
    EXPECT_FALSE(real.hasMedia());
    EXPECT_DOUBLE_EQ(real.duration(), 0.0);
    EXPECT_EQ(console.lines().count("No movie file at " + missing), 2);
}

TEST(MediaPlayerFactory, InstalledFactoryMakesThePlayers)
{
    auto previous = MediaPlayer::setFactory([] { return std::make_unique<ManualMediaPlayer>(); });
    const auto player = MediaPlayer::create();
    MediaPlayer::setFactory(previous);
    EXPECT_NE(qobject_cast<ManualMediaPlayer*>(player.get()), nullptr);
    EXPECT_NE(qobject_cast<QtMediaPlayer*>(MediaPlayer::create().get()), nullptr);
}

} // namespace

namespace {

// The speed of a stretch of play, from (watching time, media time) samples:
// the fastest it went over any 0.3 s of watching. A busy machine stalls the
// decoder now and then, which only slows parts of a stretch; reports arriving
// late shift a window's ends by a few hundredths. At normal speed no window
// comes near 1.4. A stretch's first sample is the position as last reported
// before it started, which after a pause lags behind the real one: it is
// skipped.
double fastestSpeed(const std::vector<std::pair<double, double>>& samples, double length)
{
    double best = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j) {
            const double wall = samples[j].first - samples[i].first;
            // The report of the end itself jumps to the last frame's end.
            if (wall >= 0.3 && samples[j].second < length - 0.05) {
                best = std::max(best, (samples[j].second - samples[i].second) / wall);
                break;
            }
        }
    return best;
}

// The real backend with a real recording: it must load it, play it at twice
// the speed, report its time and its end, and start again from the end as
// the result screen's loop asks. (Runs in real time: the movie lasts two
// seconds, one at rate 2.)
TEST(QtMediaPlayer, PlaysARecordingAtTwiceTheSpeedAndLoops)
{
    TempHome home;
    const QString movie = AppPaths::documentsDir() + "/output.mp4";
    ASSERT_NO_FATAL_FAILURE(writePatternMovie(movie, QSize(160, 120), 60));

    QWidget screen; // holds the picture, as the result screen does
    QtMediaPlayer player;
    QObject context;
    player.view()->setParent(&screen);
    player.view()->resize(160, 120);
    screen.show();
    int ends = 0;
    std::vector<double> seen[2]; // positions seen in the first and the second round
    player.addPeriodicTimeObserver(0.1, &context, [&](double seconds) {
        if (ends < 2)
            seen[ends].push_back(seconds);
    });
    player.setPlayedToEndHandler(&context, [&] {
        if (++ends == 1) {
            player.seek(0);
            player.play();
        }
    });
    player.setSource(movie);
    ASSERT_TRUE(player.hasMedia());
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }));
    EXPECT_NEAR(player.duration(), 2.0, 0.1);

    player.setDefaultRate(2.0);
    player.playImmediatelyAtRate(2.0);
    EXPECT_DOUBLE_EQ(player.rate(), 2.0);
    ASSERT_TRUE(waitUntil([&] { return ends >= 2; }));
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(player.isPlaying());
    // Both rounds really played: each passed through the middle of the movie.
    for (const auto& round : seen) {
        const bool middle = std::any_of(round.begin(), round.end(), [](double s) { return s > 0.1 && s < 1.9; });
        EXPECT_TRUE(middle) << "a round went straight to the end:" << ::testing::PrintToString(round);
    }

    // The pictures were shown, in their true colours, painted with the rest
    // of the screen (so sheets and pop-ups can lie over them).
    auto* view = qobject_cast<VideoFrameView*>(player.view());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->frameCount(), 30);
    const QImage shot = screen.grab().toImage();
    const QImage pattern = SyntheticCameraSource::renderPattern(QSize(160, 120), 0, 30);
    for (int bar = 0; bar < 7; ++bar) {
        const QPoint centre(160 * (2 * bar + 1) / 14, 20);
        EXPECT_LE(colourDistance(shot.pixelColor(centre), pattern.pixelColor(centre)), 12)
            << "bar " << bar << ": " << ::testing::PrintToString(shot.pixelColor(centre).name().toStdString());
    }
}

// Media time against watching time through the real backend, driven as the
// result screen drives it: started at twice the speed, looped by going back
// to the start and playing, paused and played again. Each of the three must
// run at twice the speed, not only the first. (Real time: about three
// seconds.)
TEST(QtMediaPlayer, EveryStartLoopAndResumeRunsAtTwiceTheSpeed)
{
    TempHome home;
    const QString movie = AppPaths::documentsDir() + "/output.mp4";
    const QSize size(160, 120);
    constexpr int kFrames = 90; // three seconds
    ASSERT_NO_FATAL_FAILURE(writePatternMovie(movie, size, kFrames));

    QWidget screen;
    QtMediaPlayer player;
    QObject context;
    player.view()->setParent(&screen);
    player.view()->resize(size);
    screen.show();
    player.setSource(movie);
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }));
    const double length = player.duration();
    ASSERT_NEAR(length, 3.0, 0.1);

    // (watching time, media time) as the player reports it, one list per
    // stretch of play.
    using Samples = std::vector<std::pair<double, double>>;
    std::vector<Samples> stretches(1);
    QElapsedTimer watch;
    int ends = 0;
    player.addPeriodicTimeObserver(0.02, &context, [&](double seconds) {
        if (player.isPlaying())
            stretches.back().emplace_back(double(watch.nsecsElapsed()) / 1e9, seconds);
    });
    player.setPlayedToEndHandler(&context, [&] {
        if (++ends > 1)
            return;
        stretches.emplace_back();
        player.seek(0);
        player.play();
    });

    watch.start();
    player.setRate(2.0);
    player.setDefaultRate(2.0);
    player.playImmediatelyAtRate(2.0);
    // First pass, then the loop; the second pass is paused halfway and
    // played on to its end.
    ASSERT_TRUE(waitUntil([&] { return ends == 1 && player.currentTime() >= 0.5 * length; }, 15000));
    player.pause();
    stretches.emplace_back();
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }, 15000));

    ASSERT_EQ(stretches.size(), 3u);
    const char* names[] = {"first pass", "after the loop", "after the resume"};
    for (size_t i = 0; i < stretches.size(); ++i) {
        const double speed = fastestSpeed(stretches[i], length);
        EXPECT_GT(speed, 1.4) << names[i] << ": " << ::testing::PrintToString(stretches[i]);
        EXPECT_LT(speed, 2.5) << names[i] << ": " << ::testing::PrintToString(stretches[i]);
    }
}

// Looped as the result screen loops it (back to the start and on at twice the
// speed, at every end), the movie is opened once: opening it again would
// probe the video hardware each round. Every round plays the whole movie at
// twice the speed. (Real time: four rounds of about one second.)
TEST(QtMediaPlayer, LoopsAtTwiceTheSpeedWithoutOpeningTheMovieAgain)
{
    TempHome home;
    const QString movie = AppPaths::documentsDir() + "/output.mp4";
    const QSize size(160, 120);
    ASSERT_NO_FATAL_FAILURE(writePatternMovie(movie, size, 60));

    QWidget screen;
    QtMediaPlayer player;
    QObject context;
    player.view()->setParent(&screen);
    player.view()->resize(size);
    screen.show();

    auto* backend = player.findChild<QMediaPlayer*>();
    ASSERT_NE(backend, nullptr);
    int sourcesSet = 0;
    int loads = 0;
    QObject::connect(backend, &QMediaPlayer::sourceChanged, &context, [&] { ++sourcesSet; });
    QObject::connect(backend, &QMediaPlayer::mediaStatusChanged, &context, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadingMedia)
            ++loads;
    });

    constexpr int kRounds = 4;
    using Samples = std::vector<std::pair<double, double>>; // (watching time, media time)
    std::vector<Samples> rounds(1);
    std::vector<double> ratesAfterLoop;
    QElapsedTimer watch;
    player.addPeriodicTimeObserver(0.02, &context, [&](double seconds) {
        if (player.isPlaying())
            rounds.back().emplace_back(double(watch.nsecsElapsed()) / 1e9, seconds);
    });
    player.setPlayedToEndHandler(&context, [&] {
        if (int(rounds.size()) == kRounds) {
            rounds.emplace_back();
            return;
        }
        rounds.emplace_back();
        player.seek(0);
        player.play();
        ratesAfterLoop.push_back(backend->playbackRate());
    });

    player.setSource(movie);
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }));
    const double length = player.duration();
    watch.start();
    player.setDefaultRate(2.0);
    player.playImmediatelyAtRate(2.0);
    ASSERT_TRUE(waitUntil([&] { return int(rounds.size()) > kRounds; }, 30000));
    rounds.pop_back();

    EXPECT_EQ(sourcesSet, 1) << "the movie was set again to start a round";
    EXPECT_EQ(loads, 1) << "the movie was opened again to start a round";
    EXPECT_EQ(ratesAfterLoop, std::vector<double>(kRounds - 1, 2.0));
    for (int i = 0; i < kRounds; ++i) {
        const Samples& round = rounds[size_t(i)];
        // Each round played through, from the start, not straight to the end.
        ASSERT_FALSE(round.empty()) << "round " << i;
        EXPECT_LT(round.front().second, 0.3) << "round " << i << ": " << ::testing::PrintToString(round);
        const double speed = fastestSpeed(round, length);
        EXPECT_GT(speed, 1.4) << "round " << i << ": " << ::testing::PrintToString(round);
        EXPECT_LT(speed, 2.5) << "round " << i << ": " << ::testing::PrintToString(round);
    }
}

// A recording cut short (the app killed while recording) must still load
// with the length it kept and play to its end, as the result screen needs.
TEST(QtMediaPlayer, PlaysARecordingCutShortToTheLengthItKept)
{
    TempHome home;
    const QString writing = AppPaths::documentsDir() + "/writing.mp4";
    const QString movie = AppPaths::documentsDir() + "/output.mp4";
    const QSize size(160, 120);
    {
        VideoWriter writer;
        QString error;
        ASSERT_TRUE(writer.open(writing, size, &error)) << error.toStdString();
        for (int i = 0; i < 105; ++i)
            ASSERT_TRUE(writer.writeFrame(SyntheticCameraSource::renderPattern(size, i, 30), i * 1000000 / 30, &error));
        // What a kill would leave behind.
        ASSERT_TRUE(QFile::copy(writing, movie));
    }
    const MovieProbe probe = probeMovie(movie);
    ASSERT_TRUE(probe.opened) << probe.error.toStdString();
    ASSERT_GE(probe.durationSeconds, 2.0);

    QWidget screen;
    QtMediaPlayer player;
    player.view()->setParent(&screen);
    player.view()->resize(size);
    screen.resize(size);
    screen.show();
    player.setSource(movie);
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }));
    EXPECT_NEAR(player.duration(), probe.durationSeconds, 0.1);

    auto* view = qobject_cast<VideoFrameView*>(player.view());
    ASSERT_NE(view, nullptr);
    QObject context;
    bool ended = false;
    std::vector<double> positions;
    player.addPeriodicTimeObserver(0.1, &context, [&](double seconds) { positions.push_back(seconds); });
    player.setPlayedToEndHandler(&context, [&] { ended = true; });
    player.playImmediatelyAtRate(2.0);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(*std::max_element(positions.begin(), positions.end()), probe.durationSeconds, 0.15)
        << ::testing::PrintToString(positions);
    EXPECT_GT(view->frameCount(), 10);
}

} // namespace
