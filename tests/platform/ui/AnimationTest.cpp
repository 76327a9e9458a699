// Animations under the manual clock: the completion always runs exactly once
// (at the end, when finished early, when cancelled), never after the context
// is gone.
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"

namespace {

// Keeps every step value and every completion flag in the order they arrive, so tests can compare
// whole sequences. The lambdas capture this, so the recorder must stay alive for as long as an
// animation can still call them.
struct Recorder {
    std::vector<double> steps;
    std::vector<bool> completions;

    Animation::Step step()
    {
        return [this](double t) { steps.push_back(t); };
    }
    Animation::Completion completion()
    {
        return [this](bool finished) { completions.push_back(finished); };
    }
};

class AnimationTest : public ::testing::Test {
protected:
    // Time in these tests moves forward through advance() and runPending() calls on this clock, so
    // every step and completion below happens at a point the test chooses.
    ManualClock clock;
    // Parent object for the animations in most tests; NothingRunsOnceTheContextIsGone uses an
    // owner it can destroy instead.
    QObject context;
    Recorder r;
};

TEST_F(AnimationTest, RunsFromZeroToOneAndCompletesAtItsDuration)
{
    QPointer<Animation> a = Animation::run(&context, 0.3, Animation::Easing::EaseOut, r.step(), r.completion());
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps.front(), 0.0) << "the first step runs before run() returns";
    // 0.29 s is just short of the 0.3 s duration, so the completion must not have run yet; the
    // next 0.01 s lands exactly on the duration.
    clock.advance(0.29);
    EXPECT_TRUE(r.completions.empty());
    EXPECT_TRUE(a->isRunning());
    clock.advance(0.01);
    ASSERT_EQ(r.completions, std::vector<bool>({true}));
    EXPECT_EQ(r.steps.back(), 1.0);
    // About 60 frames a second, each further along than the last.
    EXPECT_GE(r.steps.size(), 17u);
    // Steps must rise strictly, so no frame may repeat a value or go backwards, even with the
    // EaseOut curve.
    for (size_t i = 1; i < r.steps.size(); ++i)
        EXPECT_GT(r.steps[i], r.steps[i - 1]);
    // A further second of clock time shows the completion is not delivered a second time.
    clock.advance(1);
    EXPECT_EQ(r.completions.size(), 1u);
}

// One way to end an animation early. cut performs it, finished is the flag the completion must
// receive, and lastStep is the final step value expected; a negative lastStep means the last step
// must stay where it was at the cut.
struct CutShort {
    const char* name;
    std::function<void(Animation*)> cut;
    bool finished;
    double lastStep;
};

class AnimationCutShort : public AnimationTest, public ::testing::WithParamInterface<CutShort> {};

TEST_P(AnimationCutShort, CompletesOnceWithHowItEnded)
{
    // Linear over 0.5 s, so after the 0.2 s below the last step is at most 0.4, well short of the
    // end.
    QPointer<Animation> a = Animation::run(&context, 0.5, Animation::Easing::Linear, r.step(), r.completion());
    clock.advance(0.2);
    const double before = r.steps.back();
    // The QPointer converts to a plain Animation* and is null if the animation has already been
    // deleted, which is why each cut checks it.
    GetParam().cut(a);
    ASSERT_EQ(r.completions, std::vector<bool>({GetParam().finished}));
    // The animation may delete itself once it ends, so a null pointer passes as well as a stopped
    // animation.
    EXPECT_FALSE(a && a->isRunning());
    EXPECT_EQ(r.steps.back(), GetParam().lastStep < 0 ? before : GetParam().lastStep);
    // If the animation has already gone, the null check in the cut makes this call do nothing.
    // Otherwise it calls finish or cancel a second time on an animation that has already ended.
    GetParam().cut(a); // a second cut changes nothing
    clock.advance(1);
    EXPECT_EQ(r.completions.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, AnimationCutShort,
                         ::testing::Values(CutShort{"FinishJumpsToTheEnd",
                                                    [](Animation* a) {
                                                        if (a)
                                                            a->finish();
                                                    },
                                                    true, 1.0},
                                           CutShort{"CancelStaysWhereItIs",
                                                    [](Animation* a) {
                                                        if (a)
                                                            a->cancel();
                                                    },
                                                    false, -1},
                                           CutShort{"FinishAllOfTheContext",
                                                    [](Animation* a) {
                                                        // Ending through the parent reaches this animation
                                                        // because it was run with &context as its context.
                                                        if (a)
                                                            Animation::finishAll(a->parent());
                                                    },
                                                    true, 1.0},
                                           CutShort{"CancelAllOfTheContext",
                                                    [](Animation* a) {
                                                        if (a)
                                                            Animation::cancelAll(a->parent());
                                                    },
                                                    false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, NothingRunsOnceTheContextIsGone)
{
    auto owner = std::make_unique<QObject>();
    // The returned pointer is dropped. Only the owner's lifetime decides what happens next.
    Animation::run(owner.get(), 0.3, Animation::Easing::Linear, r.step(), r.completion());
    owner.reset();
    // The first step ran inside run(), before the owner was destroyed. That count is the baseline
    // that must not grow.
    const size_t steps = r.steps.size();
    clock.advance(1);
    EXPECT_EQ(r.steps.size(), steps);
    EXPECT_TRUE(r.completions.empty());
}

TEST_F(AnimationTest, ZeroDurationCompletesOnTheNextTurn)
{
    Animation::run(&context, 0, Animation::Easing::Linear, r.step(), r.completion());
    EXPECT_TRUE(r.completions.empty()) << "the caller finishes its own step first";
    // Completion with a zero duration is queued rather than called inside run(), so it appears
    // only once the pending work runs.
    clock.runPending();
    EXPECT_EQ(r.completions, std::vector<bool>({true}));
    EXPECT_EQ(r.steps.back(), 1.0);
}

TEST_F(AnimationTest, ACompletionThatEndsItselfAgainStillRunsOnce)
{
    QPointer<Animation> handle;
    int completions = 0;
    // An empty step function is passed and must be accepted. The completion tries to finish its
    // own animation again, and the guard on handle keeps it from touching a deleted object.
    handle = Animation::run(&context, 0.2, Animation::Easing::Linear, {}, [&](bool) {
        ++completions;
        if (handle)
            handle->finish();
    });
    // finish() is called without advancing the clock, so the completion runs inside this call. The
    // nested finish() must not deliver it again.
    handle->finish();
    EXPECT_EQ(completions, 1);
}

TEST_F(AnimationTest, CompletionWithoutAFlagIsAccepted)
{
    int completions = 0;
    Animation::run(
        &context, 0.2, Animation::Easing::EaseInOut, [](double) {}, std::function<void()>([&] { ++completions; }));
    clock.advance(0.2);
    EXPECT_EQ(completions, 1);
}

TEST(AnimationEasing, EndsAreFixedAndTheCurvesBendTheRightWay)
{
    for (auto easing : {Animation::Easing::Linear, Animation::Easing::EaseIn, Animation::Easing::EaseOut,
                        Animation::Easing::EaseInOut}) {
        // Every curve must map 0 to 0 and 1 to 1. A progress of 2 must clamp to 1 rather than
        // overshoot.
        EXPECT_DOUBLE_EQ(Animation::ease(easing, 0), 0);
        EXPECT_DOUBLE_EQ(Animation::ease(easing, 1), 1);
        EXPECT_DOUBLE_EQ(Animation::ease(easing, 2), 1) << "clamped";
    }
    EXPECT_LT(Animation::ease(Animation::Easing::EaseIn, 0.5), 0.5);
    EXPECT_GT(Animation::ease(Animation::Easing::EaseOut, 0.5), 0.5);
    // EaseInOut is symmetric, so its midpoint stays at exactly 0.5. EaseIn starts slow and lands
    // below 0.5, while EaseOut starts fast and lands above it.
    EXPECT_DOUBLE_EQ(Animation::ease(Animation::Easing::EaseInOut, 0.5), 0.5);
}

} // namespace
