// The carousel as its users see it: how many copies an endless loop makes,
// which copy a call means, scrolling to items, taps, and sliding on its own.
#include "CarouselTestSupport.h"

#include "support/ConsoleCapture.h"

namespace {

// sections is the count expected from both the pager and its inner collection view. numberOfItems
// stays the data source's count whatever the looping.
struct SectionCase {
    const char* name;
    int items;
    bool infinite;
    bool removesLoopForSingleItem;
    int sections;
};

class SectionCountTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionCountTest, RepeatsTheItemsForAnEndlessLoop)
{
    const SectionCase& c = GetParam();
    RecordingCarouselSource source;
    source.count = c.items;
    CarouselView pager;
    pager.setIsInfinite(c.infinite);
    pager.setRemovesInfiniteLoopForSingleItem(c.removesLoopForSingleItem);
    pager.setDataSource(&source);

    EXPECT_EQ(pager.numberOfSections(pager.collectionView()), c.sections);
    EXPECT_EQ(pager.collectionView()->numberOfSections(), c.sections);
    EXPECT_EQ(pager.numberOfItems(), c.items);
}

// 10922 × 3 = 32766, 16383 × 2 = 32766 and 32767 × 1, so each endless count is 32767 divided by
// the item count, rounded down. When that would be 0, as for 40000 items, one section remains.
// Zero items give zero sections, and a single item with the loop removed gets one.
INSTANTIATE_TEST_SUITE_P(Carousel, SectionCountTest,
                         ::testing::Values(SectionCase{"threeItems", 3, true, false, 10922},
                                           SectionCase{"twoItems", 2, true, false, 16383},
                                           SectionCase{"oneItem", 1, true, false, 32767},
                                           SectionCase{"oneItemWithoutTheLoop", 1, true, true, 1},
                                           SectionCase{"twoItemsKeepTheLoop", 2, true, true, 16383},
                                           SectionCase{"notEndless", 3, false, false, 1},
                                           SectionCase{"noItems", 0, true, false, 0},
                                           // More than a loop can hold: one pass rather than nothing.
                                           SectionCase{"tooManyForALoop", 40000, true, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CarouselViewSections, WithoutADataSourceThereIsOneEmptySection)
{
    CarouselView pager;
    // Without a data source the pager still reports one section, but an empty one.
    EXPECT_EQ(pager.numberOfSections(pager.collectionView()), 1);
    EXPECT_EQ(pager.numberOfItems(), 0);
    EXPECT_TRUE(pager.collectionView()->visibleCells().isEmpty());
}

// sectionShift is the section, relative to the current one, in which the requested item is
// expected.
struct NearestCase {
    const char* name;
    int current;
    int requested;
    int sectionShift;
};

class NearestIndexTest : public CarouselFixture, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(NearestIndexTest, ReachesTheItemTheShorterWay)
{
    const NearestCase& c = GetParam();
    source.count = 6;
    pager->setIsInfinite(true);
    show();
    pager->scrollToItemAtIndex(c.current, false);
    ASSERT_EQ(pager->currentIndex(), c.current);
    const int section = pager->indexPathNearestCenter().section;

    // nearestIndexPath only answers. The scroll that follows must land on the same copy.
    EXPECT_EQ(pager->nearestIndexPath(c.requested), (IndexPath{section + c.sectionShift, c.requested}));

    pager->scrollToItemAtIndex(c.requested, false);
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{section + c.sectionShift, c.requested}));
    EXPECT_EQ(pager->currentIndex(), c.requested);
}

// With six items, going from 5 to 0 is one step into the next section against five steps back, and
// from 0 to 5 is one step into the previous one. From 1 to 4 is three steps either way, and the
// tie stays in the current section.
INSTANTIATE_TEST_SUITE_P(Carousel, NearestIndexTest,
                         ::testing::Values(NearestCase{"forwardPastTheEnd", 5, 0, +1},
                                           NearestCase{"backPastTheStart", 0, 5, -1},
                                           NearestCase{"withinHalfTheItems", 1, 4, 0},
                                           NearestCase{"backwardsWithin", 4, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarouselFixture, WithOneSectionScrollingGoesToTheOnlyCopy)
{
    source.count = 6;
    show();
    pager->scrollToItemAtIndex(5, false);
    pager->scrollToItemAtIndex(0, true);
    // One second is enough for the animated scroll to finish and report its end.
    clock.advance(1.0);

    EXPECT_EQ(offset(), QPointF(0, 0));
    EXPECT_EQ(pager->currentIndex(), 0);
    EXPECT_EQ(source.events.last(), "didEndScrollAnimation");
}

TEST_F(CarouselFixture, AnIndexOutOfRangeIsRefusedAndChangesNothing)
{
    source.count = 5;
    show();
    pager->scrollToItemAtIndex(2, false);
    ConsoleCapture console;

    pager->scrollToItemAtIndex(5, true);
    pager->scrollToItemAtIndex(7, false);
    pager->scrollToItemAtIndex(-1, false);
    clock.advance(1.0);

    // The message gives the valid range as 0 to count − 1.
    EXPECT_EQ(console.lines(),
              (QStringList{"index 5 is out of range [0...4]", "index 7 is out of range [0...4]",
                           "index -1 is out of range [0...4]"}));
    // Still on item 2: 2 × 375 = 750.
    EXPECT_EQ(offset(), QPointF(750, 0));
    EXPECT_EQ(pager->currentIndex(), 2);
}

TEST_F(CarouselFixture, NoItemsAndNoLayoutYetAreHarmless)
{
    ConsoleCapture console;
    // Before any layout: no pitch, no items.
    EXPECT_DOUBLE_EQ(pager->scrollOffset(), 0);
    // Before any layout the pitch is unknown, so scrollOffset is 0, the centre is {0, 0}, and
    // flipNext does nothing.
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{0, 0}));
    pager->flipNext();
    pager->scrollToItemAtIndex(0, false);
    // With no items the range reads [0...-1], so index 0 is refused too.
    EXPECT_EQ(console.lines(), QStringList{"index 0 is out of range [0...-1]"});

    source.count = 0;
    pager->setAutomaticSlidingInterval(1);
    show();
    clock.advance(3);
    // The sliding timer runs, but with no items there is nothing to move to.
    EXPECT_EQ(offset(), QPointF(0, 0));
    EXPECT_EQ(pager->cellForItemAtIndex(0), nullptr);
}

TEST_F(CarouselFixture, ScrollOffsetCountsItemsAndTheIndexRoundsHalvesUp)
{
    pager->setItemSize({200, 150});
    source.count = 5;
    show();
    ASSERT_DOUBLE_EQ(carouselLayout()->itemSpacing(), 200);
    QList<int> announced;
    QObject::connect(pager, &CarouselView::currentIndexChanged, pager, [&](int index) { announced << index; });

    pager->collectionView()->setContentOffset({500, 0});

    // At a pitch of 200, offset 500 is 2.5 items, and the half rounds up to index 3.
    EXPECT_DOUBLE_EQ(pager->scrollOffset(), 2.5);
    EXPECT_EQ(pager->currentIndex(), 3);
    EXPECT_EQ(announced, QList<int>{3});

    pager->collectionView()->setContentOffset({520, 0});
    // 520 is 2.6 items, still index 3, so no second signal.
    EXPECT_EQ(announced, QList<int>{3}) << "announced only when it changes";
}

TEST_F(CarouselFixture, WhileTheCarouselItselfMovesTheIndexStays)
{
    int scrolls = 0;
    struct Counter : RecordingCarouselSource {
        int* scrolls;
        void pagerViewDidScroll(CarouselView*) override { ++*scrolls; }
    } counter;
    counter.scrolls = &scrolls;
    pager->setDataSource(&counter);
    pager->setDelegate(&counter);
    host->show();
    layout();
    scrolls = 0;

    pager->setBoundsAnimating(true);
    pager->collectionView()->setContentOffset({750, 0});
    // While bounds are animating, setting the offset does not change currentIndex.
    EXPECT_EQ(pager->currentIndex(), 0);
    EXPECT_EQ(scrolls, 1) << "the delegate still hears of the scroll";

    pager->setBoundsAnimating(false);
    pager->collectionView()->setContentOffset({760, 0});
    // 760 / 375 ≈ 2.03, so index 2.
    EXPECT_EQ(pager->currentIndex(), 2);
}

TEST_F(CarouselFixture, ATapReportsTheItemAndScrollsToTheTappedCopy)
{
    pager->setItemSize({200, 150});
    source.count = 2;
    pager->setIsInfinite(true);
    show();
    const IndexPath centre = pager->indexPathNearestCenter();
    ASSERT_EQ(centre.item, 0);
    // Both neighbours show item 1. Asked for item 1 out of the blue the
    // carousel would go right; from the tap's callback it goes to the copy
    // that was tapped, on the left.
    ASSERT_EQ(pager->nearestIndexPath(1), (IndexPath{centre.section, 1}));
    source.onSelect = [](CarouselView* p, int index) { p->scrollToItemAtIndex(index, false); };
    Finger finger(pager->collectionView()->viewport(), clock);

    finger.tap({20, 100});

    EXPECT_EQ(source.events, (QStringList{"highlight 1", "select 1"}));
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{centre.section - 1, 1}));
    EXPECT_EQ(pager->currentIndex(), 1);

    // Outside a tap's callback the shorter way applies again.
    pager->scrollToItemAtIndex(0, false);
    // From section − 1, item 1, item 0 is one step back in the same section or one step on in the
    // next. The tie stays in section − 1.
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{centre.section - 1, 0}));
}

TEST_F(CarouselFixture, SelectingByIndexCentresAndMarksTheCell)
{
    pager->setItemSize({200, 150});
    source.count = 4;
    show();

    pager->selectItemAtIndex(2, false);

    // Item 2 is centred at 2 × 200 = 400.
    EXPECT_EQ(offset(), QPointF(400, 0));
    ASSERT_NE(pager->cellForItemAtIndex(2), nullptr);
    EXPECT_TRUE(pager->cellForItemAtIndex(2)->isSelected());
    EXPECT_EQ(pager->indexForCell(pager->cellForItemAtIndex(2)), 2);

    pager->deselectItemAtIndex(2, false);
    EXPECT_FALSE(pager->cellForItemAtIndex(2)->isSelected());
    // A null cell maps to −1.
    EXPECT_EQ(pager->indexForCell(nullptr), -1);
}

TEST_F(CarouselFixture, SlidesOnByItselfAndWrapsOneSection)
{
    source.count = 3;
    pager->setAutomaticSlidingInterval(2.0);
    show();
    ASSERT_TRUE(pager->isAutoSliding());

    // First tick at 2 s. The extra half second lets its scroll settle before the index is read.
    clock.advance(2.5);
    EXPECT_EQ(pager->currentIndex(), 1);
    clock.advance(2.0);
    EXPECT_EQ(pager->currentIndex(), 2);
    clock.advance(2.0);
    // Without the loop, the tick after the last item goes back to offset 0.
    EXPECT_EQ(pager->currentIndex(), 0) << "one pass jumps back to the first item";
    EXPECT_EQ(offset(), QPointF(0, 0));
}

TEST_F(CarouselFixture, AnEndlessCarouselSlidesIntoTheNextSection)
{
    source.count = 3;
    pager->setIsInfinite(true);
    pager->setAutomaticSlidingInterval(1.0);
    show();
    pager->scrollToItemAtIndex(2, false);
    const IndexPath start = pager->indexPathNearestCenter();

    clock.advance(1.5);

    // From item 2, a tick moves on to item 0 of the next copy instead of going back.
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{start.section + 1, 0}));
}

TEST_F(CarouselFixture, SlidingWaitsForTheFingerAndTheWindow)
{
    source.count = 3;
    pager->setAutomaticSlidingInterval(1.0);
    show();
    Finger finger(pager->collectionView()->viewport(), clock);

    finger.press({100, 100});
    clock.advance(1.5);
    // A press alone keeps the view still through a due tick.
    EXPECT_EQ(offset(), QPointF(0, 0)) << "a tick under the finger does nothing";
    finger.release();

    finger.press({300, 100});
    finger.moveBy({-100, 0}, 5, 0.02);
    // isAutoSliding follows the timer: a drag stops it and release starts it again. Hiding the
    // window stops it, showing it starts it again, and an interval of 0 stops it.
    EXPECT_FALSE(pager->isAutoSliding()) << "a drag stops the timer";
    finger.release();
    EXPECT_TRUE(pager->isAutoSliding()) << "and the end of the drag starts it again";
    clock.advance(0.5); // settled, next tick not yet due
    const QPointF settled = offset();

    host->hide();
    EXPECT_FALSE(pager->isAutoSliding());
    clock.advance(5.0);
    EXPECT_EQ(offset(), settled);

    host->show();
    EXPECT_TRUE(pager->isAutoSliding());
    pager->setAutomaticSlidingInterval(0);
    EXPECT_FALSE(pager->isAutoSliding());
}

TEST(CarouselViewSliding, ATickWithoutASuperviewDoesNothing)
{
    ManualClock clock;
    RecordingCarouselSource source;
    CarouselView pager;
    pager.registerClass<CarouselViewCell>(QStringLiteral("cell"));
    pager.resize(375, 200);
    pager.setDataSource(&source);
    pager.show();
    pager.collectionView()->layoutIfNeeded();

    // The pager here is a top-level widget without a parent, and the tick leaves the offset at 0.
    pager.flipNext();
    clock.advance(1.0);

    EXPECT_EQ(pager.collectionView()->contentOffset(), QPointF(0, 0));
}

TEST_F(CarouselFixture, ACellOfAnotherClassIsRefused)
{
    struct PlainSource : RecordingCarouselSource {
        CarouselViewCell* pagerViewCellForItemAtIndex(CarouselView* pager, int index) override
        {
            return pager->dequeueReusableCell(QStringLiteral("plain"), index);
        }
    } plain;
    // "plain" cells are plain CollectionViewCell, not CarouselViewCell, so the pager refuses them
    // when the source returns them.
    pager->registerClass<CollectionViewCell>(QStringLiteral("plain"));
    ConsoleCapture console;

    pager->setDataSource(&plain);
    host->show();
    layout();

    EXPECT_TRUE(console.contains("Cell class must be subclass of CarouselViewCell"));
    // The refused slot is still drawn with an empty cell, yet cellForItemAtIndex gives null for
    // it.
    EXPECT_EQ(pager->collectionView()->visibleCells().size(), 1) << "an empty cell stands in";
    EXPECT_EQ(pager->cellForItemAtIndex(0), nullptr);
}

TEST_F(CarouselFixture, ADataSourceThatWentAwayLeavesEmptyCells)
{
    // Deriving from QObject lets the pager see the deletion: dataSource() reads null afterwards.
    struct QObjectSource : QObject, RecordingCarouselSource {};
    auto* guarded = new QObjectSource;
    pager->setDataSource(guarded);
    host->show();
    layout();
    ASSERT_NE(pager->cellForItemAtIndex(0), nullptr);

    delete guarded;
    EXPECT_EQ(pager->dataSource(), nullptr);
    pager->reloadData();
    layout();
    // Nobody to ask for cells: the slots stay, drawn as empty plain cells.
    EXPECT_EQ(pager->collectionView()->visibleCells().size(), 1);
    EXPECT_EQ(pager->cellForItemAtIndex(0), nullptr);
}

TEST_F(CarouselFixture, TheItemSizeCanGoBackToAutomatic)
{
    source.count = 3;
    show();
    pager->setItemSize({200, 150});
    layout();
    EXPECT_EQ(carouselLayout()->actualItemSize(), QSizeF(200, 150));

    pager->setItemSize(CarouselView::automaticItemSize);
    layout();
    // Automatic size means the pager's own size, 375 x 200, and the cells follow it.
    EXPECT_EQ(carouselLayout()->actualItemSize(), QSizeF(375, 200));
    EXPECT_EQ(pager->cellForItemAtIndex(0)->size(), QSize(375, 200));
}

TEST_F(CarouselFixture, TheInnerCollectionViewKeepsZeroInsets)
{
    source.count = 3;
    pager->setScrollDirection(CarouselView::ScrollDirection::vertical);
    show();
    CarouselCollectionView* collection = pager->collectionView();
    collection->setContentOffset({0, 100});

    collection->setContentInset(QMarginsF(0, 20, 0, 0));

    EXPECT_EQ(collection->contentInset(), QMarginsF());
    // The inset stays zero, while the 20 requested at the top is added to the offset: 100 becomes
    // 120.
    EXPECT_EQ(collection->contentOffset(), QPointF(0, 120));
    collection->setScrollsToTop(true);
    // Scrolls-to-top stays off even when asked for. The horizontal indicator and paging are off,
    // and deceleration is fast.
    EXPECT_FALSE(collection->scrollsToTop());
    EXPECT_FALSE(collection->showsHorizontalScrollIndicator());
    EXPECT_FALSE(collection->isPagingEnabled());
    EXPECT_EQ(collection->decelerationRate(), KineticScrollArea::DecelerationRateFast);
}

TEST_F(CarouselFixture, ABackgroundViewFillsThePagerBehindTheItems)
{
    auto* background = new QWidget;
    pager->setBackgroundView(background);
    show();
    EXPECT_EQ(background->parentWidget(), pager);
    EXPECT_EQ(background->geometry(), pager->rect());
    // Qt paints earlier siblings first, so a background placed before the content view lies behind
    // the items.
    EXPECT_EQ(pager->children().indexOf(background) < pager->children().indexOf(pager->contentView()), true);
}

} // namespace
