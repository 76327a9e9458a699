// Scrolling the way a user does: dragging with the mouse (touch arrives as
// the same events), flicking, pulling past the edges, paging, nested strips,
// the wheel, and the indicators that show while the content moves.
#include "ViewsTestSupport.h"

#include <QPushButton>
#include <QWheelEvent>

#include "support/CaseName.h"
#include "support/DesktopInput.h"

namespace {

// Items are 50 high without gaps, so the press at y 300 lands on item 6. It highlights at once and
// unhighlights when the drag starts. The finger travels 100 points in all, and the first 10 only
// start the drag, which leaves an offset of 90. Item 1 (content y 50) then sits at 50 - 90 = -40
// in the viewport.
TEST_F(ListFixture, ADragFollowsTheFingerAndReportsItsStages)
{
    Finger finger(view->viewport(), clock);
    finger.press({150, 300});
    EXPECT_TRUE(view->isTracking());
    EXPECT_FALSE(view->isDragging());

    // One 5 point step stays under the drag threshold, so the view is still only tracking and the
    // content has not moved.
    finger.moveBy({0, -5}, 1, 0.02);
    EXPECT_FALSE(view->isDragging()) << "a small wobble is still a tap";
    EXPECT_EQ(view->contentOffset(), QPointF(0, 0));

    finger.moveBy({0, -95}, 19, 0.02);
    EXPECT_TRUE(view->isDragging());
    EXPECT_TRUE(view->isTracking());
    EXPECT_EQ(view->contentOffset(), QPointF(0, 90)) << "moves 1:1 once the first 10 points started the drag";
    EXPECT_EQ(view->cellForItemAt({0, 1})->geometry().top(), -40);

    // Holding still for 0.2 s before lifting brings the measured velocity to zero, so no
    // deceleration follows and didEndDragging reports still.
    finger.hold(0.2);
    finger.release();

    EXPECT_FALSE(view->isTracking());
    EXPECT_FALSE(view->isDragging());
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_EQ(view->contentOffset(), QPointF(0, 90));
    EXPECT_EQ(source.endDragVelocity, QPointF(0, 0)) << "the finger had stopped before lifting";
    EXPECT_EQ(source.events,
              (QStringList{"highlight 0,6", "unhighlight 0,6", "willBeginDragging", "willEndDragging",
                           "didEndDragging still"}));
}

// 200 points in 10 steps of 16 ms is 20 points per 16 ms, the 1.25 points per millisecond checked
// below. The offset at release is 200 - 10 = 180, because the first 10 points only started the
// drag.
TEST_F(ListFixture, AFlickDeceleratesToTheRestingPointItAnnounced)
{
    Finger finger(view->viewport(), clock);
    finger.press({150, 300});
    finger.moveBy({0, -200}, 10, 0.016);
    finger.release();

    ASSERT_EQ(view->contentOffset(), QPointF(0, 180));
    // The velocity is positive while the offset grows, that is, while the finger moves up.
    EXPECT_NEAR(source.endDragVelocity.y(), 1.25, 0.01) << "points per millisecond, with the offset";
    EXPECT_EQ(source.endDragVelocity.x(), 0);
    EXPECT_GT(source.endDragTarget.y(), 700);
    EXPECT_TRUE(view->isDecelerating());

    // 0.3 s after release the offset has already passed 400, and 5 s later the animation has
    // stopped on the target announced in willEndDragging.
    clock.advance(0.3);
    const double early = view->contentOffset().y();
    clock.advance(5.0);

    EXPECT_GT(early, 400) << "fast at first";
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_NEAR(view->contentOffset().y(), source.endDragTarget.y(), 1e-6);
    // mid(2) skips the highlight and unhighlight of the pressed item, which come first.
    EXPECT_EQ(
        source.events.mid(2),
        (QStringList{"willBeginDragging", "willEndDragging", "didEndDragging decelerating", "didEndDecelerating"}));
}

// adjustTarget rewrites the target inside scrollViewWillEndDragging, and the deceleration ends on
// the rewritten 500 instead of the computed point.
TEST_F(ListFixture, TheDelegateCanMoveTheRestingPoint)
{
    source.adjustTarget = [](QPointF* target) { *target = QPointF(0, 500); };
    Finger finger(view->viewport(), clock);
    finger.press({150, 300});
    finger.moveBy({0, -200}, 10, 0.016);
    finger.release();
    clock.advance(2.0);

    EXPECT_EQ(view->contentOffset(), QPointF(0, 500));
    EXPECT_EQ(source.events.last(), "didEndDecelerating");
}

TEST_F(ListFixture, APressOnMovingContentStopsItWithoutSelecting)
{
    Finger finger(view->viewport(), clock);
    finger.press({150, 300});
    finger.moveBy({0, -200}, 10, 0.016);
    finger.release();
    // After 0.2 s of deceleration the events are cleared, so anything the tap records shows up
    // alone.
    clock.advance(0.2);
    source.events.clear();
    ASSERT_TRUE(view->isDecelerating());

    // A tap during deceleration only halts the content: no highlight or select reaches the source,
    // and the offset stays where the press caught it.
    finger.tap({150, 200});
    const QPointF stoppedAt = view->contentOffset();
    clock.advance(2.0);

    EXPECT_FALSE(view->isDecelerating());
    EXPECT_EQ(view->contentOffset(), stoppedAt);
    EXPECT_TRUE(source.events.isEmpty()) << source.events.join(", ").toStdString();
}

// One pull case. It holds whether the view bounces, the range the offset must stay in while the
// finger is still down, and the tail of delegate events expected after release.
struct EdgeCase {
    const char* name;
    bool bounces;
    double lowestWhilePulled;
    double highestWhilePulled;
    QStringList endEvents;
};

// Lets gtest print a case by its name in test output instead of as raw bytes.
void PrintTo(const EdgeCase& edgeCase, std::ostream* os)
{
    *os << edgeCase.name;
}

class PullPastTheTop : public ListFixture, public ::testing::WithParamInterface<EdgeCase> {};

// The press at y 100 moves down 110 points in 11 steps, which after the 10 point threshold is 100
// points of pull past the top. With bounce the offset goes negative and springs back to 0 within a
// second of release. Without it the offset stays at 0 and no deceleration starts.
TEST_P(PullPastTheTop, RubberBandsOnlyWhenBouncing)
{
    const EdgeCase& edgeCase = GetParam();
    view->setBounces(edgeCase.bounces);
    Finger finger(view->viewport(), clock);
    finger.press({150, 100});
    finger.moveBy({0, 110}, 11, 0.02);

    const double pulled = view->contentOffset().y();
    EXPECT_GE(pulled, edgeCase.lowestWhilePulled);
    EXPECT_LE(pulled, edgeCase.highestWhilePulled);

    finger.hold(0.2);
    finger.release();
    clock.advance(1.0);

    EXPECT_EQ(view->contentOffset(), QPointF(0, 0));
    // The recorded events are compared from the first expected event onward, so earlier highlight
    // and drag-start events do not affect the result.
    EXPECT_EQ(source.events.mid(source.events.indexOf(edgeCase.endEvents.first())), edgeCase.endEvents);
}

// The lambda names each instance after its case, so the generated test names read as the case
// names.
INSTANTIATE_TEST_SUITE_P(Cases, PullPastTheTop,
                         ::testing::Values(
                             // 100 points of pull over a 400 point view give about 48 points of travel.
                             EdgeCase{"bouncing_resists_then_springs_back",
                                      true,
                                      -50,
                                      -46,
                                      {"didEndDragging decelerating", "didEndDecelerating"}},
                             EdgeCase{"without_bounce_the_edge_holds", false, 0, 0, {"didEndDragging still"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One paging drag: a start offset, a horizontal finger travel spread over steps of secondsPerStep,
// a pause before release, and the offset it must settle on.
struct PagingCase {
    const char* name;
    double startOffset;
    double travel; // finger movement along x
    int steps;
    double secondsPerStep;
    double hold;
    double expected;
};

void PrintTo(const PagingCase& pagingCase, std::ostream* os)
{
    *os << pagingCase.name;
}

class Paging : public ::testing::TestWithParam<PagingCase> {};

// Five 300 x 100 items with no line spacing in a 300 x 100 view make each page one item, so whole
// pages sit at multiples of 300. The locals are declared clock, source, view, so the view is
// destroyed before the source and clock it uses.
TEST_P(Paging, SettlesOnAWholePageAtMostOneAway)
{
    const PagingCase& pagingCase = GetParam();
    ManualClock clock;
    RecordingSource source;
    source.counts = {5};
    CollectionView view;
    FlowLayout* layout = view.flowLayout();
    layout->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
    layout->setItemSize(QSizeF(300, 100));
    layout->setMinimumLineSpacing(0);
    view.setPagingEnabled(true);
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.resize(300, 100);
    view.show();
    view.setContentOffset(QPointF(pagingCase.startOffset, 0));
    Finger finger(view.viewport(), clock);

    finger.press({150, 50});
    finger.moveBy({pagingCase.travel, 0}, pagingCase.steps, pagingCase.secondsPerStep);
    finger.hold(pagingCase.hold);
    finger.release();
    // One second is enough for every case to settle. Even the drag that returns to page 0 ends
    // with didEndDecelerating.
    clock.advance(1.0);

    EXPECT_EQ(view.contentOffset(), QPointF(pagingCase.expected, 0));
    EXPECT_EQ(source.events.last(), "didEndDecelerating");
}

// The slow cases hold 0.2 s so only distance counts: an offset of 90 is under half a page and
// returns, while 190 is over half and turns. The quick cases release without holding, so velocity
// decides. A 50 point flick turns the page, a 390 point fast drag still stops at 300 (one page
// from the start), and a flick right from 600 goes back to 300.
INSTANTIATE_TEST_SUITE_P(Cases, Paging,
                         ::testing::Values(PagingCase{"short_slow_drag_returns", 0, -100, 10, 0.05, 0.2, 0},
                                           PagingCase{"past_half_a_page_turns_it", 0, -200, 20, 0.05, 0.2, 300},
                                           PagingCase{"a_quick_short_flick_turns_it", 0, -60, 3, 0.016, 0, 300},
                                           PagingCase{"a_long_fast_drag_still_stops_one_page_on", 0, -400, 16, 0.016, 0,
                                                      300},
                                           PagingCase{"a_flick_right_goes_back", 600, 60, 3, 0.016, 0, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A vertical table of horizontal strips, as on the catalogue screen.
class NestedFixture : public ::testing::Test {
protected:
    // Rows 100 high put row {0,1} at y 100 to 200 of the 300 x 400 table, where the touches below
    // land. The strip's content is 10 items of 80 with 9 gaps of 10, so 10 x 80 + 9 x 10 = 890
    // wide, and it is as tall as the 100 point row it fills.
    void SetUp() override
    {
        table.setRowHeight(100);
        tableSource.makeCell = [](TableView* tableView, const IndexPath&) {
            return tableView->dequeueCell<StripCell>();
        };
        table.setDataSource(&tableSource);
        table.setDelegate(&tableSource);
        table.resize(300, 400);
        table.show();
        table.layoutIfNeeded();
        row = qobject_cast<StripCell*>(table.cellForRowAt({0, 1}));
        ASSERT_NE(row, nullptr);
        row->strip->layoutIfNeeded();
        ASSERT_EQ(row->strip->contentSize(), QSizeF(890, 100));
    }

    ManualClock clock;
    RecordingTableSource tableSource;
    // Declared after tableSource, so the table is destroyed first while the source it points at
    // still exists.
    TableView table;
    StripCell* row = nullptr;
};

// The 3 point sideways wobble is ignored next to 100 points of vertical travel. The table takes
// the drag and scrolls 90, and the strip under the press stays put, with its source seeing no
// dragging events.
TEST_F(NestedFixture, AVerticalDragOnAStripScrollsTheTable)
{
    Finger finger(table.viewport(), clock);
    finger.press({150, 150});
    finger.moveBy({3, -100}, 10, 0.02);
    finger.hold(0.2);
    finger.release();

    EXPECT_EQ(table.contentOffset(), QPointF(0, 90));
    EXPECT_EQ(row->strip->contentOffset(), QPointF(0, 0));
    EXPECT_TRUE(row->source.events.filter("Dragging").isEmpty());
    // RecordingTableSource records no willEndDragging, so only two dragging events can appear
    // here.
    EXPECT_EQ(tableSource.events.filter("Dragging"), (QStringList{"willBeginDragging", "didEndDragging still"}));
}

// The mirror case: a mostly horizontal drag goes to the strip and moves it 90, while the table
// neither drags nor selects.
TEST_F(NestedFixture, AHorizontalDragOnAStripScrollsTheStrip)
{
    Finger finger(table.viewport(), clock);
    finger.press({250, 150});
    finger.moveBy({-100, 4}, 10, 0.02);
    finger.hold(0.2);
    finger.release();

    EXPECT_EQ(row->strip->contentOffset(), QPointF(90, 0));
    EXPECT_EQ(table.contentOffset(), QPointF(0, 0));
    EXPECT_TRUE(tableSource.events.filter("Dragging").isEmpty());
    EXPECT_TRUE(tableSource.events.filter("select").isEmpty());
}

// The tap at y 150 is inside row {0,1}. The strip handles the press, so highlight and select
// arrive at the strip's own source with the strip's index path, and the table's source records
// nothing.
TEST_F(NestedFixture, ATapOnAStripItemSelectsInTheStripOnly)
{
    Finger finger(table.viewport(), clock);
    finger.tap({130, 150}); // second strip item: x 90..170

    EXPECT_EQ(row->source.events, (QStringList{"highlight 0,1", "unhighlight 0,1", "select 0,1"}));
    EXPECT_TRUE(tableSource.events.isEmpty()) << "the strip took the press";
}

// Item 4 spans y 200 to 250, and the button fills its top 50 points, so the press at y 225 starts
// on the button. Moving up 60 points in 6 steps passes the 10 point threshold: the list takes the
// press back, scrolls 50 and the button never emits clicked.
TEST_F(ListFixture, ADragThatStartsOnAButtonScrollsAndDoesNotClickIt)
{
    QPointer<QPushButton> button;
    int clicks = 0;
    source.makeCell = [&](CollectionView* collection, const IndexPath& indexPath) -> CollectionViewCell* {
        CollectionViewCell* cell = collection->dequeueCell<ColorCell>(indexPath);
        // The button is created only while the QPointer is null, so a later cell dequeued for item
        // 4 gets no second button.
        if (indexPath.item == 4 && !button) {
            button = new QPushButton(QStringLiteral("Open"), cell->contentView());
            button->setGeometry(0, 0, 300, 50);
            // The button is the connection's context object, so the lambda is disconnected when
            // the button is destroyed.
            QObject::connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
            button->show();
        }
        return cell;
    };
    view->reloadData();
    view->layoutIfNeeded();
    ASSERT_TRUE(button);
    Finger finger(view->viewport(), clock);

    finger.press({150, 225});
    finger.moveBy({0, -60}, 6, 0.02);
    EXPECT_FALSE(button->isDown()) << "the drag took the press back from the button";
    finger.hold(0.2);
    finger.release();

    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(view->contentOffset(), QPointF(0, 50));
}

// Sends a wheel event with the given pixel and angle deltas to the middle of the target, with no
// scroll phase and no inverted direction. The event is marked unaccepted before sending, so the
// returned flag is true only if a handler accepted it.
bool sendWheel(QWidget* target, const QPoint& pixels, const QPoint& angle)
{
    const QPointF position(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(position, target->mapToGlobal(position), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// A notch of angle -120 scrolls 60 points down with an animation, so 0.05 s in the offset lies
// between 0 and 60. A second notch during that animation adds on, ending at 120 with a single
// didEndDecelerating. Three notches up (+360) then ask for 120 - 180 = -60, which is held at 0.
TEST_F(ListFixture, WheelNotchesScrollSmoothlyAndAddUp)
{
    EXPECT_TRUE(sendWheel(view->viewport(), {}, {0, -120}));
    clock.advance(0.05);
    const double partway = view->contentOffset().y();
    EXPECT_TRUE(sendWheel(view->viewport(), {}, {0, -120}));
    clock.advance(0.5);

    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, 60);
    EXPECT_EQ(view->contentOffset(), QPointF(0, 120));
    EXPECT_EQ(source.events, QStringList{"didEndDecelerating"});

    sendWheel(view->viewport(), {}, {0, 360});
    clock.advance(0.5);
    EXPECT_EQ(view->contentOffset(), QPointF(0, 0)) << "stays inside the content";
}

// A row that moves only sideways (300 points of a longer row) takes the
// wheel as desktop lists do; at its end it leaves the wheel to the list that
// holds it, so the page still scrolls under the pointer.
struct StripWheelCase {
    const char* name;
    // The row's start offset; a negative value means the row's end, worked out in the test.
    double startOffset;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    QPoint pixels;
    // Whether DesktopInput::wheel reports the event as taken by the row.
    bool taken;
    // The offset half a second after the wheel; a negative value again means the row's end.
    double endOffset;

    friend void PrintTo(const StripWheelCase& c, std::ostream* os) { *os << c.name; }
};

class WheelOnAStrip : public ::testing::TestWithParam<StripWheelCase> {};

// The row is 10 items of 80 in a 300 wide view. The gap between items is left at the layout's
// default, so the end offset is read from the laid-out content width rather than computed by hand.
TEST_P(WheelOnAStrip, ScrollsTheRowUnderThePointerUntilItsEnd)
{
    const StripWheelCase& c = GetParam();
    ManualClock clock;
    RecordingSource source;
    source.counts = {10};
    CollectionView strip;
    strip.flowLayout()->setScrollDirection(FlowLayout::ScrollDirection::Horizontal);
    strip.flowLayout()->setItemSize(QSizeF(80, 80));
    strip.setDataSource(&source);
    strip.setDelegate(&source);
    strip.resize(300, 100);
    strip.show();
    // A negative offset stands for the row's end.
    const double end = strip.contentSize().width() - strip.viewport()->width();
    strip.setContentOffset(QPointF(c.startOffset < 0 ? end : c.startOffset, 0), false);

    EXPECT_EQ(DesktopInput::wheel(strip.viewport(), c.angle, c.modifiers, c.pixels), c.taken)
        << (c.taken ? "the row takes it" : "left for the enclosing view");
    clock.advance(0.5);
    EXPECT_EQ(strip.contentOffset(), QPointF(c.endOffset < 0 ? end : c.endOffset, 0));
}

// Each notch of 120 moves the row 60 points: on from 0 to 60, or back from 200 to 140. With Shift,
// a vertical notch still moves the row sideways. The touchpad cases carry a pixel delta of 30, and
// the row moves by those 30 pixels. At either end the row leaves the event untaken and keeps its
// offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelOnAStrip,
    ::testing::Values(
        StripWheelCase{"wheel down moves the row on a notch", 0, {0, -120}, Qt::NoModifier, {}, true, 60},
        StripWheelCase{"wheel up moves it back", 200, {0, 120}, Qt::NoModifier, {}, true, 140},
        StripWheelCase{"shift and wheel down move it on", 0, {0, -120}, Qt::ShiftModifier, {}, true, 60},
        StripWheelCase{"a touchpad's sideways swipe moves it at once", 0, {-60, 0}, Qt::NoModifier, {-30, 0}, true, 30},
        StripWheelCase{"a touchpad's upward swipe moves it on", 0, {0, -60}, Qt::NoModifier, {0, -30}, true, 30},
        StripWheelCase{"wheel up at the start is the page's", 0, {0, 120}, Qt::NoModifier, {}, false, 0},
        StripWheelCase{"wheel down at the end is the page's", -1, {0, -120}, Qt::NoModifier, {}, false, -1}),
    CaseName());

// Indicators appear as soon as a drag moves the content and are gone 0.6 s after a still release.
// With both switched off, even an animated scroll to 400 shows none.
TEST_F(ListFixture, IndicatorsShowWhileTheContentMovesUnlessSwitchedOff)
{
    EXPECT_FALSE(view->scrollIndicatorsVisible());
    Finger finger(view->viewport(), clock);
    finger.press({150, 300});
    finger.moveBy({0, -50}, 5, 0.02);
    EXPECT_TRUE(view->scrollIndicatorsVisible());
    finger.hold(0.2);
    finger.release();
    clock.advance(0.6);
    EXPECT_FALSE(view->scrollIndicatorsVisible());

    view->setShowsVerticalScrollIndicator(false);
    view->setShowsHorizontalScrollIndicator(false);
    view->setContentOffset(QPointF(0, 400), true);
    clock.advance(0.1);
    EXPECT_FALSE(view->scrollIndicatorsVisible());
}

} // namespace
