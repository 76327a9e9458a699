/*
 * Checks TraceTransformModel, which keeps one transform per target and changes the selected one
 * through pans, rotations and pinches, along with applying a transform about a centre and the
 * clock text. The drag cases run a setup step on a fresh model set to the picture, then compare
 * only how far one pan moved the translation. The pinch tests rely on each report being a factor
 * on the transform the pinch began from, while a turn or drag made mid-pinch is kept.
 */
#include <gtest/gtest.h>

#include <QPointF>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "tracing/tracing_screen/TraceTransform.h"
#include "tracing/tracing_screen/TracingTime.h"

namespace {

// Where the target's centre ends up: the translation part of its transform.
QPointF moved(const TraceTransform& t)
{
    return QPointF(t.tx, t.ty);
}

// before puts the model into a scaled or turned state, drag is the pan given to pan(), and
// expectedMove is the change in tx and ty that the pan must cause.
struct DragCase {
    std::string name;
    std::function<void(TraceTransformModel&)> before;
    QPointF drag;
    QPointF expectedMove;
};

class TraceDragTest : public ::testing::TestWithParam<DragCase> {};

// A drag moves the target in its own (scaled, turned) frame.
TEST_P(TraceDragTest, MovesTheTargetInItsOwnFrame)
{
    const DragCase& c = GetParam();
    TraceTransformModel model;
    model.setTarget(TraceTarget::Picture);
    c.before(model);
    const QPointF start = moved(model.current());
    model.pan(c.drag);
    const QPointF delta = moved(model.current()) - start;
    EXPECT_NEAR(delta.x(), c.expectedMove.x(), 1e-9);
    EXPECT_NEAR(delta.y(), c.expectedMove.y(), 1e-9);
}

// The drag is turned and scaled by the target's own transform: a quarter turn takes (10, 0) to (0,
// 10); a half turn takes (10, 4) to (-10, -4), and a scale of 0.5 then halves it to (-5, -2).
INSTANTIATE_TEST_SUITE_P(Drags, TraceDragTest,
                         ::testing::Values(DragCase{"Untransformed", [](TraceTransformModel&) {}, {10, 0}, {10, 0}},
                                           DragCase{"ScaledByTwoMovesTwice",
                                                    [](TraceTransformModel& m) {
                                                        m.pinchBegan();
                                                        m.pinchEnded(2.0);
                                                    },
                                                    {10, 0},
                                                    {20, 0}},
                                           DragCase{"QuarterTurnMovesDown",
                                                    [](TraceTransformModel& m) { m.rotate(M_PI / 2); },
                                                    {10, 0},
                                                    {0, 10}},
                                           DragCase{"ScaledAndTurned",
                                                    [](TraceTransformModel& m) {
                                                        m.rotate(M_PI);
                                                        m.pinchBegan();
                                                        m.pinchEnded(0.5);
                                                    },
                                                    {10, 4},
                                                    {-5, -2}}),
                         CaseName());

TEST(TraceTransformModelTest, RotationReportsAddUp)
{
    TraceTransformModel model;
    // Each rotate call adds to the angle rather than setting it: 0.1 then 0.1 gives 0.2, and the
    // scale is left at 1.
    model.rotate(0.1);
    model.rotate(0.1);
    EXPECT_NEAR(model.current().rotationAngle(), 0.2, 1e-12);
    EXPECT_NEAR(model.current().scaleFactor(), 1.0, 1e-12);
}

TEST(TraceTransformModelTest, PinchOutAndBackLeavesTheTargetAsItWas)
{
    TraceTransformModel model;
    model.rotate(0.3);
    model.pan({7, -3});
    const TraceTransform before = model.current();

    // Pinch values are factors on the transform the pinch began from, so ending at 1.0 brings back
    // the earlier transform however far the reports went in between.
    model.pinchBegan();
    for (double s : {1.25, 1.6, 2.0, 1.4, 1.0})
        model.pinchChanged(s);
    model.pinchEnded(1.0);

    EXPECT_TRUE(model.current().fuzzyEquals(before, 1e-12));
    // A tolerance of 0: the start transform is held as it was, not rebuilt from the reports.
    EXPECT_TRUE(model.pinchStartTransform().fuzzyEquals(before, 0));
}

// Fingers that turn while they pinch keep the turn: the pinch's next report
// must not go back to the transform it started from.
TEST(TraceTransformModelTest, PinchKeepsATurnAndADragMadeDuringIt)
{
    TraceTransformModel model;
    model.pinchBegan();
    model.pinchChanged(1.5);
    model.rotate(0.4);
    model.pan({5, 0});
    // This report sets the scale to 2.0 times the start's scale of 1 while keeping the 0.4 turn
    // made after the previous report.
    model.pinchChanged(2.0);
    model.pinchEnded(2.0);

    EXPECT_NEAR(model.current().rotationAngle(), 0.4, 1e-12);
    EXPECT_NEAR(model.current().scaleFactor(), 2.0, 1e-12);
    // The drag happened at scale 1.5 in the turned frame and stays as made.
    EXPECT_NEAR(model.current().tx, 7.5 * std::cos(0.4), 1e-9);
    EXPECT_NEAR(model.current().ty, 7.5 * std::sin(0.4), 1e-9);
}

TEST(TraceTransformModelTest, PinchReportOfNoSizeIsSkipped)
{
    TraceTransformModel model;
    model.pinchBegan();
    model.pinchChanged(2.0);
    // Zero and NaN reports are ignored, so the scale stays at the 2.0 of the last usable report.
    model.pinchChanged(0.0);
    model.pinchChanged(std::nan(""));
    EXPECT_NEAR(model.current().scaleFactor(), 2.0, 1e-12);
    // Ending at 1.0 goes back to the start, which here is the identity.
    model.pinchEnded(1.0);
    EXPECT_TRUE(model.current().fuzzyEquals(TraceTransform::identity(), 1e-12));
}

TEST(TraceTransformModelTest, TargetsKeepTheirTransformsApart)
{
    // Each target has its own transform: the picture's two pans add up to (0, 10), the turn under
    // All reaches neither of the others, and All's own translation stays (0, 0).
    TraceTransformModel model;
    model.setTarget(TraceTarget::Camera);
    model.pan({10, 0});
    model.setTarget(TraceTarget::Picture);
    model.pan({0, 5});
    model.setTarget(TraceTarget::All);
    model.rotate(0.5);
    model.setTarget(TraceTarget::Picture);
    model.pan({0, 5});

    EXPECT_EQ(moved(model.transform(TraceTarget::Camera)), QPointF(10, 0));
    EXPECT_EQ(moved(model.transform(TraceTarget::Picture)), QPointF(0, 10));
    EXPECT_NEAR(model.transform(TraceTarget::All).rotationAngle(), 0.5, 1e-12);
    EXPECT_EQ(moved(model.transform(TraceTarget::All)), QPointF(0, 0));
}

TEST(TraceTransformTest, AppliesAboutTheCentre)
{
    const QPointF centre(100, 50);
    // aboutCentre keeps the centre fixed while the transform acts around it; with y pointing down,
    // a quarter turn takes (110, 50), ten to the right, to (100, 60), ten below, and doubling
    // takes it to (120, 50).
    const QTransform turned = TraceTransform::identity().rotated(M_PI / 2).aboutCentre(centre);
    // The centre stays put; a point right of it goes below it.
    EXPECT_NEAR(turned.map(centre).x(), 100, 1e-9);
    EXPECT_NEAR(turned.map(centre).y(), 50, 1e-9);
    EXPECT_NEAR(turned.map(QPointF(110, 50)).x(), 100, 1e-9);
    EXPECT_NEAR(turned.map(QPointF(110, 50)).y(), 60, 1e-9);

    const QTransform doubled = TraceTransform::identity().scaled(2).aboutCentre(centre);
    EXPECT_EQ(doubled.map(QPointF(110, 50)), QPointF(120, 50));
}

TEST(ClockTextTest, ShowsHoursMinutesAndSeconds)
{
    // Hours are not wrapped, so 360000 seconds shows as 100 hours, and a negative count shows as
    // zero; 3725 is 1 h 2 min 5 s.
    const std::vector<std::pair<qint64, QString>> cases{
        {0, "00:00:00"},    {1, "00:00:01"},       {59, "00:00:59"}, {3600, "01:00:00"},
        {3725, "01:02:05"}, {360000, "100:00:00"}, {-3, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clockText(seconds), text) << seconds;
}

} // namespace
