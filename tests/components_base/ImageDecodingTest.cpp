// Pictures from outside: large legitimate ones load scaled down, pictures
// that claim more pixels than the bound are refused before any decoding.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <QImageWriter>
#include <cmath>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/ImageDecoding.h"

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 220));
    return image;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header then claims another size (checksum mended), so
// its few bytes stand for as many pixels as a decompression bomb.
QByteArray pngClaiming(int width, int height)
{
    QByteArray png = encoded(solid(4, 4), "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    qToBigEndian<quint32>(quint32(width), png.data() + 16);
    qToBigEndian<quint32>(quint32(height), png.data() + 20);
    qToBigEndian<quint32>(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// The same for a JPEG: the baseline frame header's height and width.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = encoded(solid(16, 16), "JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    EXPECT_GT(frame, 0);
    qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    return jpeg;
}

// A GIF of one 1 x 1 frame on a screen of the given size: Qt's GIF reader
// fills the whole screen before the frame is drawn.
QByteArray gifClaiming(int width, int height)
{
    QByteArray gif("GIF89a");
    const auto le16 = [&gif](int value) {
        gif.append(char(value & 0xff));
        gif.append(char((value >> 8) & 0xff));
    };
    le16(width);
    le16(height);
    gif.append(QByteArray::fromHex("800000000000ff0000"));
    gif.append(char(0x2c));
    le16(0);
    le16(0);
    le16(1);
    le16(1);
    gif.append(QByteArray::fromHex("0002024401003b"));
    return gif;
}

struct LargePictureCase {
    const char* name;
    const char* format;
    QSize size;
    QSize expected;
};

void PrintTo(const LargePictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class LargePictures : public ::testing::TestWithParam<LargePictureCase> {};

TEST_P(LargePictures, LoadScaledToTheLongestSideAllowed)
{
    const LargePictureCase& c = GetParam();
    if (!QImageWriter::supportedImageFormats().contains(QByteArray(c.format).toLower()))
        GTEST_SKIP() << c.format << " cannot be written here";
    const QByteArray bytes = encoded(solid(c.size.width(), c.size.height()), c.format);
    QString error;
    const QImage image = ImageDecoding::decode(bytes, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), c.expected);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor painted(20, 120, 220);
    EXPECT_LE(std::abs(centre.red() - painted.red()) + std::abs(centre.green() - painted.green())
                  + std::abs(centre.blue() - painted.blue()),
              8)
        << "JPEG may shift the colour a little, not more";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LargePictures,
    ::testing::Values(
        LargePictureCase{"jpeg_48_megapixel_photo", "JPEG", {8000, 6000}, {4096, 3072}},
        LargePictureCase{"png_5800_square", "PNG", {5800, 5800}, {4096, 4096}},
        // Decoded at full size before scaling, within Qt's allocation limit.
        LargePictureCase{"webp_4800_wide", "WEBP", {4800, 3000}, {4096, 2560}},
        LargePictureCase{"sliver_keeps_one_pixel_row", "PNG", {60000, 1}, {4096, 1}},
        LargePictureCase{"small_picture_is_untouched", "PNG", {300, 200}, {300, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClaimCase {
    const char* name;
    QByteArray (*bytes)(); // made once the application (and its image plugins) exists
    const char* refusal;   // what the error says; null: an ordinary read failure
};

void PrintTo(const ClaimCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaimedSizes : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedSizes, MoreThanTheBoundIsRefusedUnread)
{
    const ClaimCase& c = GetParam();
    QString error;
    const QImage image = ImageDecoding::decode(c.bytes(), &error);
    EXPECT_TRUE(image.isNull()) << "a header without its pixels never makes a picture";
    if (c.refusal)
        EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
    else
        EXPECT_FALSE(error.contains(QLatin1String("pixels"))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ClaimedSizes,
    ::testing::Values(
        ClaimCase{"png_60000_square", [] { return pngClaiming(60000, 60000); }, "pixels allowed"},
        ClaimCase{"jpeg_60000_square", [] { return jpegClaiming(60000, 60000); }, "pixels allowed"},
        ClaimCase{"png_one_row_past_the_bound", [] { return pngClaiming(8192, 8193); }, "pixels allowed"},
        // At the bound the claim is believed; the missing pixels then fail
        // the read like any damaged file.
        ClaimCase{"png_at_the_bound", [] { return pngClaiming(8192, 8192); }, nullptr},
        // GIF decodes at full size: 47 bytes would cost 100 MB.
        ClaimCase{"gif_5000_square_in_a_few_bytes", [] { return gifClaiming(5000, 5000); }, "out of proportion"},
        ClaimCase{"not_a_picture", [] { return QByteArray("plain text, not a picture"); }, nullptr},
        ClaimCase{"nothing", [] { return QByteArray(); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFiles, AFileClaimingTooManyPixelsIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bomb.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngClaiming(60000, 60000));
    file.close();
    QString error;
    EXPECT_TRUE(ImageDecoding::decodeFile(path, &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("pixels allowed"))) << error.toStdString();
}

} // namespace
