// The carousel cell's picture, caption bar and tint.
#include "CarouselTestSupport.h"

#include <QLabel>

#include "components/pictures/ImageView.h"

namespace {

// The tint expected while the cell is pressed or selected. Otherwise the tint is transparent.
const QColor kSelection = QColor::fromRgbF(0.2, 0.2, 0.2, 0.2);
const QColor kClear = Qt::transparent;

enum class Step { HighlightOn, HighlightOff, SelectOn, SelectOff };

struct TintCase {
    const char* name;
    QList<Step> steps;
    QColor tint;
};

class TintTest : public ::testing::TestWithParam<TintCase> {};

TEST_P(TintTest, TintsWhileHighlightedOrSelected)
{
    CarouselViewCell cell;
    cell.resize(200, 100);
    // Calling imageView() makes the picture. The tint overlay exists only on a cell that has one,
    // as WithoutAPictureNothingIsTinted shows.
    cell.imageView();
    for (Step step : GetParam().steps) {
        switch (step) {
        case Step::HighlightOn:
            cell.setHighlighted(true);
            break;
        case Step::HighlightOff:
            cell.setHighlighted(false);
            break;
        case Step::SelectOn:
            cell.setSelected(true);
            break;
        case Step::SelectOff:
            cell.setSelected(false);
            break;
        }
    }
    EXPECT_EQ(cell.tintColor(), GetParam().tint);
    // The overlay sits on the image view and covers the whole 200×100 cell.
    ASSERT_NE(cell.selectedForegroundView(), nullptr);
    EXPECT_EQ(cell.selectedForegroundView()->parentWidget(), cell.imageView());
    EXPECT_EQ(cell.selectedForegroundView()->geometry(), QRect(0, 0, 200, 100));
}

// Selection outlasts a press: releasing while selected keeps the tint. Deselecting clears the tint
// even while still pressed.
INSTANTIATE_TEST_SUITE_P(
    Carousel, TintTest,
    ::testing::Values(
        TintCase{"pressed", {Step::HighlightOn}, kSelection},
        TintCase{"released", {Step::HighlightOn, Step::HighlightOff}, kClear},
        TintCase{"selected", {Step::SelectOn}, kSelection},
        TintCase{"selectionOutlivesThePress", {Step::SelectOn, Step::HighlightOn, Step::HighlightOff}, kSelection},
        TintCase{"pressThenSelectedThenReleased", {Step::HighlightOn, Step::SelectOn, Step::HighlightOff}, kSelection},
        TintCase{"deselected", {Step::SelectOn, Step::SelectOff}, kClear},
        TintCase{"deselectedWhilePressed", {Step::HighlightOn, Step::SelectOff}, kClear}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarouselCell, WithoutAPictureNothingIsTinted)
{
    CarouselViewCell cell;
    // Without an imageView() call, highlighting and selecting still record the selection but
    // create no overlay.
    cell.setHighlighted(true);
    cell.setSelected(true);
    EXPECT_EQ(cell.selectedForegroundView(), nullptr);
    EXPECT_FALSE(cell.hasImageView());
    EXPECT_TRUE(cell.isSelected());
}

TEST(CarouselCell, TheCaptionBarFollowsTheFontSize)
{
    CarouselViewCell cell;
    cell.resize(200, 120);
    cell.show();
    QLabel* label = cell.textLabel();
    // A second call returns the same label.
    EXPECT_EQ(cell.textLabel(), label) << "made once";
    QFont font = label->font();
    font.setPixelSize(20);

    label->setFont(font);

    QWidget* bar = cell.captionBar();
    ASSERT_NE(bar, nullptr);
    // A 20 px font gives a bar 30 high, one and a half times the size, placed at 120 − 30 = 90.
    // The label is inset 8 on each side (200 − 16 = 184), with top 1 and height 29.
    EXPECT_EQ(bar->geometry(), QRect(0, 90, 200, 30)) << "one and a half times the font size, at the bottom";
    EXPECT_EQ(label->geometry(), QRect(8, 1, 184, 29));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));

    // After the resize the bar moves to 200 − 30 = 170 and the picture fills the new size.
    cell.resize(300, 200);
    EXPECT_EQ(bar->geometry(), QRect(0, 170, 300, 30));
    EXPECT_EQ(cell.imageView()->geometry(), QRect(0, 0, 300, 200));
}

} // namespace
