// The catalogue cells: the chip's two looks, and the thumbnail's spinner,
// failures and reuse (a late picture of an earlier drawing never shows).
#include "DrawingTabTestSupport.h"

#include <QBuffer>

#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"
#include "components/pictures/ImageLoader.h"
#include "core/ArtGeneratorModel.h"
#include "platform/base/Assets.h"
#include "support/LocalHttpServer.h"
#include "support/PictureBytes.h"
#include "tracing/drawing_tab/DrawingCategoryCollectionViewCell.h"

namespace {

// Each test gets empty memory and disk caches in the shared image loader, so every picture comes
// from the local server. That server serves 8×8 red and green PNGs, and the cell is sized like a
// catalogue thumbnail (135×135).
class CatalogueCellsTest : public DrawingTabTest {
protected:
    void SetUp() override
    {
        DrawingTabTest::SetUp();
        ImageLoader::shared().clearMemoryCache();
        ImageLoader::shared().clearDiskCache();
        server.route("GET", "/red.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
        server.route("GET", "/green.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::green), "image/png"));
        cell.resize(135, 135);
    }
    QString address(const char* path) const { return server.url(QString::fromLatin1(path)).toString(); }
    // Gives 0 when there is no image, so a colour comparison fails instead of reading a pixel from
    // a null image.
    QRgb centrePixel() const
    {
        const QImage image = cell.categoryImageView()->image();
        return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    }

    LocalHttpServer server;
    DrawingCategoryDetailCollectionViewCell cell;
};

TEST_F(CatalogueCellsTest, AChipIsFilledOnlyWhileItsCategoryIsSelected)
{
    DrawingCategoryCollectionViewCell chip;
    CategoryModelPtr animals = category("Animals", 1);
    // Configured twice with the same model: unselected gives purple text on a transparent chip,
    // and selected gives white text on light purple.
    chip.configureCategory(animals);
    EXPECT_EQ(chip.categoryTitleLabel()->text(), "Animals");
    EXPECT_EQ(chip.titleColor(), Assets::color("DarkPurple"));
    EXPECT_EQ(chip.backgroundColor(), QColor(Qt::transparent));
    animals->isSelected = true;
    chip.configureCategory(animals);
    EXPECT_EQ(chip.titleColor(), QColor(Qt::white));
    EXPECT_EQ(chip.backgroundColor(), Assets::color("LightPurple"));
}

TEST_F(CatalogueCellsTest, TheSpinnerTurnsUntilThePictureArrives)
{
    // `configureDrawing` only queues the load. The spinner starts once `runPending` runs the
    // queued step, and it stops when the picture has been drawn.
    cell.configureDrawing(std::make_shared<DrawingModel>(address("/green.png"), "1"));
    EXPECT_FALSE(cell.activityIndicatorView()->isAnimating()) << "the work is queued";
    clock.runPending();
    EXPECT_TRUE(cell.activityIndicatorView()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return !cell.activityIndicatorView()->isAnimating(); }));
    EXPECT_EQ(centrePixel(), QColor(Qt::green).rgb());
    EXPECT_FALSE(cell.showsPlaceholder());
}

TEST_F(CatalogueCellsTest, AFailedOrImpossibleLoadStopsTheSpinnerAndShowsThePlaceholder)
{
    // Three ways to fail: the server answers 404, the text is not an address, and the address is
    // empty. Each case must stop the spinner and show the placeholder.
    for (const QString& url : {address("/missing.png"), QString("not an address"), QString()}) {
        // Each case starts from a reused cell, so what one case leaves behind cannot hide the next
        // case's result.
        cell.prepareForReuse();
        cell.configureDrawing(std::make_shared<DrawingModel>(url, "1"));
        clock.runPending();
        ASSERT_TRUE(waitFor([&] { return !cell.activityIndicatorView()->isAnimating(); })) << url.toStdString();
        EXPECT_TRUE(cell.showsPlaceholder()) << url.toStdString();
        // The placeholder is itself an image, so the view is never left empty after a failure.
        EXPECT_FALSE(cell.categoryImageView()->image().isNull());
    }
}

TEST_F(CatalogueCellsTest, AGeneratedImageWithoutAnAddressSpinsAndLoadsNothing)
{
    // A generated image whose JSON has no "url" keeps spinning, shows nothing and never contacts
    // the server, even after 0.5 s.
    cell.configureArtImage(std::make_shared<ArtGeneratorModel>(nlohmann::json::object()));
    clock.runPending();
    EXPECT_TRUE(cell.activityIndicatorView()->isAnimating());
    advance(0.5);
    EXPECT_TRUE(cell.activityIndicatorView()->isAnimating());
    EXPECT_TRUE(cell.categoryImageView()->image().isNull());
    EXPECT_EQ(server.requestCount(), 0);

    // The same cell configured again with an address does load, so the earlier empty model left no
    // lasting state behind.
    cell.configureArtImage(
        std::make_shared<ArtGeneratorModel>(nlohmann::json{{"url", address("/red.png").toStdString()}}));
    clock.runPending();
    ASSERT_TRUE(waitFor([&] { return !cell.activityIndicatorView()->isAnimating(); }));
    EXPECT_EQ(centrePixel(), QColor(Qt::red).rgb());
}

TEST_F(CatalogueCellsTest, AReusedCellIgnoresItsPreviousDrawingsLatePicture)
{
    // The second drawing's picture is already in memory; the first one's
    // still has to come over the network.
    bool primed = false;
    // Primes the memory cache with the green picture, so the second drawing can show it without
    // the network.
    ImageLoader::shared().loadImage(QUrl(address("/green.png")), &cell, [&](const QImage&) { primed = true; });
    ASSERT_TRUE(waitFor([&] { return primed; }));
    bool redFinished = false;
    // Connected with the cell as context, so the connection ends with the cell. It only notes when
    // the red load has finished.
    QObject::connect(&ImageLoader::shared(), &ImageLoader::loadFinished, &cell, [&](const QUrl& url, bool) {
        if (url.path() == "/red.png")
            redFinished = true;
    });

    cell.configureDrawing(std::make_shared<DrawingModel>(address("/red.png"), "1"));
    clock.runPending(); // the red load is under way; its answer needs the event loop
    // Reused while the red load is still in flight; the old picture must be gone at once.
    cell.prepareForReuse();
    EXPECT_TRUE(cell.categoryImageView()->image().isNull()) << "nothing of the old drawing stays";
    cell.configureDrawing(std::make_shared<DrawingModel>(address("/green.png"), "2"));
    clock.runPending();
    EXPECT_EQ(centrePixel(), QColor(Qt::green).rgb());

    // Once red has finished, 0.1 s more lets any late delivery run. The cell must still show green
    // with the green address and no spinner.
    ASSERT_TRUE(waitFor([&] { return redFinished; }));
    advance(0.1);
    EXPECT_EQ(centrePixel(), QColor(Qt::green).rgb());
    EXPECT_EQ(cell.imageAddress(), address("/green.png"));
    EXPECT_FALSE(cell.activityIndicatorView()->isAnimating());

    // Configured again before the queued step ran: only the last one loads.
    cell.configureDrawing(std::make_shared<DrawingModel>(address("/red.png"), "3"));
    cell.configureDrawing(std::make_shared<DrawingModel>(address("/green.png"), "4"));
    clock.runPending();
    ASSERT_TRUE(waitFor([&] { return !cell.activityIndicatorView()->isAnimating(); }));
    EXPECT_EQ(centrePixel(), QColor(Qt::green).rgb());
}

} // namespace
