// A catalogue cell holds its picture at the cell's size: the bundled
// pictures are about 1000 pixels a side and the first screen shows a dozen
// of them in cells a tenth of that.
#include "DrawingTabTestSupport.h"

#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "components/pictures/ImageLoader.h"

namespace {

const char* const kBundledPicture = ":/catalogue/animals/dog.png"; // 494 x 1024

class CatalogueThumbnailTest : public DrawingTabTest {
protected:
    void SetUp() override
    {
        DrawingTabTest::SetUp();
        ImageLoader::shared().clearMemoryCache();
    }

    QImage loadWhole()
    {
        QImage whole;
        bool done = false;
        ImageLoader::shared().loadImage(*ImageLoader::addressFromText(kBundledPicture), nullptr,
                                        [&](const QImage& image) {
                                            whole = image;
                                            done = true;
                                        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return whole;
    }
};

TEST_F(CatalogueThumbnailTest, CellHoldsItsPictureAtItsOwnSize)
{
    DrawingCategoryDetailCollectionViewCell cell;
    cell.resize(135, 135);
    cell.configureDrawing(std::make_shared<DrawingModel>(QString::fromLatin1(kBundledPicture), "1"));
    clock.runPending();
    ASSERT_TRUE(waitFor([&] { return !cell.activityIndicatorView()->isAnimating(); }));

    ImageView* view = cell.categoryImageView();
    const QImage shown = view->image();
    ASSERT_FALSE(shown.isNull());
    const qreal scale = view->devicePixelRatioF();
    EXPECT_LE(shown.height(), std::ceil(view->height() * scale));
    EXPECT_LE(shown.width(), std::ceil(view->width() * scale));
    // Fitted, not cropped or squeezed: the whole picture at its own shape.
    EXPECT_EQ(shown.height(), int(std::ceil(view->height() * scale)));
    EXPECT_NEAR(shown.width(), 494.0 * shown.height() / 1024.0, 1.0) << shown.width() << "x" << shown.height();

    // The same address asked for whole (the tracing screen) is not the cell's copy.
    const QImage whole = loadWhole();
    EXPECT_EQ(whole.size(), QSize(494, 1024));
}

} // namespace
