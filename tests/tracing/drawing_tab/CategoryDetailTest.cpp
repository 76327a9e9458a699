// The category detail screen: entry on the selected category, the grid sizes,
// chip changes and their rate prompt, and the drawing it hands to the preview.
#include "DrawingTabTestSupport.h"

#include "core/CommonNavigator.h"
#include "platform/base/Assets.h"
#include "support/CaseName.h"
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"

namespace {

// Fixture for the category detail screen, built on the shared drawing tab fixture; each test opens
// the screen through openDetail and then inspects or drives it.
class CategoryDetailTest : public DrawingTabTest {
protected:
    // Nine categories, the n-th (from 0) selected, opened through the router.
    DrawingCategoryDetailViewController* openDetail(int selected)
    {
        // Clearing first lets a test call openDetail more than once, as the device loop below
        // does, and get nine fresh categories each time.
        catalogue.clear();
        for (int i = 0; i < 9; ++i)
            catalogue.append(category(QStringLiteral("Category %1").arg(i), 4 + i));
        // A negative index leaves every category unselected.
        if (selected >= 0)
            catalogue.at(selected)->isSelected = true;
        commonNavigator().openCategoryDetail(catalogue, root);
        // Half a second lets the push finish before the top screen is read.
        advance(0.5);
        // The cast gives null if the top screen is not the detail screen, which is why each test
        // asserts on the result first.
        return qobject_cast<DrawingCategoryDetailViewController*>(top());
    }

    // The models are shared pointers, so selection flags the screen changes are visible here.
    QList<CategoryModelPtr> catalogue;
};

TEST_F(CategoryDetailTest, OpensOnTheSelectedCategoryAndCentresItsChipAfterASecond)
{
    DrawingCategoryDetailViewController* detail = openDetail(6);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->selectedCategoryModel, catalogue.at(6));
    EXPECT_EQ(detail->customNavigationBar()->Title(), "Category 6");
    EXPECT_EQ(detail->categoryCollectionView()->numberOfItemsInSection(0), 9);
    EXPECT_EQ(detail->categoryDetailCollectionView()->numberOfItemsInSection(0), 10);

    CollectionView* chips = detail->categoryCollectionView();
    EXPECT_EQ(chips->contentOffset().x(), 0);
    // openDetail already advanced 0.5 s, so this brings the total to 0.9 s.
    advance(0.4); // 0.9 s since the screen loaded
    EXPECT_EQ(chips->contentOffset().x(), 0) << "not before 1.0 s";
    // 1.5 s in total, past the 1.0 s mark at which the chip should be centred.
    advance(0.6);
    const auto frame = chips->layoutAttributesForItemAt(IndexPath::forItem(6));
    ASSERT_TRUE(frame);
    // The frame is in content coordinates, so subtracting the offset gives its position on screen.
    // That position must sit within a pixel of the viewport's middle.
    const double centreOnScreen = frame->frame.center().x() - chips->contentOffset().x();
    EXPECT_NEAR(centreOnScreen, chips->viewportSize().width() / 2.0, 1.0);

    // The selected chip is the filled one.
    chips->layoutIfNeeded();
    // The layout pass just above makes the cell exist; cellForItemAt can give null for an item
    // that has not been laid out.
    auto* chip = qobject_cast<DrawingCategoryCollectionViewCell*>(chips->cellForItemAt(IndexPath::forItem(6)));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->backgroundColor(), Assets::color("LightPurple"));
}

TEST_F(CategoryDetailTest, WithoutASelectedCategoryTheGridStaysEmptyAndChipsStillWork)
{
    DrawingCategoryDetailViewController* detail = openDetail(-1);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->selectedCategoryModel);
    EXPECT_EQ(detail->categoryDetailCollectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(detail->categoryCollectionView()->numberOfItemsInSection(0), 9);
    // Calls the delegate method directly instead of simulating a tap.
    detail->didSelectItemAt(detail->categoryCollectionView(), IndexPath::forItem(2));
    EXPECT_EQ(detail->customNavigationBar()->Title(), "Category 2");
    // Category 2 holds 4 + 2 drawings.
    EXPECT_EQ(detail->categoryDetailCollectionView()->numberOfItemsInSection(0), 6);
}

TEST_F(CategoryDetailTest, ChipChangesAskForARatingOnTheFirstThirdAndFifth)
{
    DrawingCategoryDetailViewController* detail = openDetail(0);
    ASSERT_TRUE(detail);
    // Each pair is the chip to pick and the number of rate screens expected so far. Only the
    // first, third and fifth changes add one: 1, 1, 2, 2, 3.
    const QList<std::pair<int, int>> changes{{3, 1}, {4, 1}, {4, 2}, {1, 2}, {2, 3}};
    int step = 0;
    for (const auto& [chip, rateScreens] : changes) {
        detail->didSelectItemAt(detail->categoryCollectionView(), IndexPath::forItem(chip));
        advance(0.5);
        // Any rate screen is dismissed so that the next change starts with nothing presented.
        if (auto* presented = detail->presentedViewController()) {
            presented->dismiss(false);
            advance(0.5);
        }
        ++step;
        // The count is expected to be one more than the number of changes made.
        EXPECT_EQ(detail->changeCategoryCount, 1 + step);
        EXPECT_EQ(drawingtabtest::RateUsViewController::made, rateScreens) << "change " << step;
        // After each change exactly one category may be selected, and it must be the picked one.
        int selected = 0;
        for (const CategoryModelPtr& c : catalogue)
            selected += c->isSelected ? 1 : 0;
        EXPECT_EQ(selected, 1);
        EXPECT_TRUE(catalogue.at(chip)->isSelected);
        EXPECT_EQ(detail->customNavigationBar()->Title(), catalogue.at(chip)->title);
        // Each change is expected to leave the drawing grid at its top.
        EXPECT_EQ(detail->categoryDetailCollectionView()->contentOffset(), QPointF(0, 0));
    }
}

// One device case: name labels it, tablet picks the column count, width is the screen width, and
// side is the expected square thumbnail side.
struct GridCase {
    const char* name;
    bool tablet;
    double width;
    double side;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
inline void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridSizeTest : public CategoryDetailTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridSizeTest, ThumbnailsFillTwoColumnsOnAPhoneAndFourOnATablet)
{
    const GridCase& c = GetParam();
    // The cases fit side = (width − 48) / 2 on a phone and (width − 80) / 4 on a tablet. For
    // example, (390 − 48) / 2 = 171 and (820 − 80) / 4 = 185.
    EXPECT_DOUBLE_EQ(DrawingCategoryDetailViewController::thumbnailSide(c.width, c.tablet), c.side);
}

INSTANTIATE_TEST_SUITE_P(Devices, GridSizeTest,
                         ::testing::Values(GridCase{"Phone390", false, 390, 171},
                                           GridCase{"Phone375", false, 375, 163.5},
                                           GridCase{"Tablet820", true, 820, 185},
                                           GridCase{"Tablet1024", true, 1024, 236}),
                         CaseName());

TEST_F(CategoryDetailTest, TheGridOfTheRealScreenUsesTheDeviceSizes)
{
    // The expected sides equal the Phone390 and Tablet820 cases, checked here through the screen
    // itself rather than the static helper.
    for (const auto& [device, side] :
         {std::pair{DeviceProfile::phone(), 171.0}, std::pair{DeviceProfile::tablet(), 185.0}}) {
        // Replaces the window, so openDetail pushes onto a root sized for this device.
        makeWindow(device);
        DrawingCategoryDetailViewController* detail = openDetail(1);
        ASSERT_TRUE(detail);
        // The layout argument is passed as null.
        const auto size = detail->sizeForItemAt(detail->categoryDetailCollectionView(), nullptr, IndexPath::forItem(0));
        EXPECT_EQ(size, QSizeF(side, side));
        const auto chip = detail->sizeForItemAt(detail->categoryCollectionView(), nullptr, IndexPath::forItem(0));
        // Chips take their size from the chip cell's measure of the title, not from the thumbnail
        // grid.
        EXPECT_EQ(chip, DrawingCategoryCollectionViewCell::chipSize("Category 0"));
    }
}

TEST_F(CategoryDetailTest, ADrawingOpensThePreviewWithOnlyItSelected)
{
    DrawingCategoryDetailViewController* detail = openDetail(2);
    ASSERT_TRUE(detail);
    const CategoryModelPtr current = catalogue.at(2);
    // A stale selection on another drawing, to show that picking one clears all the others.
    current->drawingArray.at(4)->isSelected = true;
    detail->didSelectItemAt(detail->categoryDetailCollectionView(), IndexPath::forItem(1));
    advance(0.5);
    auto* preview = qobject_cast<DrawingCategoryDetailShowViewController*>(top());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->categoryModel, current);
    for (int i = 0; i < current->drawingArray.size(); ++i)
        EXPECT_EQ(current->drawingArray.at(i)->isSelected, i == 1) << i;
    // The preview shows the picked drawing's address.
    EXPECT_EQ(preview->selectedImageView()->address(), current->drawingArray.at(1)->url);
}

} // namespace
