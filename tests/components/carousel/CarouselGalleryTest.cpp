// The gallery's carousel, driven the way a user tries it: pick a look, flick,
// let it come to rest on a whole item, switch on sliding.
#include "CarouselTestSupport.h"

#include <QPushButton>

#include "components/carousel/CarouselViewGallery.h"

namespace {

// The parameter is a raw transformer type, run over 0 to 8.
class GalleryStyleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        host.resize(390, 420);
        gallery = new CarouselViewGallery(&host);
        gallery->setGeometry(16, 16, 358, 388);
        host.show();
        // Lays the collection out in SetUp so there are cells to show before each test runs.
        pager()->collectionView()->layoutIfNeeded();
    }

    CarouselView* pager() const { return gallery->pagerView(); }

    ManualClock clock;
    QWidget host;
    CarouselViewGallery* gallery = nullptr;
};

TEST_P(GalleryStyleTest, AFlickComesToRestOnTheNextItem)
{
    const auto type = *carouselViewTransformerTypeFromRaw(GetParam());
    // Each style's chip is found by "style-" plus the type's name.
    auto* chip = gallery->findChild<QPushButton*>(QStringLiteral("style-") + carouselViewTransformerTypeName(type));
    ASSERT_NE(chip, nullptr);
    chip->click();
    ASSERT_TRUE(chip->isChecked());
    ASSERT_EQ(pager()->transformer()->type(), type);
    CarouselCollectionView* collection = pager()->collectionView();
    collection->layoutIfNeeded();
    // The item spacing is the pitch, so the content offset divided by it counts items.
    const double pitch = pager()->collectionViewLayout()->itemSpacing();
    ASSERT_GT(pitch, 0);
    const int before = pager()->currentIndex();
    EXPECT_FALSE(collection->visibleCells().isEmpty()) << "something is on show";

    // The flick moves 60 points left in 6 steps 0.01 apart. The clock then runs 2 more so the
    // carousel can settle.
    Finger finger(collection->viewport(), clock);
    finger.press({250, 100});
    finger.moveBy({-60, 0}, 6, 0.01);
    finger.release();
    clock.advance(2.0);

    const double items = collection->contentOffset().x() / pitch;
    EXPECT_NEAR(items, std::round(items), 1e-6) << "rests on a whole item";
    // The index advances by one and wraps at kItemCount.
    EXPECT_EQ(pager()->currentIndex(), (before + 1) % CarouselViewGallery::kItemCount);
}

INSTANTIATE_TEST_SUITE_P(Carousel, GalleryStyleTest, ::testing::Range(0, 9), [](const auto& info) {
    return carouselViewTransformerTypeName(CarouselViewTransformerType(info.param)).toStdString();
});

TEST(CarouselGallery, TheSwitchesMakeItEndlessAndSliding)
{
    ManualClock clock;
    QWidget host;
    host.resize(390, 420);
    auto* gallery = new CarouselViewGallery(&host);
    gallery->setGeometry(16, 16, 358, 388);
    host.show();
    CarouselView* pager = gallery->pagerView();
    EXPECT_TRUE(pager->isInfinite()) << "endless from the start";

    gallery->findChild<QPushButton*>(QStringLiteral("autoSlide"))->click();
    // One unit past kSlideInterval is enough for exactly one automatic slide, from item 0 to item
    // 1.
    clock.advance(CarouselViewGallery::kSlideInterval + 1);
    EXPECT_EQ(pager->currentIndex(), 1);

    // Switching endless off leaves one section and keeps the current item.
    gallery->findChild<QPushButton*>(QStringLiteral("endless"))->click();
    EXPECT_FALSE(pager->isInfinite());
    pager->collectionView()->layoutIfNeeded();
    EXPECT_EQ(pager->numberOfSections(), 1);
    EXPECT_EQ(pager->currentIndex(), 1) << "stays on its item";
}

} // namespace
