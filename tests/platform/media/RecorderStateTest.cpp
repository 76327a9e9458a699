// The recorder's life as one state: each row drives a recorder through a
// few steps and checks the state after each, then the whole story the
// recorder told (state changes and reports, in their order).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/TempHome.h"

// Found by gtest next to the type, so it must live outside the anonymous
// namespace.
void PrintTo(MovieRecorder::State state, std::ostream* os)
{
    *os << QMetaEnum::fromType<MovieRecorder::State>().valueToKey(int(state));
}

namespace {

using State = MovieRecorder::State;

enum class Step {
    Start,
    StartRefused,
    Push,
    Stop,
    // Runs the event loop until the next finished() or failed().
    AwaitReport,
    FinishNow,
};

struct TransitionCase {
    const char* name;
    int failAfterFrames; // -1: the writer never fails
    std::vector<Step> steps;
    std::vector<State> statesAfter; // one per step
    std::vector<std::string> story;
};

void PrintTo(const TransitionCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecorderTransitions : public ::testing::TestWithParam<TransitionCase> {
protected:
    TempHome home;
};

TEST_P(RecorderTransitions, FollowTheWrittenDownLife)
{
    // The rows must be written consistently: a row with fewer states than steps would index past
    // the end of statesAfter in the loop below.
    const TransitionCase& c = GetParam();
    ASSERT_EQ(c.steps.size(), c.statesAfter.size());
    const QString path = AppPaths::documentsDir() + "/output.mp4";
    MovieRecorder recorder;
    // The instrumented writer replaces the real one with a queue of 64 frames, more than any row
    // pushes, so no row sees a frame dropped.
    const auto controls = InstrumentedWriter::installIn(recorder, 64);
    controls->failAfterFrames = c.failAfterFrames;

    std::vector<std::string> story;
    int reports = 0;
    bool stateReadsAsSignalled = true;
    // Inside each stateChanged notification, state() and isRecording() must already agree with the
    // value just signalled. One mismatch turns the flag false for good, and the check after the
    // loop reports it.
    QObject::connect(&recorder, &MovieRecorder::stateChanged, &recorder, [&](State state) {
        story.push_back(QMetaEnum::fromType<State>().valueToKey(int(state)));
        stateReadsAsSignalled = stateReadsAsSignalled && recorder.state() == state
            && recorder.isRecording() == (state == State::Recording);
    });
    // Both finished and failed count as a report. AwaitReport waits for this count to rise, and
    // the story keeps which of the two came and where it fell among the state changes.
    QObject::connect(&recorder, &MovieRecorder::finished, &recorder, [&] {
        story.push_back("finished");
        ++reports;
    });
    QObject::connect(&recorder, &MovieRecorder::failed, &recorder, [&] {
        story.push_back("failed");
        ++reports;
    });

    // Each pushed frame gets the next pattern index and a timestamp of index × 33333 µs, about 30
    // frames a second, so frames 0, 1, 2 are stamped 0, 33333, 66666.
    int frameIndex = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // Labels any failure with the index of the step that caused it, since several rows share
        // step kinds.
        SCOPED_TRACE("step " + std::to_string(i));
        switch (c.steps[i]) {
        case Step::Start:
            ASSERT_TRUE(recorder.startRecording(path));
            break;
        case Step::StartRefused:
            EXPECT_FALSE(recorder.startRecording(path));
            break;
        case Step::Push:
            EXPECT_TRUE(recorder.pushFrame(SyntheticCameraSource::renderPattern(QSize(64, 48), frameIndex, 30),
                                           frameIndex * 33333));
            ++frameIndex;
            break;
        case Step::Stop:
            recorder.stopRecording();
            break;
        // The braces scope the local `before`. The wait ends only on a report newer than this
        // step, so a report already counted at an earlier step cannot satisfy it.
        case Step::AwaitReport: {
            const int before = reports;
            ASSERT_TRUE(waitUntil([&] { return reports > before; }));
            break;
        }
        // Only the state left behind is checked here; whether the file finished well is not part
        // of this test.
        case Step::FinishNow:
            (void)recorder.finishNow();
            break;
        }
        // Checked after every step, not only at the end, so a transient state that a later step
        // would hide still fails the row.
        EXPECT_EQ(recorder.state(), c.statesAfter[i]);
        EXPECT_EQ(recorder.isRecording(), c.statesAfter[i] == State::Recording);
    }
    // A report still on its way would show up in the story now.
    QCoreApplication::processEvents();
    // Compares order as well as content, e.g. in StartWhileFinishing the first "finished" must
    // come before the second "Recording".
    EXPECT_EQ(story, c.story);
    EXPECT_TRUE(stateReadsAsSignalled) << "a listener must read the state it was told";
}

using enum Step;
using enum State;

// Reading a row: StartWhileFinishing reads Recording right after the second Start, yet its story
// shows Idle and finished in between. NothingHappensWhileIdle expects an empty story, so neither
// stop nor finishNow on an idle recorder emits anything.
INSTANTIATE_TEST_SUITE_P(
    Media, RecorderTransitions,
    ::testing::Values(TransitionCase{"StopThenTheReport",
                                     -1,
                                     {Start, Push, Stop, AwaitReport},
                                     {Recording, Recording, Finishing, Idle},
                                     {"Recording", "Finishing", "Idle", "finished"}},
                      TransitionCase{"NoFramesFailsAfterTheStop",
                                     -1,
                                     {Start, Stop, AwaitReport},
                                     {Recording, Finishing, Idle},
                                     {"Recording", "Finishing", "Idle", "failed"}},
                      // The failure ends the recording when it is reported; the user's
                      // stop after it changes nothing.
                      TransitionCase{"WriterFailsBeforeTheStop",
                                     0,
                                     {Start, Push, AwaitReport, Stop},
                                     {Recording, Recording, Idle, Idle},
                                     {"Recording", "Idle", "failed"}},
                      TransitionCase{"FinishNowWhileRecording",
                                     -1,
                                     {Start, Push, FinishNow},
                                     {Recording, Recording, Idle},
                                     {"Recording", "Idle"}},
                      TransitionCase{"FinishNowWhileFinishing",
                                     -1,
                                     {Start, Push, Stop, FinishNow},
                                     {Recording, Recording, Finishing, Idle},
                                     {"Recording", "Finishing", "Idle"}},
                      // The previous file is finished and reported before the new
                      // recording starts, with no turn of the event loop.
                      TransitionCase{
                          "StartWhileFinishing",
                          -1,
                          {Start, Push, Stop, Start, Push, Stop, AwaitReport},
                          {Recording, Recording, Finishing, Recording, Recording, Finishing, Idle},
                          {"Recording", "Finishing", "Idle", "finished", "Recording", "Finishing", "Idle", "finished"}},
                      TransitionCase{"StartWhileRecordingIsRefused",
                                     -1,
                                     {Start, StartRefused, Push, Stop, AwaitReport},
                                     {Recording, Recording, Recording, Finishing, Idle},
                                     {"Recording", "Finishing", "Idle", "finished"}},
                      TransitionCase{"NothingHappensWhileIdle", -1, {Stop, FinishNow}, {Idle, Idle}, {}}),
    CaseName());

} // namespace
