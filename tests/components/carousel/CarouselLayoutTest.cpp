// Where the carousel puts its items, how large its content is, and where a
// drag comes to rest.
#include "CarouselTestSupport.h"

#include "platform/base/NotificationCenter.h"

namespace {

// Each case sets the pager's geometry, direction, item size, spacing and count, then gives the
// values the layout must report after the first pass. `probe` is the index path whose frame and
// content offset are checked.
struct PrepareCase {
    const char* name;
    QSize viewSize;
    CarouselView::ScrollDirection direction;
    QSizeF itemSize;
    double spacing;
    int items;
    QSizeF actualItemSize;
    double leadingSpacing;
    double itemSpacing;
    QSizeF contentSize;
    IndexPath probe;
    QRectF probeFrame;
    QPointF probeOffset;
};

class PrepareTest : public CarouselFixture, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(PrepareTest, SizesAndPlacesTheItems)
{
    const PrepareCase& c = GetParam();
    // Stored for completeness only, since SetUp has already placed the pager. The geometry is set
    // again for the new size.
    pagerSize = c.viewSize;
    pager->setGeometry(QRect(QPoint(0, 0), c.viewSize));
    pager->setScrollDirection(c.direction);
    pager->setItemSize(c.itemSize);
    pager->setInteritemSpacing(c.spacing);
    source.count = c.items;
    show();

    CarouselViewLayout* layout = carouselLayout();
    EXPECT_EQ(layout->actualItemSize(), c.actualItemSize);
    EXPECT_DOUBLE_EQ(layout->leadingSpacing(), c.leadingSpacing);
    // itemSpacing() is the pitch, the item length plus the interitem spacing, not the gap. In the
    // fixed cases that is 200 + 20 = 220.
    EXPECT_DOUBLE_EQ(layout->itemSpacing(), c.itemSpacing);
    // Fixed case: leading spacing is (300 − 200) / 2 = 50 on each end, so the content is 50 + 5 ×
    // 200 + 4 × 20 + 50 = 1180. Item 2 starts at 50 + 2 × 220 = 490 and is centred across at (200
    // − 150) / 2 = 25. Its content offset, 440, lines it up with the view.
    EXPECT_EQ(layout->contentSize(), c.contentSize);
    EXPECT_EQ(pager->collectionView()->contentSize(), c.contentSize);
    // The last case probes section 2, item 1, which is placed as item 2 × 5 + 1 = 11, although
    // this carousel holds a single section.
    EXPECT_EQ(layout->itemFrame(c.probe), c.probeFrame);
    EXPECT_EQ(layout->contentOffsetForIndexPath(c.probe), c.probeOffset);
}

// With the automatic size {0, 0} the item fills the 375 x 200 view with no leading spacing and a
// pitch of 375. Three items give 1125 of content, and item 2 starts at 750.
INSTANTIATE_TEST_SUITE_P(Carousel, PrepareTest,
                         ::testing::Values(PrepareCase{"automaticSizeFillsTheView",
                                                       {375, 200},
                                                       CarouselView::ScrollDirection::horizontal,
                                                       {0, 0},
                                                       0,
                                                       3,
                                                       {375, 200},
                                                       0,
                                                       375,
                                                       {1125, 200},
                                                       {0, 2},
                                                       {750, 0, 375, 200},
                                                       {750, 0}},
                                           PrepareCase{"fixedSizeIsCentredAcross",
                                                       {300, 200},
                                                       CarouselView::ScrollDirection::horizontal,
                                                       {200, 150},
                                                       20,
                                                       5,
                                                       {200, 150},
                                                       50,
                                                       220,
                                                       {1180, 200},
                                                       {0, 2},
                                                       {490, 25, 200, 150},
                                                       {440, 0}},
                                           PrepareCase{"verticalRunsDownwards",
                                                       {200, 300},
                                                       CarouselView::ScrollDirection::vertical,
                                                       {150, 200},
                                                       20,
                                                       5,
                                                       {150, 200},
                                                       50,
                                                       220,
                                                       {200, 1180},
                                                       {0, 2},
                                                       {25, 490, 150, 200},
                                                       {0, 440}},
                                           PrepareCase{"sectionsFollowOneAnother",
                                                       {300, 200},
                                                       CarouselView::ScrollDirection::horizontal,
                                                       {200, 150},
                                                       20,
                                                       5,
                                                       {200, 150},
                                                       50,
                                                       220,
                                                       {1180, 200},
                                                       {2, 1},
                                                       {50 + 11 * 220, 25, 200, 150},
                                                       {11 * 220, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarouselFixture, AnEndlessCarouselOpensInTheMiddleSectionAtItsCurrentItem)
{
    source.count = 3;
    pager->setIsInfinite(true);
    show();
    ASSERT_EQ(pager->numberOfSections(), 10922);
    // The content spans every copy: pitch 375 × 3 items × 10922 sections.
    EXPECT_EQ(carouselLayout()->contentSize().width(), 375.0 * 3 * 10922);

    pager->scrollToItemAtIndex(2, false);
    ASSERT_EQ(pager->currentIndex(), 2);
    pager->reloadData();
    layout();

    // After reloadData and a layout, the view sits in the middle copy, 10922 / 2 = 5461, at the
    // current item 2.
    EXPECT_EQ(offset(), carouselLayout()->contentOffsetForIndexPath({5461, 2}));
    EXPECT_EQ(pager->indexPathNearestCenter(), (IndexPath{5461, 2}));
}

TEST_F(CarouselFixture, OnlyTheItemsInTheRectangleAreProducedWithTheirPosition)
{
    source.count = 3;
    pager->setIsInfinite(true);
    pager->setItemSize({200, 150});
    pager->setTransformer(new CarouselViewTransformer(CarouselViewTransformerType::overlappingRow));
    show();
    CarouselViewLayout* layout = carouselLayout();
    const QRectF visible = pager->collectionView()->bounds();

    // The attributes come back in order along the scroll direction, and position counts pitches
    // from the centre.
    const QList<CarouselViewLayoutAttributes> attributes = layout->carouselAttributesForElements(visible);

    // Overlapping items: pitch 200 - 200 x 0.65 x 0.6 = 122. The first item
    // comes from division by the pitch, so the search starts one before the
    // middle and runs to the last item starting inside the view.
    ASSERT_DOUBLE_EQ(layout->itemSpacing(), 122);
    // Four items fit in the 375 wide view at a pitch of 122. With the centre item second in the
    // list, the positions run from −1 to 2.
    ASSERT_EQ(attributes.size(), 4);
    const IndexPath centre = pager->indexPathNearestCenter();
    EXPECT_EQ(attributes[1].indexPath, centre);
    EXPECT_EQ(centre.section, 10922 / 2);
    for (int i = 0; i < attributes.size(); ++i) {
        EXPECT_NEAR(attributes[i].position, i - 1, 1e-9) << "item " << i;
        EXPECT_LE(attributes[i].frame.left(), visible.right());
        EXPECT_GE(attributes[i].frame.right(), visible.left());
    }
    // These match the overlappingRow style: zIndex 10 at the centre and 0 one pitch away.
    EXPECT_EQ(attributes[1].zIndex, 10) << "the middle item lies on top";
    EXPECT_EQ(attributes[0].zIndex, 0);
}

TEST_F(CarouselFixture, AnItemEndingExactlyAtTheLimitIsKept)
{
    source.count = 3;
    show();
    // The last item starts at 750; the rectangle ends a rounding error short of it.
    const QList<CarouselViewLayoutAttributes> attributes = carouselLayout()->carouselAttributesForElements(
        QRectF(740, 0, 10 - 1e-12, 200));
    // Item 1 spans 375 to 750 and overlaps the rectangle. Item 2 starts at 750, 1e-12 past the
    // rectangle's right edge, and is still produced.
    ASSERT_EQ(attributes.size(), 2);
    EXPECT_EQ(attributes.last().indexPath, (IndexPath{0, 2}));
}

TEST_F(CarouselFixture, ANonPositivePitchOrNoItemsYieldNoAttributes)
{
    pager->setItemSize({200, 150});
    pager->setTransformer(new CarouselViewTransformer(CarouselViewTransformerType::overlappingRow));
    pager->transformer()->setMinimumScale(2.0); // spacing -240 outruns the width
    show();
    // The pitch is 200 + (−240) = −40, so the list below is empty and scrollOffset() reads 0.
    EXPECT_LT(carouselLayout()->itemSpacing(), 0);
    EXPECT_TRUE(carouselLayout()->carouselAttributesForElements(QRectF(0, 0, 1000, 200)).isEmpty());
    EXPECT_DOUBLE_EQ(pager->scrollOffset(), 0);

    // Second half: zero items and no transformer. A reload then leaves no attributes and no cells.
    source.count = 0;
    pager->setTransformer(nullptr);
    pager->reloadData();
    layout();
    EXPECT_TRUE(carouselLayout()->carouselAttributesForElements(QRectF(0, 0, 1000, 200)).isEmpty());
    EXPECT_TRUE(pager->collectionView()->visibleCells().isEmpty());
}

// distance is the deceleration distance in items, 0 meaning automatic. current is the offset when
// the finger lifts, proposed is where the scroll view would stop on its own, and target is the
// expected, clamped result.
struct SnapCase {
    const char* name;
    CarouselView::ScrollDirection direction;
    unsigned distance;
    double current;
    double proposed;
    double velocity;
    double target;
};

class SnapTest : public CarouselFixture, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapTest, RestsOnAWholeItem)
{
    const SnapCase& c = GetParam();
    const bool horizontal = c.direction == CarouselView::ScrollDirection::horizontal;
    // Along the scroll direction the view is 375 and the item 300, so the leading spacing is 37.5
    // on each end. The content is 37.5 + 8 × 300 + 37.5 = 2475, which makes the largest offset
    // 2475 − 375 = 2100.
    pager->setGeometry(0, 0, horizontal ? 375 : 200, horizontal ? 200 : 375);
    pager->setScrollDirection(c.direction);
    pager->setItemSize(horizontal ? QSizeF(300, 200) : QSizeF(200, 300));
    pager->setDecelerationDistance(c.distance);
    source.count = 8; // pitch 300, the last item centred at offset 2100
    show();
    auto along = [&](double value) { return horizontal ? QPointF(value, 0) : QPointF(0, value); };
    pager->collectionView()->setContentOffset(along(c.current));

    // As the scroll view takes it: kept within the content.
    const QPointF target = pager->collectionView()->clampedContentOffset(
        carouselLayout()->targetContentOffset(along(c.proposed), along(c.velocity)));

    // At 650 the view sits between item 2 (600) and item 3 (900). With distance 1 the target is
    // the next item in the velocity's direction, whatever the proposed point: 900 forward, 600
    // back. Distance 3 forward gives 600 + 3 × 300 = 1500. From 1900 that would pass item 7, and
    // the clamp holds it at 2100.
    EXPECT_EQ(target, along(c.target));
}

// With velocity 0.1 the proposed point rounds to the nearest item. In automatic mode 700 gives
// 600. With distance 1, 760 is 2.53 pitches and gives 900. At 0.5 forward, automatic mode goes on
// to 900.
INSTANTIATE_TEST_SUITE_P(
    Carousel, SnapTest,
    ::testing::Values(
        SnapCase{"automaticFlickForwardGoesOnOnceFarEnoughPast", CarouselView::ScrollDirection::horizontal, 0, 650, 700,
                 0.5, 900},
        SnapCase{"automaticSlowReleaseTakesTheNearest", CarouselView::ScrollDirection::horizontal, 0, 650, 700, 0.1,
                 600},
        SnapCase{"automaticFlickBackward", CarouselView::ScrollDirection::horizontal, 0, 650, 700, -0.5, 600},
        SnapCase{"oneItemForwardWhateverTheStrength", CarouselView::ScrollDirection::horizontal, 1, 650, 1900, 0.5,
                 900},
        SnapCase{"oneItemBackward", CarouselView::ScrollDirection::horizontal, 1, 650, 0, -0.5, 600},
        SnapCase{"slowReleaseTakesTheNearestOfTheNaturalPoint", CarouselView::ScrollDirection::horizontal, 1, 650, 760,
                 0.1, 900},
        SnapCase{"threeItemsForward", CarouselView::ScrollDirection::horizontal, 3, 650, 3000, 0.5, 1500},
        SnapCase{"neverPastTheLastItem", CarouselView::ScrollDirection::horizontal, 3, 1900, 3000, 0.5, 2100},
        SnapCase{"neverBeforeTheFirstItem", CarouselView::ScrollDirection::horizontal, 3, 100, -300, -0.5, 0},
        SnapCase{"verticalFollowsTheVerticalVelocity", CarouselView::ScrollDirection::vertical, 1, 650, 1900, 0.5, 900},
        SnapCase{"verticalAutomatic", CarouselView::ScrollDirection::vertical, 0, 650, 700, -0.5, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarouselFixture, AFlickWithTheFingerMovesExactlyOneItem)
{
    pager->setItemSize({300, 200});
    source.count = 8;
    show();
    Finger finger(pager->collectionView()->viewport(), clock);

    finger.press({300, 100});
    // Ten moves of 15 px, 0.01 s apart, make 150 px in 0.1 s, half an item, towards the left,
    // which moves the content forward.
    finger.moveBy({-150, 0}, 10, 0.01);
    finger.release();
    // Two seconds let the deceleration finish before the offset is read.
    clock.advance(2.0);

    EXPECT_EQ(offset(), QPointF(300, 0));
    EXPECT_EQ(pager->currentIndex(), 1);
    EXPECT_TRUE(source.events.contains("willBeginDragging"));
    EXPECT_TRUE(source.events.contains("willEndDragging 1"));
}

TEST_F(CarouselFixture, TurningTheDeviceRecentresOnlyAnAutomaticSize)
{
    source.count = 5;
    show();
    pager->scrollToItemAtIndex(3, false);
    pager->collectionView()->setContentOffset({1000, 0}); // left between items by a drag
    // Offset 1000 is 1000 / 375 ≈ 2.67 items, which rounds to index 3.
    ASSERT_EQ(pager->currentIndex(), 3);

    NotificationCenter::defaultCenter().post(CarouselViewLayout::deviceOrientationDidChangeNotification);
    // With the automatic size, the notification snaps back to the current item at 3 × 375 = 1125.
    EXPECT_EQ(offset(), QPointF(3 * 375, 0)) << "automatic size: back on the current item";

    pager->setItemSize({300, 200});
    layout();
    pager->collectionView()->setContentOffset({1000, 0});
    NotificationCenter::defaultCenter().post(CarouselViewLayout::deviceOrientationDidChangeNotification);
    EXPECT_EQ(offset(), QPointF(1000, 0)) << "a fixed size waits for the next size change";

    host->resize(500, 400); // a window resize is a turn as well
    pager->resize(500, 200);
    layout();
    // At a pitch of 300, offset 1000 is 3.33 items, so the current item stays 3. The resize
    // re-centres it at 3 × 300 = 900.
    EXPECT_EQ(offset(), QPointF(3 * 300, 0));
}

} // namespace
