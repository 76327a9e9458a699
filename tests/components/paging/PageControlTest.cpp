/*
 * Tests two families of page indicators. CustomPageControl and APageControl give each dot a direct
 * QLabel child holding a picture. Their tests check that turning or adding pages reuses those
 * labels, that a new picture waits for the next setCurrentPage, and that a tap beside the current
 * dot turns the page. CarouselPageControl builds its marks only on a later main-queue turn, so its
 * tests set properties, call settle() (drain the ManualClock, then lay out) and only then read
 * indicatorLayers(). The carousel styles each mark by its state, defaulting to white for the
 * selected page and gray for the others, with six-point marks six points apart.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <functional>

#include "components/carousel/CarouselPageControl.h"
#include "components/paging/APageControl.h"
#include "components/paging/CustomPageControl.h"
#include "platform/base/MainQueue.h"
#include "support/CaseName.h"
#include "support/FormInput.h"

namespace {

// Pictures are told apart by QPixmap::cacheKey, so each call here gives a fresh pixmap that a
// label can later be matched against by identity rather than by pixels.
QPixmap solid(const QColor& color, int side = 8)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return pixmap;
}

// Searches direct children only, so a label nested deeper inside a dot is not taken for its
// picture; findChild gives nullptr when the dot has none.
QLabel* pictureOf(QWidget* dot)
{
    return dot->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

// Counts every direct QLabel on every dot, so a control that added a second label to a dot instead
// of reusing the first would push this above the number of dots.
int pictureViewCount(const PageControl& control)
{
    int count = 0;
    for (QWidget* dot : control.dotViews())
        count += int(dot->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size());
    return count;
}

// --- image page controls ----------------------------------------------------------

class CustomPageControlTest : public ::testing::Test {
protected:
    // The 200 by 30 size leaves room to the right of the dots for the tap test's point (190, 15).
    // The pictures are set before any page count, so the first setNumberOfPages already has
    // pictures to hand out.
    void SetUp() override
    {
        control.resize(200, 30);
        control.setCurrentPageImage(current);
        control.setOtherPagesImage(other);
    }
    // True only when the label's pixmap shares the fixture's current pixmap data, as shown by
    // equal cache keys; an equal-looking copy made elsewhere would not match.
    bool showsCurrent(int page)
    {
        return pictureOf(control.dotViews()[page])->pixmap().cacheKey() == current.cacheKey();
    }
    bool showsOther(int page) { return pictureOf(control.dotViews()[page])->pixmap().cacheKey() == other.cacheKey(); }

    CustomPageControl control;
    // The current and other pictures differ in colour and size (12 against 8 pixels), so the
    // centring test covers two picture sizes.
    QPixmap current = solid(Qt::blue, 12);
    QPixmap other = solid(Qt::gray);
};

// With three pages, moving from page 0 to page 2 must only exchange pixmaps among the same three
// labels; the count stays at 3 rather than growing by one label per change.
TEST_F(CustomPageControlTest, ChangingThePageSwapsPicturesWithoutNewViews)
{
    control.setNumberOfPages(3);
    EXPECT_EQ(pictureViewCount(control), 3);
    EXPECT_TRUE(showsCurrent(0));

    control.setCurrentPage(2);
    EXPECT_TRUE(showsOther(0));
    EXPECT_TRUE(showsOther(1));
    EXPECT_TRUE(showsCurrent(2));
    EXPECT_EQ(pictureViewCount(control), 3);
}

// Growing from 3 to 5 pages must keep the label pointers of dots 0 to 2 and add labels only to
// dots 3 and 4. Page 0 is still current, so dot 4 shows the other picture.
TEST_F(CustomPageControlTest, MorePagesAddPicturesToTheNewDotsOnly)
{
    control.setNumberOfPages(3);
    QList<QLabel*> before;
    for (QWidget* dot : control.dotViews())
        before << pictureOf(dot);

    control.setNumberOfPages(5);
    ASSERT_EQ(control.dotViews().size(), 5);
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(pictureOf(control.dotViews()[page]), before[page]) << "reused at page " << page;
    EXPECT_EQ(pictureViewCount(control), 5);
    EXPECT_TRUE(showsOther(4));
}

// setCurrentPageImage on its own leaves dot 0 as it was. Calling setCurrentPage with the page that
// is already current still re-applies the pictures.
TEST_F(CustomPageControlTest, PictureChangeWaitsForTheNextPageChange)
{
    control.setNumberOfPages(3);
    const QPixmap newer = solid(Qt::red, 10);
    control.setCurrentPageImage(newer);
    EXPECT_TRUE(showsCurrent(0)) << "unchanged until the page is set";
    control.setCurrentPage(0);
    EXPECT_EQ(pictureOf(control.dotViews()[0])->pixmap().cacheKey(), newer.cacheKey());
}

// Each label's centre, mapped from its dot into the control, must sit within one pixel of
// dotCenter(page). With clipsToBounds false and the label inside its dot's rect, no part of the 12
// or 8 pixel picture is cut.
TEST_F(CustomPageControlTest, PicturesAreCentredOnTheirDotsAndDrawnWhole)
{
    control.setNumberOfPages(3);
    EXPECT_FALSE(control.clipsToBounds());
    for (int page = 0; page < 3; ++page) {
        QWidget* dot = control.dotViews()[page];
        QLabel* picture = pictureOf(dot);
        const QPoint centre = dot->mapTo(&control, picture->geometry().center());
        EXPECT_NEAR(centre.x(), control.dotCenter(page).x(), 1.0);
        EXPECT_NEAR(centre.y(), control.dotCenter(page).y(), 1.0);
        EXPECT_TRUE(dot->rect().contains(picture->geometry())) << "not cut by its dot";
    }
}

// With no pictures set, both tint colours are fully transparent, so the plain dots draw nothing.
// Every label is present but holds a null pixmap.
TEST(CustomPageControl, WithoutPicturesNothingShows)
{
    CustomPageControl control;
    control.setNumberOfPages(3);
    EXPECT_EQ(control.pageIndicatorTintColor().alpha(), 0);
    EXPECT_EQ(control.currentPageIndicatorTintColor().alpha(), 0);
    for (QWidget* dot : control.dotViews())
        EXPECT_TRUE(pictureOf(dot)->pixmap().isNull());
}

// A release at x = 190 of a 200-wide control lies right of the current dot 0. The page moves by
// one, to 1, not to the last dot, and valueChanged reports that same page.
TEST(PageControl, TapsBesideTheCurrentDotTurnThePage)
{
    CustomPageControl control;
    control.resize(200, 30);
    control.setNumberOfPages(3);
    int told = -1;
    QObject::connect(&control, &PageControl::valueChanged, &control, [&](int page) { told = page; });

    const QPointF right(190, 15);
    QMouseEvent release(QEvent::MouseButtonRelease, right, control.mapToGlobal(right), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&control, &release);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(control.currentPage(), 1);
}

// Unlike CustomPageControl, APageControl starts with both pictures set and a transparent tint.
// After moving to page 1, dot 1 holds currentPageImage and dot 0 holds pageImage.
TEST(APageControl, CarriesTheGoldPicturesOnTransparentDots)
{
    APageControl control;
    EXPECT_FALSE(control.pageImage().isNull());
    EXPECT_FALSE(control.currentPageImage().isNull());
    EXPECT_EQ(control.pageIndicatorTintColor().alpha(), 0);

    control.setNumberOfPages(3);
    control.setCurrentPage(1);
    EXPECT_EQ(pictureOf(control.dotViews()[1])->pixmap().cacheKey(), control.currentPageImage().cacheKey());
    EXPECT_EQ(pictureOf(control.dotViews()[0])->pixmap().cacheKey(), control.pageImage().cacheKey());
}

// --- page indicator control ---------------------------------------------------------------

TEST(CarouselPageControlLayout, FirstSlotByAlignment)
{
    using A = ContentHorizontalAlignment;
    // A 100 by 20 box with six-point marks six points apart, so one slot step is 12.
    const QRectF bounds(0, 0, 100, 20);
    struct Row {
        const char* name;
        A alignment;
        qint64 pages;
        double x;
    };
    // Centre and Fill give 50 − (pages − 1) × 12 / 2: three pages give 50 − 12 = 38 and four give
    // 32. No pages lands where one page does, at 50. Right and Trailing give 100 minus the row
    // width, where three pages span 3 × 6 + 2 × 6 = 30, giving 70, and four span 42, giving 58.
    // Left and Leading start at 0.
    const std::vector<Row> rows = {
        {"centre, three pages", A::Center, 3, 38}, {"centre, four pages", A::Center, 4, 32},
        {"fill centres too", A::Fill, 3, 38},      {"centre, one page", A::Center, 1, 50},
        {"centre, no pages", A::Center, 0, 50},    {"left", A::Left, 3, 0},
        {"leading is left", A::Leading, 3, 0},     {"right", A::Right, 3, 70},
        {"trailing is right", A::Trailing, 4, 58},
    };
    // The row name is streamed into each failure so the message says which alignment case broke.
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(CarouselPageControl::firstSlotX(row.alignment, row.pages, 6, 6, bounds, bounds.width()), row.x)
            << row.name;
}

class CarouselPageControlTest : public ::testing::Test {
protected:
    void SetUp() override { control.resize(100, 20); }

    // Both steps are needed: runPending runs the rebuild queued on the main queue, and
    // layoutIfNeeded then sets the mark frames that the tests compare.
    void settle()
    {
        clock.runPending();
        control.layoutIfNeeded();
    }
    // Uses at(), so callers check the layer count first (ASSERT_EQ) before reading a mark.
    const IndicatorLayer& mark(int index) { return control.indicatorLayers().at(index); }

    // Declared before the control, so the clock is constructed first and destroyed last.
    ManualClock clock;
    CarouselPageControl control;
};

// Three marks in a 100 by 20 box sit at x = 38, 50 and 62, one 12-point step apart. Each is
// vertically centred: (20 − 6) / 2 = 7.
TEST_F(CarouselPageControlTest, DefaultsAreWhiteAndGreyCirclesInSixPointSlots)
{
    control.setNumberOfPages(3);
    EXPECT_TRUE(control.indicatorLayers().isEmpty()) << "built on the next main-queue turn";
    settle();

    ASSERT_EQ(control.indicatorLayers().size(), 3);
    EXPECT_EQ(mark(0).fillColor, std::optional<QColor>(QColor(Qt::white)));
    EXPECT_EQ(mark(1).fillColor, std::optional<QColor>(QColor(Qt::gray)));
    EXPECT_EQ(mark(0).strokeColor, std::nullopt);
    ASSERT_TRUE(mark(0).path.has_value());
    EXPECT_EQ(mark(0).path->boundingRect(), QRectF(0, 0, 6, 6));
    EXPECT_EQ(mark(0).frame, QRectF(38, 7, 6, 6));
    EXPECT_EQ(mark(1).frame, QRectF(50, 7, 6, 6));
    EXPECT_EQ(mark(2).frame, QRectF(62, 7, 6, 6));
    EXPECT_DOUBLE_EQ(mark(0).opacity, 1.0);
}

// A selected image replaces the circle path and keeps its own 10 by 4 size. It is centred on slot
// 1's centre, at 50 + 3 = 53, so x = 53 − 5 = 48 and y = (20 − 4) / 2 = 8. Mark 0 stays a plain
// gray circle.
TEST_F(CarouselPageControlTest, SelectedImageShowsAtItsSizeCentredOnItsSlot)
{
    QImage image(10, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    control.setImage(image, ControlState::Selected);
    control.setNumberOfPages(3);
    control.setCurrentPage(1);
    settle();

    EXPECT_EQ(mark(1).contents, image);
    EXPECT_EQ(mark(1).path, std::nullopt);
    EXPECT_EQ(mark(1).frame, QRectF(48, 8, 10, 4));
    EXPECT_TRUE(mark(0).contents.isNull());
    EXPECT_EQ(mark(0).fillColor, std::optional<QColor>(QColor(Qt::gray)));
}

// A stroke set for Normal without a fill leaves the normal mark unfilled, and alpha 0.5 becomes
// its opacity. Neither touches the selected mark 0.
TEST_F(CarouselPageControlTest, StrokeAloneDrawsAnOutlineWithoutFill)
{
    control.setStrokeColor(QColor(Qt::black), ControlState::Normal);
    control.setAlpha(0.5, ControlState::Normal);
    control.setNumberOfPages(2);
    settle();
    EXPECT_EQ(mark(1).strokeColor, std::optional<QColor>(QColor(Qt::black)));
    EXPECT_EQ(mark(1).fillColor, std::nullopt);
    EXPECT_DOUBLE_EQ(mark(1).opacity, 0.5);
    EXPECT_EQ(mark(0).fillColor, std::optional<QColor>(QColor(Qt::white))) << "selected keeps its default";
}

// One style case: register_ sets styles before any pages exist, and mark picks the layer to read.
struct StyleCase {
    const char* name;
    std::function<void(CarouselPageControl&)> register_;
    int mark; // with page 0 current: mark 0 is selected, mark 1 normal
    std::optional<QColor> fill;
    std::optional<QColor> stroke;
    // True when the mark should carry image contents instead of a circle path.
    bool image;
    double opacity;
};

// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const StyleCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkStyleTable : public ::testing::TestWithParam<StyleCase> {};

// Only styles are compared here, so the queue is drained without calling layoutIfNeeded and no
// frames are checked.
TEST_P(MarkStyleTable, StylesEachMarkByItsState)
{
    ManualClock clock;
    CarouselPageControl control;
    control.resize(100, 20);
    GetParam().register_(control);
    control.setNumberOfPages(2);
    clock.runPending();
    const IndicatorLayer& layer = control.indicatorLayers().at(GetParam().mark);
    EXPECT_EQ(layer.fillColor, GetParam().fill);
    EXPECT_EQ(layer.strokeColor, GetParam().stroke);
    EXPECT_EQ(!layer.contents.isNull(), GetParam().image);
    EXPECT_EQ(layer.path.has_value(), !GetParam().image);
    EXPECT_DOUBLE_EQ(layer.opacity, GetParam().opacity);
}

const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);
// A 4 by 4 green image; only whether a mark holds contents is checked, not which contents.
QImage markImage()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    return image;
}

// Styles are looked up per single state. A Selected|Highlighted entry never matches the selected
// mark, so it stays white. A Selected fill leaves the normal mark gray. An image outranks colours,
// leaving both fill and stroke empty.
INSTANTIATE_TEST_SUITE_P(
    States, MarkStyleTable,
    ::testing::Values(
        StyleCase{"selected default", [](auto&) {}, 0, QColor(Qt::white), std::nullopt, false, 1.0},
        StyleCase{"normal default", [](auto&) {}, 1, QColor(Qt::gray), std::nullopt, false, 1.0},
        StyleCase{"fill only", [](auto& c) { c.setFillColor(kRed, ControlState::Normal); }, 1, kRed, std::nullopt,
                  false, 1.0},
        StyleCase{"stroke only has no fill", [](auto& c) { c.setStrokeColor(kBlue, ControlState::Normal); }, 1,
                  std::nullopt, kBlue, false, 1.0},
        StyleCase{"stroke and fill",
                  [](auto& c) {
                      c.setStrokeColor(kBlue, ControlState::Selected);
                      c.setFillColor(kRed, ControlState::Selected);
                  },
                  0, kRed, kBlue, false, 1.0},
        StyleCase{"image wins over colours",
                  [](auto& c) {
                      c.setFillColor(kRed, ControlState::Selected);
                      c.setImage(markImage(), ControlState::Selected);
                  },
                  0, std::nullopt, std::nullopt, true, 1.0},
        StyleCase{"other state's style unused", [](auto& c) { c.setFillColor(kRed, ControlState::Selected); }, 1,
                  QColor(Qt::gray), std::nullopt, false, 1.0},
        StyleCase{"combined state never used",
                  [](auto& c) { c.setFillColor(kRed, ControlState::Selected | ControlState::Highlighted); }, 0,
                  QColor(Qt::white), std::nullopt, false, 1.0},
        StyleCase{"alpha per state", [](auto& c) { c.setAlpha(0.25, ControlState::Normal); }, 1, QColor(Qt::gray),
                  std::nullopt, false, 0.25}),
    CaseName());

// Hiding applies only at exactly one page; going back to two pages shows the content view again.
TEST_F(CarouselPageControlTest, HidesForASinglePageOnly)
{
    control.setHidesForSinglePage(true);
    control.setNumberOfPages(1);
    settle();
    EXPECT_TRUE(control.contentView()->isHidden());
    control.setNumberOfPages(2);
    settle();
    EXPECT_FALSE(control.contentView()->isHidden());
}

// A current page set before there are pages is kept until the rebuild. With 3 pages, page 5 is
// pulled back to 2, and that mark gets the selected white. With 0 pages it becomes −1 and no marks
// remain.
TEST_F(CarouselPageControlTest, CurrentPagePastTheEndIsPulledBackAtTheRebuild)
{
    control.setCurrentPage(5);
    control.setNumberOfPages(3);
    settle();
    EXPECT_EQ(control.currentPage(), 2);
    EXPECT_EQ(mark(2).fillColor, std::optional<QColor>(QColor(Qt::white)));

    control.setNumberOfPages(0);
    settle();
    EXPECT_EQ(control.currentPage(), -1);
    EXPECT_TRUE(control.indicatorLayers().isEmpty());
}

// A setter flags a restyle only when the stored entry changes. Repeating red, or clearing a stroke
// that was never set, flags nothing. The first Selected alpha of 1.0 is a new entry even though it
// equals the default opacity. Setting the fill to nullopt removes the entry, so the normal mark
// goes back to gray.
TEST_F(CarouselPageControlTest, UnchangedStyleRequestsNothingAndNothingRemovesAnEntry)
{
    control.setNumberOfPages(2);
    control.setFillColor(QColor(Qt::red), ControlState::Normal);
    settle();
    EXPECT_FALSE(control.needsUpdateIndicators());
    EXPECT_EQ(mark(1).fillColor, std::optional<QColor>(QColor(Qt::red)));

    control.setFillColor(QColor(Qt::red), ControlState::Normal);
    control.setStrokeColor(std::nullopt, ControlState::Normal);
    control.setAlpha(1.0, ControlState::Selected);
    control.setAlpha(1.0, ControlState::Selected);
    EXPECT_TRUE(control.needsUpdateIndicators()) << "the first alpha is new";
    settle();
    control.setAlpha(1.0, ControlState::Selected);
    control.setFillColor(QColor(Qt::red), ControlState::Normal);
    EXPECT_FALSE(control.needsUpdateIndicators());

    control.setFillColor(std::nullopt, ControlState::Normal);
    EXPECT_TRUE(control.needsUpdateIndicators());
    settle();
    EXPECT_EQ(mark(1).fillColor, std::optional<QColor>(QColor(Qt::gray))) << "back to the default";
}

// Four changes before one settle leave a single pending create, and afterwards both flags are
// clear. The later page count of 4 wins. With spacing 8, the circle path also measures 8 by 8.
TEST_F(CarouselPageControlTest, ChangesInOneTurnCostOneRebuild)
{
    control.setNumberOfPages(3);
    control.setNumberOfPages(4);
    control.setCurrentPage(1);
    control.setItemSpacing(8);
    EXPECT_TRUE(control.needsCreateIndicators());
    settle();
    EXPECT_FALSE(control.needsCreateIndicators());
    EXPECT_FALSE(control.needsUpdateIndicators());
    ASSERT_EQ(control.indicatorLayers().size(), 4);
    EXPECT_EQ(mark(1).fillColor, std::optional<QColor>(QColor(Qt::white)));
    EXPECT_EQ(mark(0).path->boundingRect(), QRectF(0, 0, 8, 8));
}

// A restyle asked for while there are no marks stays pending through a settle rather than being
// dropped. A negative page count builds no marks at all.
TEST_F(CarouselPageControlTest, RestyleWaitsForMarksAndNegativeCountDrawsNone)
{
    control.setCurrentPage(0);
    settle();
    EXPECT_TRUE(control.needsUpdateIndicators()) << "no marks yet: the restyle stays pending";

    control.setNumberOfPages(-2);
    settle();
    EXPECT_TRUE(control.indicatorLayers().isEmpty());
}

// The insets 10, 2, 20, 2 leave a 70 by 16 content view at (10, 2). Right alignment of two marks
// there gives 70 − (2 × 6 + 6) = 52, and y = (16 − 6) / 2 = 5. Frames are in content-view
// coordinates.
TEST_F(CarouselPageControlTest, InsetsAndAlignmentPlaceTheRow)
{
    control.setContentInsets(QMarginsF(10, 2, 20, 2));
    control.setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
    control.setNumberOfPages(2);
    settle();
    EXPECT_EQ(control.contentView()->geometry(), QRect(10, 2, 70, 16));
    EXPECT_EQ(mark(0).frame, QRectF(52, 5, 6, 6));
    EXPECT_EQ(mark(1).frame, QRectF(64, 5, 6, 6));
    EXPECT_TRUE(control.testAttribute(Qt::WA_TransparentForMouseEvents)) << "takes no touches";
}

} // namespace
