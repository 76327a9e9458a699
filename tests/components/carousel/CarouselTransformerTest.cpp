// The looks of the carousel's items by their distance from the centre.
#include "CarouselTestSupport.h"

#include <QtMath>
#include <limits>

namespace {

// The zIndex fadeInPlace gives an item once it is a full pitch or more away.
constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
// A value the look leaves alone (the layout's own zIndex, or an untouched alpha).
constexpr qint64 kUntouchedZ = 77;
// Set on the attributes before each call, so an expectation equal to these values shows the style
// left that field unchanged.
constexpr double kUntouchedAlpha = 0.42;

struct StyleCase {
    const char* name;
    CarouselViewTransformerType type;
    CarouselView::ScrollDirection direction;
    double position;
    double alpha;
    qint64 zIndex;
    // The flat transform expected (a, b, c, d, tx, ty); unset for 3-D looks.
    std::optional<QTransform> transform;
};

class StyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTest, GivesThePositionsLook)
{
    const StyleCase& c = GetParam();
    CarouselView pager;
    pager.setScrollDirection(c.direction);
    auto* transformer = new CarouselViewTransformer(c.type);
    pager.setTransformer(transformer);
    // 300 x 200 items with no spacing of their own: the pitch S is 300 for
    // the styles that use the pager's spacing, and the automatic item size
    // makes the row styles' spacing 0 too.
    CarouselViewLayoutAttributes attributes;
    attributes.frame = QRectF(1000, 50, 300, 200);
    attributes.position = c.position;
    attributes.zIndex = kUntouchedZ;
    attributes.alpha = kUntouchedAlpha;

    transformer->transformAttributes(attributes);

    EXPECT_NEAR(attributes.alpha, c.alpha, 1e-9);
    EXPECT_EQ(attributes.zIndex, c.zIndex);
    if (c.transform) {
        // A missing transform counts as the identity, so identity cases pass whether the style set
        // one or not.
        const QTransform actual = attributes.transform.value_or(QTransform());
        EXPECT_NEAR(actual.m11(), c.transform->m11(), 1e-9);
        EXPECT_NEAR(actual.m12(), c.transform->m12(), 1e-9);
        EXPECT_NEAR(actual.m21(), c.transform->m21(), 1e-9);
        EXPECT_NEAR(actual.m22(), c.transform->m22(), 1e-9);
        EXPECT_NEAR(actual.dx(), c.transform->dx(), 1e-6);
        EXPECT_NEAR(actual.dy(), c.transform->dy(), 1e-6);
        // The flat styles must not also leave a 3-D transform behind.
        EXPECT_FALSE(attributes.transform3D);
    }
}

using T = CarouselViewTransformerType;
using D = CarouselView::ScrollDirection;
const QTransform kIdentity;

INSTANTIATE_TEST_SUITE_P(
    Carousel, StyleTest,
    ::testing::Values(
        StyleCase{"fadeInPlaceHoldsTheItemAtTheCentre", T::fadeInPlace, D::horizontal, 0.25, 0.75, 1,
                  QTransform::fromTranslate(-75, 0)},
        StyleCase{"fadeInPlaceVertical", T::fadeInPlace, D::vertical, -0.5, 0.5, 1, QTransform::fromTranslate(0, 100)},
        StyleCase{"fadeInPlaceGoneOnePitchAway", T::fadeInPlace, D::horizontal, 1, 0, kLowest,
                  QTransform::fromTranslate(-300, 0)},
        StyleCase{"shrinkAndFadeHalfway", T::shrinkAndFade, D::horizontal, 0.5, 0.6, kUntouchedZ,
                  QTransform(0.85, 0, 0, 0.85, 7.5, 0)},
        StyleCase{"shrinkAndFadeBeforeTheCentre", T::shrinkAndFade, D::horizontal, -0.1,
                  0.6 + (0.9 - 0.85) / 0.15 * 0.4, kUntouchedZ,
                  QTransform(0.9, 0, 0, 0.9, 300 * 0.1 / 2 - 2 * 200 * 0.1 / 2, 0)},
        StyleCase{"shrinkAndFadeVertical", T::shrinkAndFade, D::vertical, 0.5, 0.6, kUntouchedZ,
                  QTransform(0.85, 0, 0, 0.85, 0, 2 * 300 * 0.15 / 2 - 200 * 0.15 / 2)},
        StyleCase{"shrinkAndFadeOutside", T::shrinkAndFade, D::horizontal, 1.5, 0, kUntouchedZ, kIdentity},
        StyleCase{"stackBehindShrinksInPlace", T::stackBehind, D::horizontal, 0.5, 0.5, 0,
                  QTransform(0.75, 0, 0, 0.75, -150, 0)},
        StyleCase{"stackBehindNearSideSlides", T::stackBehind, D::horizontal, -0.5, 1, 1, kIdentity},
        StyleCase{"stackBehindFarBefore", T::stackBehind, D::horizontal, -1.5, 0, 0, kIdentity},
        StyleCase{"stackBehindNotANumber", T::stackBehind, D::horizontal, std::nan(""), 0, 0, kIdentity},
        StyleCase{"overlappingRowAtTheCentre", T::overlappingRow, D::horizontal, 0, 1, 10, kIdentity},
        StyleCase{"overlappingRowOnePitchAway", T::overlappingRow, D::horizontal, 1, 0.6, 0,
                  QTransform::fromScale(0.65, 0.65)},
        StyleCase{"overlappingRowAlphaNotClamped", T::overlappingRow, D::horizontal, -2, 0.2, -10,
                  QTransform::fromScale(0.65, 0.65)},
        StyleCase{"tightRowHalfway", T::tightRow, D::horizontal, 0.5, 0.8, 5, QTransform::fromScale(0.825, 0.825)},
        StyleCase{"tightRowIgnoresVertical", T::tightRow, D::vertical, 0.5, kUntouchedAlpha, kUntouchedZ, kIdentity},
        StyleCase{"angledCoverAtTheCentre", T::angledCover, D::horizontal, 0, kUntouchedAlpha, 100, std::nullopt},
        StyleCase{"angledCoverBeyondOnePitch", T::angledCover, D::horizontal, 1, kUntouchedAlpha, 99, std::nullopt},
        StyleCase{"angledCoverIgnoresVertical", T::angledCover, D::vertical, 1, kUntouchedAlpha, kUntouchedZ,
                  kIdentity},
        StyleCase{"arcDownAtTheCentre", T::arcDown, D::horizontal, 0, 1, 4, kIdentity},
        StyleCase{"arcDownOutOfReach", T::arcDown, D::horizontal, 6, 0.6, 0, kIdentity},
        StyleCase{"arcUpNeighbour", T::arcUp, D::horizontal, 1, 0.6, -6, std::nullopt},
        StyleCase{"cubeTurnHalfway", T::cubeTurn, D::horizontal, 0.5, 1, 5, std::nullopt},
        StyleCase{"cubeTurnGone", T::cubeTurn, D::horizontal, 1, 0, kUntouchedZ, std::nullopt},
        StyleCase{"cubeTurnInfinite", T::cubeTurn, D::horizontal, std::numeric_limits<double>::infinity(), 0, 0,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The arc styles put neighbours one pitch apart along a circle of fourteen.
TEST(CarouselTransformer, ArcNeighboursSitOnTheCircle)
{
    CarouselView pager;
    auto* transformer = new CarouselViewTransformer(CarouselViewTransformerType::arcDown);
    pager.setTransformer(transformer);
    CarouselViewLayoutAttributes attributes;
    attributes.frame = QRectF(0, 0, 300, 200);
    attributes.position = 1;

    transformer->transformAttributes(attributes);

    // The circle's circumference holds fourteen pitches: r = 4200 / 2π ≈ 668.5, and θ is one
    // fourteenth of a turn, about 25.7°.
    const double radius = 300 * 14 / (2 * M_PI);
    const double theta = 2 * M_PI / 14;
    // The item's centre, seen from its slot one pitch right of the middle.
    const QPointF centre = attributes.transform->map(QPointF(0, 0));
    // Worked: x ≈ 668.5 × 0.434 − 300 ≈ −10 and y ≈ 668.5 × (1 − 0.901) ≈ 66, so the neighbour
    // drops about 66 down the arc.
    EXPECT_NEAR(centre.x(), radius * std::sin(theta) - 300, 1e-6);
    EXPECT_NEAR(centre.y(), radius - radius * std::cos(theta), 1e-6);
    EXPECT_NEAR(QLineF(QPointF(-300, radius), centre).length(), radius, 1e-6)
        << "on the circle centred below the middle item";
}

// The cube's right face halfway in: its shared edge stays at the middle of
// the view, full height; its far edge recedes and shrinks.
TEST(CarouselTransformer, TheCubeFaceIsProjectedInPerspective)
{
    CarouselView pager;
    auto* transformer = new CarouselViewTransformer(CarouselViewTransformerType::cubeTurn);
    pager.setTransformer(transformer);
    CarouselViewLayoutAttributes attributes;
    // The cube style moves the centre from 450 to 300, half of the 300 width.
    attributes.frame = QRectF(300, 0, 300, 200); // centre 450: half a pitch right of a centre at 300
    attributes.position = 0.5;

    transformer->transformAttributes(attributes);

    EXPECT_EQ(attributes.center(), QPointF(300, 100)) << "moved half a width towards the middle";
    ASSERT_TRUE(attributes.transform3D);

    // Far edge: (300, ±100) after the shift, turned 45 degrees: x = z = 212.13
    // (z away from the viewer), w = 1 + 0.002 x 212.13.
    const double w = 1 + 0.002 * 300 * M_SQRT1_2;
    // Corners are relative to the item's centre. The left edge, x = −150, lands on 0, the middle
    // of the view, and keeps its full ±100 height.
    const struct {
        QPointF corner;
        QPointF projected;
    } corners[] = {
        {{-150, -100}, {0, -100}},
        {{-150, 100}, {0, 100}},
        {{150, -100}, {300 * M_SQRT1_2 / w, -100 / w}},
        {{150, 100}, {300 * M_SQRT1_2 / w, 100 / w}},
    };
    for (const auto& c : corners) {
        const QPointF projected = attributes.transform->map(c.corner);
        EXPECT_NEAR(projected.x(), c.projected.x(), 1e-3) << c.corner.x() << "," << c.corner.y();
        EXPECT_NEAR(projected.y(), c.projected.y(), 1e-3) << c.corner.x() << "," << c.corner.y();
    }
    // w ≈ 1.424, so the far edge's x is 212.13 / 1.424 ≈ 148.94 and its half height is about 70.2.
    EXPECT_NEAR(300 * M_SQRT1_2 / w, 148.94, 0.01);
}

// The angled cover one pitch right: pushed back half a pitch, then turned
// 67.5 degrees, so its inner edge goes far back and its outer edge comes near.
TEST(CarouselTransformer, TheAngledCoverTurnsAwayFromTheMiddle)
{
    CarouselView pager;
    auto* transformer = new CarouselViewTransformer(CarouselViewTransformerType::angledCover);
    pager.setTransformer(transformer);
    CarouselViewLayoutAttributes attributes;
    attributes.frame = QRectF(0, 0, 300, 200);
    attributes.position = 1;

    transformer->transformAttributes(attributes);

    const double angle = -3 * M_PI / 8;
    auto project = [&](double x, double y) {
        // Half a pitch back along z before the turn.
        const double z0 = -150;
        const double xr = x * std::cos(angle) + z0 * std::sin(angle);
        const double zr = -x * std::sin(angle) + z0 * std::cos(angle);
        // Outer corner (150, 100): xr ≈ 196, zr ≈ 81.2, w ≈ 0.838, so y ≈ 119.38. The inner corner
        // gets zr ≈ −196 and w ≈ 1.392, so y ≈ 71.84.
        const double w = 1 - 0.002 * zr; // nearer points (positive z) grow
        return QPointF(xr / w, y / w);
    };
    for (const QPointF corner : {QPointF(-150, -100), QPointF(150, -100), QPointF(150, 100), QPointF(-150, 100)}) {
        const QPointF expected = project(corner.x(), corner.y());
        const QPointF projected = attributes.transform->map(corner);
        EXPECT_NEAR(projected.x(), expected.x(), 1e-3);
        EXPECT_NEAR(projected.y(), expected.y(), 1e-3);
    }
    EXPECT_NEAR(attributes.transform->map(QPointF(150, 100)).y(), 119.38, 0.01) << "outer edge nearer, taller";
    EXPECT_NEAR(attributes.transform->map(QPointF(-150, 100)).y(), 71.84, 0.01) << "inner edge farther, shorter";
}

struct SpacingCase {
    const char* name;
    CarouselViewTransformerType type;
    CarouselView::ScrollDirection direction;
    QSizeF itemSize;
    double expected;
};

class SpacingTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(SpacingTest, PrefersItsStylesSpacing)
{
    const SpacingCase& c = GetParam();
    CarouselView pager;
    pager.setInteritemSpacing(12);
    pager.setItemSize(c.itemSize);
    pager.setScrollDirection(c.direction);
    auto* transformer = new CarouselViewTransformer(c.type);
    pager.setTransformer(transformer);
    // Checked right after setTransformer, with the pager's item size, direction and spacing
    // already in place.
    EXPECT_NEAR(transformer->preferredInteritemSpacing(), c.expected, 1e-9);
}

// overlappingRow wants −200 × 0.65 × 0.6 = −78, the same product that gives the 122 pitch in the
// layout tests. fadeInPlace takes the pager's 12. Vertical row styles, the automatic size and
// cubeTurn want 0.
INSTANTIATE_TEST_SUITE_P(
    Carousel, SpacingTest,
    ::testing::Values(SpacingCase{"fadeInPlaceUsesThePagers", T::fadeInPlace, D::vertical, {200, 100}, 12},
                      SpacingCase{"overlappingRow", T::overlappingRow, D::horizontal, {200, 100}, -78},
                      SpacingCase{"tightRow", T::tightRow, D::horizontal, {200, 100}, -26},
                      SpacingCase{"angledCover", T::angledCover, D::horizontal, {200, 100}, -111.11404660392044},
                      SpacingCase{"arcUp", T::arcUp, D::horizontal, {200, 100}, -30},
                      SpacingCase{"rowStylesVerticalHaveNone", T::overlappingRow, D::vertical, {200, 100}, 0},
                      SpacingCase{"automaticSizeGivesNone", T::arcDown, D::horizontal, {0, 0}, 0},
                      SpacingCase{"cubeTurnNone", T::cubeTurn, D::horizontal, {200, 100}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarouselTransformer, DefaultsAndRawValues)
{
    EXPECT_DOUBLE_EQ(CarouselViewTransformer(T::shrinkAndFade).minimumScale(), 0.85);
    EXPECT_DOUBLE_EQ(CarouselViewTransformer(T::stackBehind).minimumScale(), 0.5);
    EXPECT_DOUBLE_EQ(CarouselViewTransformer(T::cubeTurn).minimumScale(), 0.65);
    EXPECT_DOUBLE_EQ(CarouselViewTransformer(T::cubeTurn).minimumAlpha(), 0.6);
    // Raw 8 maps to cubeTurn. The checks refuse 9 and −1, and raw 2 for a scroll direction.
    EXPECT_EQ(carouselViewTransformerTypeFromRaw(8), T::cubeTurn);
    EXPECT_FALSE(carouselViewTransformerTypeFromRaw(9));
    EXPECT_FALSE(carouselViewTransformerTypeFromRaw(-1));
    EXPECT_FALSE(CarouselView::scrollDirectionFromRaw(2));

    // Without its pager a transformer changes nothing and wants no spacing.
    CarouselViewTransformer orphan(T::fadeInPlace);
    CarouselViewLayoutAttributes attributes;
    attributes.position = 0.5;
    orphan.transformAttributes(attributes);
    // Alpha keeps its default of 1 and no transform is set.
    EXPECT_EQ(attributes.alpha, 1.0);
    EXPECT_FALSE(attributes.transform);
    EXPECT_EQ(orphan.preferredInteritemSpacing(), 0);
}

} // namespace
