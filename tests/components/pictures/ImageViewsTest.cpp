/*
 * Checks two picture views. One derives its aspect ratio from its picture's width over height,
 * clamped between a minimum and a maximum; it sets its width from its height or reports a height
 * for a given width, and stops constraining once the picture is gone. The other masks itself to
 * the aspect-fit rectangle of its picture with corners of radius 15, keeps that mask when the
 * picture is removed and follows later resizes. Sizes are worked through in each test.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "components/pictures/CornerImageView.h"
#include "components/pictures/RatioBasedImageView.h"
#include "support/FormInput.h"

namespace {

// Only the size matters here; the fill just gives the picture content.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// ratio = width / height, clamped: 400 x 200 gives 2.0, held to 1.0 by a maximum of 1, and 100 x
// 400 gives 0.25, raised to 0.5. When the minimum exceeds the maximum the maximum wins whichever
// way the picture leans, and a zero height gives no ratio instead of a division by zero.
TEST(RatioBasedImageView, ClampedRatioTable)
{
    struct Row {
        const char* name;
        QSizeF image;
        double minRatio;
        double maxRatio;
        std::optional<double> ratio;
    };
    const std::vector<Row> rows = {
        {"wide image", {400, 200}, 0, 999, 2.0},
        {"tall image", {200, 400}, 0, 999, 0.5},
        {"held to a square", {400, 200}, 0, 1, 1.0},
        {"raised to the minimum", {100, 400}, 0.5, 999, 0.5},
        {"minimum above maximum gives the maximum", {400, 200}, 3, 1.5, 1.5},
        {"minimum above maximum, tall image", {100, 400}, 3, 1.5, 1.5},
        {"no height", {400, 0}, 0, 999, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RatioBasedImageView::clampedAspectRatio(row.image, row.minRatio, row.maxRatio), row.ratio)
            << row.name;
}

// With the 400 x 200 picture the ratio is 2, so a height of 100 sets the width to 200; once the
// maximum is 1 the width becomes 100.
TEST(RatioBasedImageView, ConstraintFollowsImageAndBounds)
{
    RatioBasedImageView view;
    view.show(); // a shown view gets its size changes at once
    EXPECT_EQ(view.aspectRatioConstraint(), std::nullopt);

    view.setImage(picture(400, 200));
    EXPECT_EQ(view.aspectRatioConstraint(), std::optional<double>(2.0));
    view.resize(50, 100);
    EXPECT_EQ(view.width(), 200) << "width = height x ratio";

    view.setMaxAspectRatio(1);
    EXPECT_EQ(view.aspectRatioConstraint(), std::optional<double>(1.0));
    EXPECT_EQ(view.width(), 100);

    // Removing the picture removes the constraint and the height-for-width behaviour with it.
    view.setImage(QImage());
    EXPECT_EQ(view.aspectRatioConstraint(), std::nullopt) << "no image, no constraint";
    EXPECT_FALSE(view.hasHeightForWidth());
}

// A 200 x 400 picture has ratio 0.5, so a given width of 150 yields a height of 150 / 0.5 = 300.
TEST(RatioBasedImageView, InALayoutTheHeightFollowsTheGivenWidth)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* view = new RatioBasedImageView(picture(200, 400));
    column->addWidget(view);
    EXPECT_TRUE(view->hasHeightForWidth());
    EXPECT_EQ(view->heightForWidth(150), 300);
}

// A 50 x 50 picture in 200 x 100 fits to the 100 x 100 square at x = 50, and the view shows its
// picture aspect-fit.
TEST(CornerImageView, MaskCoversThePicturesOwnRectangle)
{
    CornerImageView view;
    view.resize(200, 100);
    EXPECT_TRUE(view.maskPath().isEmpty()) << "no picture, no mask";

    view.setImage(picture(50, 50));
    EXPECT_EQ(view.maskPath().boundingRect(), QRectF(50, 0, 100, 100));
    EXPECT_EQ(view.contentMode(), ImageView::ContentMode::AspectFit);
}

TEST(CornerImageView, MaskFollowsALaterSizeAndSurvivesALostPicture)
{
    // A 400 x 200 picture in 300 x 300 scales by 0.75 to 300 x 150, top at (300 - 150) / 2 = 75.
    CornerImageView view(picture(400, 200));
    view.show(); // a shown view gets its size changes at once
    view.resize(300, 300);
    EXPECT_EQ(view.maskPath().boundingRect(), QRectF(0, 75, 300, 150));

    view.setImage(QImage());
    EXPECT_EQ(view.maskPath().boundingRect(), QRectF(0, 75, 300, 150)) << "keeps its previous mask";
}

// With the arc centred at (15, 15), (3, 3) lies about 16.97 from it, outside the radius, and (4.5,
// 4.5) about 14.85, inside; (15, 1) is already past the arc on the top edge.
TEST(CornerImageView, CornersAreRoundedWithRadiusFifteen)
{
    CornerImageView view;
    view.resize(100, 100);
    view.setImage(picture(100, 100));
    const QPainterPath mask = view.maskPath();
    EXPECT_FALSE(mask.contains(QPointF(1, 1))) << "the corner is cut";
    EXPECT_TRUE(mask.contains(QPointF(15, 1)));
    EXPECT_TRUE(mask.contains(QPointF(50, 50)));
    EXPECT_FALSE(mask.contains(QPointF(3, 3)));
    EXPECT_TRUE(mask.contains(QPointF(4.5, 4.5))) << "inside the radius-15 arc";
}

} // namespace
