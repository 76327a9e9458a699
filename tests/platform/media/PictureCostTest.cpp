// What a picture's work costs: a thumbnail costs about the thumbnail and the
// decoded picture, whatever the picture's shape.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include "MediaTestSupport.h"
#include "platform/media/ImageDecoding.h"
#include "platform/media/PhotoLibrary.h"
#include "support/CaseName.h"
#include "support/MemoryCap.h"
#include "support/PeakMemory.h"
#include "support/PictureBytes.h"
#include "support/TempHome.h"

namespace {

[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

// A tablet's photo grid at 200 %.
constexpr int kCellSide = 270;

const QRgb kCentre = qRgb(20, 160, 60);
const QRgb kOutside = qRgb(220, 30, 30);

// A picture whose centre square is kCentre and whatever lies outside it
// kOutside: a thumbnail that shows anything but the centre gets red in it.
// Along a sliver's length the middle half is kCentre, so the centre stays
// kCentre once the sliver is decoded scaled.
QImage centredSquare(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kOutside);
    const int square = std::min(size.width(), size.height());
    const int across = std::max(square, std::max(size.width(), size.height()) / 2);
    const QSize centre = size.width() >= size.height() ? QSize(across, square) : QSize(square, across);
    for (int y = (size.height() - centre.height()) / 2; y < (size.height() + centre.height()) / 2; ++y)
        for (int x = (size.width() - centre.width()) / 2; x < (size.width() + centre.width()) / 2; ++x)
            image.setPixel(x, y, kCentre);
    return image;
}

struct ThumbnailCase {
    const char* name;
    QSize pictureSize;
};

void PrintTo(const ThumbnailCase& c, std::ostream* os)
{
    *os << c.name;
}

class SquareThumbnail : public ::testing::TestWithParam<ThumbnailCase> {
protected:
    TempHome home;
    QObject context;
};

// Through the photo library's own thumbnail path, from a PNG file of a few
// hundred bytes: the peak memory grows by the decoded picture (16 KB for a
// 4096 x 1 one) and the thumbnail (285 KB), not by a sliver scaled to fill
// the square (a gigabyte).
TEST_P(SquareThumbnail, CostsThePictureAndTheThumbnailOnly)
{
    const ThumbnailCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(centredSquare(c.pictureSize).save(path));
    // Qt's image plugins and the workers are up before the peak is taken.
    (void)ImageDecoding::decode(pngBytes(QSize(8, 8), Qt::white));
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    QImage thumbnail;
    QString error;
    PhotoLibrary::readThumbnail(path, kCellSide, &context, [&](const QImage& picture, const QString& why) {
        answered = true;
        thumbnail = picture;
        error = why;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 30000));
    const qint64 elapsedMs = clock.elapsed();
    const qint64 grownKilobytes = PeakMemory::kilobytes() - before;
    RecordProperty("peak_growth_kb", int(grownKilobytes));
    RecordProperty("elapsed_ms", int(elapsedMs));

    ASSERT_FALSE(thumbnail.isNull()) << error.toStdString();
    EXPECT_EQ(thumbnail.size(), QSize(kCellSide, kCellSide));
    int outsidePixels = 0;
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x)
            outsidePixels += qRed(thumbnail.pixel(x, y)) > 100;
    EXPECT_EQ(outsidePixels, 0) << "pixels from outside the centre square";
    EXPECT_LT(grownKilobytes, 32 * 1024) << "kB more at the peak";
    EXPECT_LT(elapsedMs, 2000);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SquareThumbnail,
                         ::testing::Values(ThumbnailCase{"Wide_4096x1", QSize(4096, 1)},
                                           ThumbnailCase{"Tall_1x4096", QSize(1, 4096)},
                                           ThumbnailCase{"DecodedScaled_60000x1", QSize(60000, 1)},
                                           ThumbnailCase{"Landscape_900x600", QSize(900, 600)},
                                           ThumbnailCase{"Portrait_600x900", QSize(600, 900)},
                                           ThumbnailCase{"SmallerThanTheCell_100x40", QSize(100, 40)}),
                         CaseName());

// A picture as large as the cell is cut, not scaled, and the thumbnail is a
// picture of its own: the decoded picture it was cut from may go.
TEST(SquareThumbnailOfItsOwnSize, OutlivesThePictureItWasCutFrom)
{
    QImage thumbnail;
    {
        const QImage picture = centredSquare(QSize(kCellSide + 10, kCellSide));
        thumbnail = ImageDecoding::squareThumbnail(picture, kCellSide);
    }
    ASSERT_EQ(thumbnail.size(), QSize(kCellSide, kCellSide));
    EXPECT_EQ(thumbnail.pixel(0, 0), kCentre);
    EXPECT_EQ(thumbnail.pixel(kCellSide - 1, kCellSide - 1), kCentre);
}

} // namespace
