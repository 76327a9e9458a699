// Collection view behaviour: cell reuse, selection by tapping, scrolling to
// items, offset clamping and animation, the background view, custom layouts
// and the missing-cell path.
#include "ViewsTestSupport.h"

#include <QLabel>
#include <QMatrix4x4>
#include <QPushButton>

#include "tests/support/ConsoleCapture.h"

namespace {

// --- Reuse -----------------------------------------------------------------

TEST_F(ListFixture, ScrollingALongListReusesAboutAScreenfulOfCells)
{
    // The expected numbers follow from rows 50 high in a 400-high viewport: 8 rows show at offset
    // 0, and with 1000 items the largest offset is 50000 − 400 = 49600.
    ASSERT_EQ(view->indexPathsForVisibleItems().size(), 8);
    int mostVisible = 0;
    // A 37-point step is no multiple of the row height, so most offsets cut a row at each edge. At
    // y 37, rows 0 to 8 show, which gives the peak of 9.
    for (double y = 0; y <= 49600; y += 37) {
        view->setContentOffset(QPointF(0, y));
        mostVisible = std::max(mostVisible, int(view->visibleCells().size()));
        for (CollectionViewCell* cell : view->visibleCells())
            ASSERT_EQ(static_cast<ColorCell*>(cell)->shownItem, *view->indexPathForCell(cell))
                << "a reused cell shows the item it was configured for";
    }
    EXPECT_EQ(mostVisible, 9);
    // Reuse keeps creation bounded: at most one cell beyond the peak visible count is ever built.
    EXPECT_LE(view->createdCellCount(), mostVisible + 1);
    EXPECT_EQ(ColorCell::constructed, view->createdCellCount());
    // Scrolling only downwards shows each item once: every item got a new
    // cell or a reused one, and every reuse ran prepareForReuse.
    EXPECT_EQ(ColorCell::prepared + view->createdCellCount(), 1000);
    EXPECT_EQ(view->indexPathsForVisibleItems().last(), (IndexPath{0, 999}));
}

TEST_F(ListFixture, ACellThatScrollsOutComesBackForTheItemScrollingIn)
{
    auto* first = static_cast<ColorCell*>(view->cellForItemAt({0, 0}));
    ASSERT_NE(first, nullptr);
    const int preparedBefore = first->prepareCount;

    // At offset 50, row 0 leaves the top and row 8 (y 400) enters, so the freed cell is set up
    // again for item 8 at 400 − 50 = 350.
    view->setContentOffset(QPointF(0, 50));

    EXPECT_EQ(view->cellForItemAt({0, 0}), nullptr);
    EXPECT_EQ(view->cellForItemAt({0, 8}), first);
    EXPECT_EQ(first->prepareCount, preparedBefore + 1);
    EXPECT_EQ(first->shownItem, (IndexPath{0, 8}));
    EXPECT_EQ(first->geometry(), QRect(0, 350, 300, 50));
}

TEST_F(ListFixture, ReloadDataAsksAgainForVisibleItemsWithTheSameCells)
{
    const QList<CollectionViewCell*> before = view->visibleCells();
    source.colorFor = [](const IndexPath&) { return QColor(Qt::red); };
    // Three items all fit on screen, so every one of them can be served by a cell that already
    // exists.
    source.counts = {3};

    view->reloadData();
    view->layoutIfNeeded();

    ASSERT_EQ(view->visibleCells().size(), 3);
    for (CollectionViewCell* cell : view->visibleCells()) {
        EXPECT_TRUE(before.contains(cell));
        EXPECT_EQ(static_cast<ColorCell*>(cell)->color, QColor(Qt::red));
    }
    EXPECT_EQ(view->createdCellCount(), 8);
}

TEST_F(ListFixture, ReloadItemsAsksAgainOnlyForThoseItems)
{
    QList<IndexPath> asked;
    source.makeCell = [&](CollectionView* collection, const IndexPath& indexPath) -> CollectionViewCell* {
        asked.append(indexPath);
        return collection->dequeueCell<ColorCell>(indexPath);
    };
    CollectionViewCell* untouched = view->cellForItemAt({0, 1});

    // Item 500 lies far below the 400-point viewport, so only items 2 and 5 go back to the data
    // source, and item 1 keeps its cell untouched.
    view->reloadItems({{0, 2}, {0, 5}, {0, 500}});
    view->layoutIfNeeded();

    EXPECT_EQ(asked, (QList<IndexPath>{{0, 2}, {0, 5}})) << "an item off screen has nothing to reload";
    EXPECT_EQ(view->cellForItemAt({0, 1}), untouched);
    EXPECT_EQ(view->createdCellCount(), 8);
}

// --- Selection ---------------------------------------------------------------

struct TapCase {
    const char* name;
    bool allowsSelection;
    bool highlightAllowed;
    bool selectAllowed;
    // Press and release points are in viewport coordinates. With 50-point rows, y 225 and y 226
    // both fall in item 4, while y 254 falls in item 5.
    QPointF press;
    QPointF release;
    QStringList expected;
};

void PrintTo(const TapCase& tapCase, std::ostream* os)
{
    *os << tapCase.name;
}

class TapSelection : public ListFixture, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapSelection, ReportsHighlightAndSelectionWithTheIndexPath)
{
    const TapCase& tapCase = GetParam();
    view->setAllowsSelection(tapCase.allowsSelection);
    source.highlightAllowed = tapCase.highlightAllowed;
    source.selectAllowed = tapCase.selectAllowed;
    Finger finger(view->viewport(), clock);

    finger.press(tapCase.press);
    // The finger slides from the press point to the release point before lifting.
    finger.moveBy(tapCase.release - tapCase.press, 1, 0.05);
    finger.release();

    EXPECT_EQ(source.events, tapCase.expected);
}

const std::vector<TapCase> kTapCases = {
    {"tap_selects", true, true, true, {150, 225}, {150, 226}, {"highlight 0,4", "unhighlight 0,4", "select 0,4"}},
    {"selection_off_reports_nothing", false, true, true, {150, 225}, {150, 226}, {}},
    {"refused_highlight_means_no_selection", true, false, true, {150, 225}, {150, 226}, {}},
    {"refused_selection_still_highlights",
     true,
     true,
     false,
     {150, 225},
     {150, 226},
     {"highlight 0,4", "unhighlight 0,4"}},
    {"release_on_another_item_does_not_select",
     true,
     true,
     true,
     {150, 245},
     {150, 254},
     {"highlight 0,4", "unhighlight 0,4"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TapSelection, ::testing::ValuesIn(kTapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFixture, SelectingAnotherItemDeselectsThePreviousOne)
{
    Finger finger(view->viewport(), clock);
    finger.tap({150, 25});
    finger.tap({150, 75});

    // The old item's deselection is reported after the new item's highlight ends and before the
    // new item is selected.
    EXPECT_EQ(source.events,
              (QStringList{"highlight 0,0", "unhighlight 0,0", "select 0,0", "highlight 0,1", "unhighlight 0,1",
                           "deselect 0,0", "select 0,1"}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (QList<IndexPath>{{0, 1}}));
    EXPECT_FALSE(view->cellForItemAt({0, 0})->isSelected());
    EXPECT_TRUE(view->cellForItemAt({0, 1})->isSelected());
}

TEST_F(ListFixture, ATapOnAButtonInsideACellGoesToTheButtonNotTheSelection)
{
    QPointer<QPushButton> button;
    int clicks = 0;
    source.makeCell = [&](CollectionView* collection, const IndexPath& indexPath) -> CollectionViewCell* {
        CollectionViewCell* cell = collection->dequeueCell<ColorCell>(indexPath);
        // Checking the QPointer adds the button to only one cell, even if item 2 is configured
        // again.
        if (indexPath.item == 2 && !button) {
            // The button sits at (200, 10) inside item 2's cell, which spans y 100 to 150. The tap
            // at (240, 125) therefore lands at (240, 25) in the cell, on the button.
            button = new QPushButton(QStringLiteral("See all"), cell->contentView());
            button->setGeometry(200, 10, 80, 30);
            QObject::connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
            button->show();
        }
        return cell;
    };
    // Reloading makes the view ask the new makeCell for its visible cells.
    view->reloadData();
    view->layoutIfNeeded();
    ASSERT_TRUE(button);
    Finger finger(view->viewport(), clock);

    finger.tap({240, 125});

    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(source.events.isEmpty()) << source.events.join(", ").toStdString();
}

// --- Scrolling to items and offsets -------------------------------------------

struct ScrollToCase {
    const char* name;
    FlowLayout::ScrollDirection direction;
    QPointF startOffset;
    IndexPath item;
    ScrollPosition position;
    QPointF expected;
};

void PrintTo(const ScrollToCase& scrollCase, std::ostream* os)
{
    *os << scrollCase.name;
}

class ScrollToItem : public ::testing::TestWithParam<ScrollToCase> {};

TEST_P(ScrollToItem, MovesTheOffsetToShowTheItem)
{
    const ScrollToCase& scrollCase = GetParam();
    RecordingSource source;
    CollectionView view;
    FlowLayout* layout = view.flowLayout();
    layout->setScrollDirection(scrollCase.direction);
    // Vertical: 1000 rows 50 high in a 400-high viewport, so the maximum offset is 49600.
    // Horizontal: 20 items 90 apart give content 1790 wide, so the maximum offset in a 300-wide
    // viewport is 1490.
    if (scrollCase.direction == FlowLayout::ScrollDirection::Vertical) {
        source.counts = {1000};
        layout->setItemSize(QSizeF(300, 50));
        layout->setMinimumLineSpacing(0);
        view.resize(300, 400);
    } else {
        // Items 80 wide, 10 apart: item i starts at 90 * i.
        source.counts = {20};
        layout->setItemSize(QSizeF(80, 100));
        layout->setMinimumLineSpacing(10);
        view.resize(300, 100);
    }
    view.setDataSource(&source);
    view.show();
    view.setContentOffset(scrollCase.startOffset);

    view.scrollToItem(scrollCase.item, scrollCase.position, false);

    EXPECT_EQ(view.contentOffset(), scrollCase.expected);
    EXPECT_NE(view.cellForItemAt(scrollCase.item), nullptr);
}

// Item 10 spans 500 to 550, so Start gives 500, Center gives 525 − 200 = 325 and End gives 550 −
// 400 = 150. None leaves item 3 (150 to 200) alone. It reaches item 20 (1000 to 1050) from offset
// 0 by bringing its bottom to the viewport's bottom (650), and from offset 2000 by bringing its
// top to the top (1000). Centring item 0 asks for −175, which clamps to 0; item 999 at 49950
// clamps to 49600. Horizontally, item 5 at 450 gives 450, 490 − 150 = 340 and 530 − 300 = 230;
// item 19 at 1710 clamps to 1490.
const std::vector<ScrollToCase> kScrollToCases = {
    {"start_puts_the_item_at_the_top",
     FlowLayout::ScrollDirection::Vertical,
     {0, 0},
     {0, 10},
     ScrollPosition::Start,
     {0, 500}},
    {"center_centres_it", FlowLayout::ScrollDirection::Vertical, {0, 0}, {0, 10}, ScrollPosition::Center, {0, 325}},
    {"end_puts_it_at_the_bottom",
     FlowLayout::ScrollDirection::Vertical,
     {0, 0},
     {0, 10},
     ScrollPosition::End,
     {0, 150}},
    {"none_leaves_a_visible_item_alone",
     FlowLayout::ScrollDirection::Vertical,
     {0, 0},
     {0, 3},
     ScrollPosition::None,
     {0, 0}},
    {"none_scrolls_the_least_to_an_item_below",
     FlowLayout::ScrollDirection::Vertical,
     {0, 0},
     {0, 20},
     ScrollPosition::None,
     {0, 650}},
    {"none_scrolls_the_least_to_an_item_above",
     FlowLayout::ScrollDirection::Vertical,
     {0, 2000},
     {0, 20},
     ScrollPosition::None,
     {0, 1000}},
    {"centring_the_first_item_stays_at_the_top",
     FlowLayout::ScrollDirection::Vertical,
     {0, 900},
     {0, 0},
     ScrollPosition::Center,
     {0, 0}},
    {"the_last_item_at_the_top_is_clamped",
     FlowLayout::ScrollDirection::Vertical,
     {0, 0},
     {0, 999},
     ScrollPosition::Start,
     {0, 49600}},
    {"horizontal_start_is_the_left_edge",
     FlowLayout::ScrollDirection::Horizontal,
     {0, 0},
     {0, 5},
     ScrollPosition::Start,
     {450, 0}},
    {"horizontal_center", FlowLayout::ScrollDirection::Horizontal, {0, 0}, {0, 5}, ScrollPosition::Center, {340, 0}},
    {"horizontal_end_is_the_right_edge",
     FlowLayout::ScrollDirection::Horizontal,
     {0, 0},
     {0, 5},
     ScrollPosition::End,
     {230, 0}},
    {"horizontal_last_item_clamped",
     FlowLayout::ScrollDirection::Horizontal,
     {0, 0},
     {0, 19},
     ScrollPosition::Start,
     {1490, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScrollToItem, ::testing::ValuesIn(kScrollToCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFixture, ProgrammaticOffsetsStayInsideTheContent)
{
    view->setContentOffset(QPointF(-40, -80));
    EXPECT_EQ(view->contentOffset(), QPointF(0, 0));
    view->setContentOffset(QPointF(0, 99999));
    EXPECT_EQ(view->contentOffset(), QPointF(0, 49600));
    EXPECT_EQ(view->maximumContentOffset(), QPointF(0, 49600));

    // The content shrinks under the offset: it is brought back inside.
    source.counts = {20};
    // With 20 items the content is 1000 high, so the old 49600 offset clamps to 1000 − 400 = 600,
    // which shows items 12 to 19.
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset(), QPointF(0, 600));
    EXPECT_EQ(view->indexPathsForVisibleItems().first(), (IndexPath{0, 12}));
    EXPECT_EQ(view->indexPathsForVisibleItems().last(), (IndexPath{0, 19}));
}

TEST_F(ListFixture, AnimatedOffsetMovesOverTimeAndReportsItsEndOnce)
{
    int offsetSignals = 0;
    // Every offset change is counted, so the test can tell frame-by-frame movement from a single
    // jump.
    QObject::connect(view.get(), &KineticScrollArea::contentOffsetChanged, view.get(), [&] { ++offsetSignals; });

    view->setContentOffset(QPointF(0, 1000), true);
    EXPECT_TRUE(view->isScrollAnimating());
    // Sampling at 0.15 s and again 0.2 s later checks a midway position and then the settled end.
    clock.advance(0.15);
    const double halfway = view->contentOffset().y();
    clock.advance(0.2);

    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 900);
    EXPECT_EQ(view->contentOffset(), QPointF(0, 1000));
    EXPECT_FALSE(view->isScrollAnimating());
    EXPECT_EQ(source.events, QStringList{"didEndScrollingAnimation"});
    EXPECT_GE(offsetSignals, 10) << "moves every frame, not in one jump";
    // The delegate's scroll callback fires exactly once per offset change.
    EXPECT_EQ(source.scrollCount, offsetSignals);
    // Offset 1000 is item 20's top (20 × 50), so its cell sits at the viewport's top edge.
    EXPECT_EQ(view->cellForItemAt({0, 20})->geometry().top(), 0);
}

TEST_F(ListFixture, AJumpDuringAnAnimationEndsItSilently)
{
    view->setContentOffset(QPointF(0, 1000), true);
    clock.advance(0.1);
    // Setting an offset without animation cancels the running animation. The expected empty event
    // list shows that no end-of-animation callback follows.
    view->setContentOffset(QPointF(0, 200));
    clock.advance(1.0);

    EXPECT_EQ(view->contentOffset(), QPointF(0, 200));
    EXPECT_TRUE(source.events.isEmpty());
}

// --- Background view -----------------------------------------------------------

TEST_F(ListFixture, BackgroundViewFillsTheViewportBehindTheCellsAndStaysPut)
{
    auto* empty = new QLabel(QStringLiteral("No Data Found."));
    view->setBackgroundView(empty);
    // Scrolling to 500 must not move the background, because it is sized to the viewport rather
    // than to the content.
    view->setContentOffset(QPointF(0, 500));

    EXPECT_EQ(view->backgroundView(), empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->parentWidget(), view->viewport());
    EXPECT_EQ(empty->geometry(), view->viewport()->rect());
    EXPECT_EQ(view->viewport()->children().indexOf(empty), 0) << "drawn before every cell";

    view->resize(320, 300);
    EXPECT_EQ(empty->geometry(), QRect(0, 0, 320, 300));
}

TEST_F(ListFixture, ReplacingOrRemovingTheBackgroundViewDeletesTheOldOne)
{
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    view->setBackgroundView(first);
    QPointer<QLabel> second = new QLabel(QStringLiteral("second"));

    view->setBackgroundView(second);
    EXPECT_FALSE(first->isVisible());
    // The old background is removed by deferred deletion, so posted DeferredDelete events are
    // flushed before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->isVisible());

    view->setBackgroundView(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(view->backgroundView(), nullptr);
}

// --- Custom layouts ------------------------------------------------------------

// Shows exactly the attributes it is given, counts its prepares, asks to be
// invalidated on every scroll step and snaps resting offsets to 100s.
class FixedLayout : public CollectionViewLayout {
public:
    QList<LayoutAttributes> items;
    QSizeF size{600, 100};
    int prepares = 0;
    // Holds every velocity passed to targetContentOffset, in call order.
    QList<QPointF> askedVelocities;

    void prepare() override { ++prepares; }
    QSizeF contentSize() const override { return size; }
    // Returns the given attributes unchanged, keeping only those whose frame meets the asked rect.
    QList<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override
    {
        QList<LayoutAttributes> result;
        for (const LayoutAttributes& attributes : items)
            if (attributes.frame.intersects(rect))
                result.append(attributes);
        return result;
    }
    QPointF targetContentOffset(const QPointF& proposed, const QPointF& velocity) const override
    {
        // The const override still has to record the velocity, hence the cast.
        const_cast<FixedLayout*>(this)->askedVelocities.append(velocity);
        // Rounds x to the nearest 100 and keeps y: a proposed 130 becomes 100, and 150 becomes
        // 200.
        return QPointF(std::round(proposed.x() / 100) * 100, proposed.y());
    }
    // Answering true makes every scroll step call prepare again, which the bounds-change test
    // counts.
    bool shouldInvalidateLayoutForBoundsChange(const QRectF&) const override { return true; }
};

// Every item built here belongs to section 0.
LayoutAttributes attributesFor(int item, const QRectF& frame)
{
    LayoutAttributes attributes;
    attributes.indexPath = IndexPath{0, item};
    attributes.frame = frame;
    return attributes;
}

class CustomLayoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout = new FixedLayout;
        view = std::make_unique<CollectionView>(layout);
        source.counts = {5};
        // Colours are indexed by item, so items 0 to 4 paint red, blue, green, black and magenta.
        // White shows wherever no cell paints.
        source.colorFor = [](const IndexPath& indexPath) {
            static const QColor colors[] = {Qt::red, Qt::blue, Qt::green, Qt::black, Qt::magenta};
            return colors[indexPath.item];
        };
        view->setBackgroundColor(Qt::white);
        view->resize(600, 100);
    }

    // The attributes are set before the data source is attached and the view shown. layoutIfNeeded
    // then places the cells, so tests can inspect them at once.
    void showWith(const QList<LayoutAttributes>& items)
    {
        layout->items = items;
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->show();
        view->layoutIfNeeded();
    }

    QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    ManualClock clock;
    RecordingSource source;
    FixedLayout* layout = nullptr;
    std::unique_ptr<CollectionView> view;
};

TEST_F(CustomLayoutFixture, CellsArePaintedWithTheirTransformAlphaAndZIndex)
{
    QList<LayoutAttributes> items;
    LayoutAttributes top = attributesFor(0, QRectF(0, 0, 100, 100));
    top.zIndex = 5;
    items << top;
    items << attributesFor(1, QRectF(50, 0, 100, 100)); // overlaps item 0, drawn below it
    LayoutAttributes shrunk = attributesFor(2, QRectF(200, 0, 100, 100));
    // The pixel checks show that scaling happens about the frame's centre: the half-size square
    // spans 225 to 275. So (210, 10) stays white while (250, 50) is green.
    shrunk.transform = QTransform::fromScale(0.5, 0.5);
    items << shrunk;
    LayoutAttributes faded = attributesFor(3, QRectF(330, 0, 100, 100));
    faded.alpha = 0.5;
    items << faded;
    LayoutAttributes turned = attributesFor(4, QRectF(470, 0, 100, 100));
    QMatrix4x4 turn;
    turn.rotate(60, 0, 1, 0);
    QMatrix4x4 perspective;
    // Setting row 3, column 2 makes w depend on z, so the turned item is foreshortened in
    // perspective rather than just squeezed.
    perspective(3, 2) = -0.002f;
    turned.transform = (perspective * turn).toTransform();
    items << turned;
    showWith(items);

    const QImage image = view->viewport()->grab().toImage();

    EXPECT_EQ(pixel(image, 75, 50), QColor(Qt::red)) << "higher zIndex on top where items overlap";
    EXPECT_EQ(pixel(image, 125, 50), QColor(Qt::blue));
    EXPECT_EQ(pixel(image, 210, 10), QColor(Qt::white)) << "the scaled item leaves its frame's corner empty";
    EXPECT_EQ(pixel(image, 250, 50), QColor(Qt::green));
    const QColor grey = pixel(image, 380, 50);
    EXPECT_NEAR(grey.red(), 128, 3) << "half-transparent black over white";
    EXPECT_EQ(pixel(image, 478, 50), QColor(Qt::white)) << "a turned item is narrower than its frame";
    EXPECT_EQ(pixel(image, 520, 50), QColor(Qt::magenta));

    // Hit testing follows the transformed shapes, so the empty corner of item 2's frame hits
    // nothing.
    EXPECT_EQ(view->indexPathForItemAt({75, 50}), (IndexPath{0, 0}));
    EXPECT_EQ(view->indexPathForItemAt({125, 50}), (IndexPath{0, 1}));
    EXPECT_EQ(view->indexPathForItemAt({210, 10}), std::nullopt);
    EXPECT_EQ(view->indexPathForItemAt({250, 50}), (IndexPath{0, 2}));
}

TEST_F(CustomLayoutFixture, HiddenAndTransparentItemsHaveCellsButShowNothing)
{
    LayoutAttributes hidden = attributesFor(0, QRectF(0, 0, 100, 100));
    hidden.hidden = true;
    LayoutAttributes invisible = attributesFor(1, QRectF(100, 0, 100, 100));
    invisible.alpha = 0;
    showWith({hidden, invisible});

    ASSERT_EQ(view->visibleCells().size(), 2);
    EXPECT_FALSE(view->cellForItemAt({0, 0})->isVisible());
    EXPECT_FALSE(view->cellForItemAt({0, 1})->isVisible());
    // Neither hidden nor fully transparent items answer hit tests.
    EXPECT_EQ(view->indexPathForItemAt({50, 50}), std::nullopt);
}

TEST_F(CustomLayoutFixture, BoundsChangesPrepareTheLayoutAgainWhenItAsks)
{
    layout->size = QSizeF(2000, 100);
    showWith({attributesFor(0, QRectF(0, 0, 100, 100))});
    const int prepares = layout->prepares;

    // Each offset change is a bounds change, and this layout asks for invalidation every time, so
    // two changes give exactly two more prepares.
    view->setContentOffset(QPointF(30, 0));
    view->setContentOffset(QPointF(60, 0));

    EXPECT_EQ(layout->prepares, prepares + 2);
}

TEST_F(CustomLayoutFixture, TheLayoutChoosesWhereADragComesToRest)
{
    layout->size = QSizeF(2000, 100);
    QList<LayoutAttributes> items;
    for (int item = 0; item < 5; ++item)
        items << attributesFor(item, QRectF(item * 100, 0, 100, 100));
    showWith(items);
    Finger finger(view->viewport(), clock);

    // Drag left by 140 points slowly, pause, lift: free deceleration would
    // stop at once; the layout rounds the resting offset to 100.
    finger.press({400, 50});
    finger.moveBy({-140, 0}, 14, 0.02);
    // Holding still before lifting brings the release velocity to zero, and that zero is what the
    // layout is asked with.
    finger.hold(0.2);
    finger.release();
    EXPECT_EQ(view->contentOffset(), QPointF(130, 0)) << "the first 10 points only start the drag";
    EXPECT_TRUE(view->isDecelerating());
    clock.advance(1.0);

    EXPECT_EQ(view->contentOffset(), QPointF(100, 0));
    ASSERT_EQ(layout->askedVelocities.size(), 1);
    EXPECT_EQ(layout->askedVelocities.first(), QPointF(0, 0));
    // The press lands on item 4 (x 400 to 500), which stays highlighted until the drag begins.
    EXPECT_EQ(source.events,
              (QStringList{"highlight 0,4", "unhighlight 0,4", "willBeginDragging", "willEndDragging",
                           "didEndDragging decelerating", "didEndDecelerating"}));
}

TEST(CollectionViewLayoutSwap, ANewLayoutReplacesAndDeletesTheOld)
{
    RecordingSource source;
    source.counts = {3};
    CollectionView view;
    QPointer<CollectionViewLayout> old = view.collectionViewLayout();
    view.setDataSource(&source);
    view.resize(300, 300);
    view.show();
    auto* fixed = new FixedLayout;
    fixed->items = {attributesFor(2, QRectF(10, 20, 30, 40))};

    // The new layout places only item 2, so only item 2 gets a cell. The cell sits at its frame
    // because the offset is 0.
    view.setCollectionViewLayout(fixed);

    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(fixed->collectionView(), &view);
    EXPECT_EQ(view.indexPathsForVisibleItems(), (QList<IndexPath>{{0, 2}}));
    EXPECT_EQ(view.cellForItemAt({0, 2})->geometry(), QRect(10, 20, 30, 40));
}

// --- Missing cells -----------------------------------------------------------------

TEST_F(ListFixture, AnUnknownIdentifierLogsAndGivesAnEmptyCell)
{
    ConsoleCapture console;
    // An unregistered identifier still yields a plain CollectionViewCell, along with one log line.
    CollectionViewCell* cell = view->dequeueReusableCell(QStringLiteral("NoSuchCell"), {0, 0});

    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->metaObject()->className(), "CollectionViewCell");
    EXPECT_EQ(console.lines(), QStringList{"cell not exist"});
}

TEST_F(ListFixture, ACellOfTheWrongClassLogsAndTheItemShowsAnEmptyCell)
{
    ConsoleCapture console;
    source.counts = {2};
    // "ColorCell" now names another class: the data source's dequeueCell<ColorCell> fails.
    auto other = std::make_unique<CollectionView>();
    // Registering OtherCell under the name ColorCell makes the data source's typed dequeue fail
    // for each of the two items. Each item then gives one log line and one plain cell.
    other->registerCell<OtherCell>(QStringLiteral("ColorCell"));
    other->setDataSource(&source);
    other->resize(300, 300);
    other->show();

    const QList<CollectionViewCell*> cells = other->visibleCells();

    ASSERT_EQ(cells.size(), 2);
    for (CollectionViewCell* cell : cells)
        EXPECT_STREQ(cell->metaObject()->className(), "CollectionViewCell");
    EXPECT_EQ(console.lines(), (QStringList{"cell not exist", "cell not exist"}));
}

TEST_F(ListFixture, ANullCellFromTheDataSourceShowsAnEmptyCell)
{
    // Even with no cell from the data source, every one of the 8 visible rows gets a plain cell.
    source.makeCell = [](CollectionView*, const IndexPath&) -> CollectionViewCell* { return nullptr; };
    view->reloadData();

    ASSERT_EQ(view->visibleCells().size(), 8);
    EXPECT_STREQ(view->cellForItemAt({0, 0})->metaObject()->className(), "CollectionViewCell");
}

TEST(CellRegistry, AClassRegisteredByNameAnywhereCanBeDequeuedByThatName)
{
    ConsoleCapture console;
    CollectionView first;
    // A registration made on one view is visible from another, so the second view dequeues
    // OtherCell without logging.
    first.registerCell<OtherCell>();
    CollectionView second;

    CollectionViewCell* cell = second.dequeueReusableCell(QStringLiteral("OtherCell"), {0, 0});

    EXPECT_NE(qobject_cast<OtherCell*>(cell), nullptr);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(second.isCellRegistered(QStringLiteral("OtherCell")));
}

} // namespace
