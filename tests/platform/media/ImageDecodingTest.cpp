// Pictures from outside: large legitimate ones load scaled down, pictures
// that claim more pixels than the bound are refused before any decoding.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/media/ImageDecoding.h"
#include "support/MemoryCap.h"
#include "support/PeakMemory.h"

namespace {

// Every test here decodes hostile bytes: a regression that lets one balloon
// fails its test on an allocation instead of taking the machine.
[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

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

// A BMP as Qt writes it (rows bottom up) made into the same picture stored
// top down, as many programs write them: rows in reverse order, the height
// negative.
QByteArray topDown(const QByteArray& bmp)
{
    const qint32 offset = qFromLittleEndian<qint32>(bmp.constData() + 10);
    const qint32 width = qFromLittleEndian<qint32>(bmp.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(bmp.constData() + 22);
    const int bits = qFromLittleEndian<quint16>(bmp.constData() + 28);
    const qsizetype stride = (qsizetype(width) * bits + 31) / 32 * 4;
    EXPECT_GT(height, 0);
    EXPECT_EQ(bmp.size(), offset + stride * height) << "uncompressed rows only";
    QByteArray out = bmp.left(offset);
    qToLittleEndian<qint32>(-height, out.data() + 22);
    for (qint32 row = height - 1; row >= 0; --row)
        out += bmp.mid(offset + row * stride, stride);
    return out;
}

// A top-down BMP whose header then claims another size.
QByteArray topDownBmpClaiming(int width, int height)
{
    QByteArray bmp = topDown(encoded(solid(4, 4), "BMP"));
    qToLittleEndian<qint32>(width, bmp.data() + 18);
    qToLittleEndian<qint32>(-height, bmp.data() + 22);
    return bmp;
}

// A PNG of one colour (`pixel`: the bytes of one pixel in the PNG's own
// layout) written a row at a time with libpng, so neither the test nor the
// writer ever holds the full-size picture.
struct PngKind {
    int colourType;
    int bitDepth;
    QByteArray pixel;
    bool interlaced = false;
};

void appendToBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

QByteArray pngOf(int width, int height, const PngKind& kind, const QByteArray& row = {})
{
    // Everything with a destructor exists before libpng may jump back.
    QByteArray bytes;
    const QByteArray line = row.isEmpty() ? kind.pixel.repeated(width) : row;
    png_color palette[] = {{20, 120, 220}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test picture";
        return {};
    }
    png_set_write_fn(png, &bytes, appendToBytes, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.bitDepth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 1);
    png_write_info(png, info);
    const int passes = kind.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(line.constData()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

const PngKind rgb8{PNG_COLOR_TYPE_RGB, 8, QByteArray::fromHex("1478dc")};
const PngKind rgba16{PNG_COLOR_TYPE_RGBA, 16, QByteArray::fromHex("14147878dcdcffff")};
const PngKind grey8{PNG_COLOR_TYPE_GRAY, 8, QByteArray::fromHex("78")};
const PngKind palette8{PNG_COLOR_TYPE_PALETTE, 8, QByteArray::fromHex("00")};
const PngKind greyInterlaced{PNG_COLOR_TYPE_GRAY, 8, QByteArray::fromHex("78"), true};

struct LargePngCase {
    const char* name;
    PngKind kind;
    QSize size;
    QSize expected;
    QRgb colour;
};

void PrintTo(const LargePngCase& c, std::ostream* os)
{
    *os << c.name;
}

class LargePngs : public ::testing::TestWithParam<LargePngCase> {};

// PNGs of every kind past the longest side load scaled, whatever Qt's reader
// would need for them at full size.
TEST_P(LargePngs, LoadScaledToTheLongestSideAllowed)
{
    const LargePngCase& c = GetParam();
    QString error;
    const QImage image = ImageDecoding::decode(pngOf(c.size.width(), c.size.height(), c.kind), &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), c.expected);
    for (const QPoint at :
         {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2), QPoint(image.width() - 1, image.height() - 1)})
        EXPECT_EQ(image.pixel(at), c.colour) << "at " << at.x() << "," << at.y();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LargePngs,
    ::testing::Values(LargePngCase{"rgb_6000x4000_photo", rgb8, {6000, 4000}, {4096, 2730}, qRgb(20, 120, 220)},
                      LargePngCase{"rgba_16_bit_6000x4000", rgba16, {6000, 4000}, {4096, 2730}, qRgb(20, 120, 220)},
                      LargePngCase{"grey_16000x4000", grey8, {16000, 4000}, {4096, 1024}, qRgb(120, 120, 120)},
                      LargePngCase{"palette_8000x8000", palette8, {8000, 8000}, {4096, 4096}, qRgb(20, 120, 220)},
                      // Decoded at full size (12 MB) first: its rows come in seven passes.
                      LargePngCase{
                          "interlaced_5000x600", greyInterlaced, {5000, 600}, {4096, 491}, qRgb(120, 120, 120)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LargePngAveraging, EachPixelIsTheAverageOfTheOnesItCoversWeightedByOpacity)
{
    // Columns of opaque red and fully transparent green, two rows: every
    // picture pixel covers one of each, so it is red at half opacity (the
    // invisible green does not tint it).
    const QByteArray pair = QByteArray::fromHex("ff0000ff"
                                                "00ff0000");
    const PngKind rgba8{PNG_COLOR_TYPE_RGBA, 8, {}};
    QString error;
    const QImage image = ImageDecoding::decode(pngOf(8192, 2, rgba8, pair.repeated(4096)), &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    ASSERT_EQ(image.size(), QSize(4096, 1));
    EXPECT_TRUE(image.hasAlphaChannel());
    for (const int x : {0, 2048, 4095})
        EXPECT_EQ(image.pixel(x, 0), qRgba(255, 0, 0, 128)) << x;
}

struct BrokenPngCase {
    const char* name;
    QByteArray (*bytes)();
    const char* refusal;
};

void PrintTo(const BrokenPngCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenLargePngs : public ::testing::TestWithParam<BrokenPngCase> {};

TEST_P(BrokenLargePngs, FailWithAClearReason)
{
    QString error;
    EXPECT_TRUE(ImageDecoding::decode(GetParam().bytes(), &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().refusal))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pngs, BrokenLargePngs,
                         ::testing::Values(BrokenPngCase{"cut_off_halfway",
                                                         [] {
                                                             const QByteArray whole = pngOf(6000, 4000, rgb8);
                                                             return whole.left(whole.size() / 2);
                                                         },
                                                         "damaged PNG"},
                                           // 240 MB at full size, past the allocation limit; an interlaced PNG
                                           // cannot be read a row at a time.
                                           BrokenPngCase{"interlaced_12000x5000",
                                                         [] { return pngOf(12000, 5000, greyInterlaced); },
                                                         "interlaced PNG of 12000 x 5000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An MNG that is nothing but a header: the signature and a chunk claiming
// 60000 x 544 pixels. Qt's reader cannot tell its size before decoding.
QByteArray mngHeaderOnly()
{
    QByteArray chunk("IHDR");
    chunk.append(QByteArray::fromHex("0000ea60"
                                     "00000220"
                                     "0802000000"));
    QByteArray mng = QByteArray::fromHex("8a4d4e470d0a1a0a"
                                         "0000000d")
        + chunk;
    const quint32 crc = crc32(chunk);
    mng.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return mng;
}

// Crafted chunks: what a PNG may carry besides its pixels. Each is a real
// chunk with a good checksum, so every decoder takes it at its word.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type, 4) + data;
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    chunk.append(typed);
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return chunk;
}

QByteArray deflated(const QByteArray& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
                        uLong(bytes.size()), 9),
              Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

// Just under libpng's own limit for one inflated chunk (8,000,000 bytes), so
// every chunk is inflated whole by a reader that reads it: about 7.7 KB each.
const QByteArray& inflatingSpaces()
{
    static const QByteArray bytes = deflated(QByteArray(7'900'000, ' '));
    return bytes;
}

QByteArray ztxt()
{
    return pngChunk("zTXt", QByteArray("Comment", 8) + '\0' + inflatingSpaces());
}

// Keyword, compressed (flag 1, method 0), no language, no translated keyword.
QByteArray compressedItxt()
{
    return pngChunk(
        "iTXt", QByteArray("Description", 12) + QByteArray::fromHex("0100") + QByteArray(2, '\0') + inflatingSpaces());
}

// A colour profile whose header holds up (length, signature, colour spaces,
// no tags), so a reader inflates all of it before it finds nothing inside.
QByteArray bigIccp()
{
    QByteArray profile(7'900'000, ' ');
    std::fill(profile.begin(), profile.begin() + 132, '\0');
    qToBigEndian<quint32>(quint32(profile.size()), profile.data());
    qToBigEndian<quint32>(0x02100000u, profile.data() + 8);
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // The D50 illuminant, in s15.16.
    qToBigEndian<quint32>(0x0000f6d6u, profile.data() + 68);
    qToBigEndian<quint32>(0x00010000u, profile.data() + 72);
    qToBigEndian<quint32>(0x0000d32du, profile.data() + 76);
    return pngChunk("iCCP", QByteArray("profile", 8) + '\0' + deflated(profile));
}

// Chunks after IHDR (before any image data), or before IEND (after it).
QByteArray withChunks(const QByteArray& png, const QByteArray& chunks, bool afterThePixels = false)
{
    QByteArray out = png;
    return out.insert(afterThePixels ? png.size() - 12 : 33, chunks);
}

struct ChunkCase {
    const char* name;
    QByteArray (*chunks)(); // made once the application (and its image plugins) exists
    bool afterThePixels = false;
    const char* refusal = nullptr; // null: the picture decodes as it looks
};

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

const ChunkCase kChunkCases[] = {
    {"ztxt_50", [] { return ztxt().repeated(50); }},
    {"itxt_compressed_50", [] { return compressedItxt().repeated(50); }},
    {"iccp_8_mb", bigIccp},
    {"idat_300000_empty", [] { return pngChunk("IDAT", {}).repeated(300'000); }},
    {"ztxt_50_after_the_pixels", [] { return ztxt().repeated(50); }, true},
    {"chunks_past_the_bound", [] { return pngChunk("zzZz", {}).repeated(ImageDecoding::kMaxPngChunks + 1); }, false,
     "more than 1000000 chunks"},
    // libpng warns about every duplicate, a console line each; the colour
    // key is no pixel's, so the picture stays as it looks.
    {"trns_999990_duplicates", [] { return pngChunk("tRNS", QByteArray(6, '\0')).repeated(999'990); }},
    {"trns_after_the_pixels", [] { return pngChunk("tRNS", QByteArray(6, '\0')).repeated(1000); }, true},
};

enum class Reader { Qt, Rows };
enum class Source { Bytes, File };

using ChunkParam = std::tuple<ChunkCase, Reader, Source>;

class PngChunks : public ::testing::TestWithParam<ChunkParam> {};

// Counts what the decoders say on the console (Qt's messages) while it lives.
class CountedMessages {
public:
    CountedMessages()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++s_count; });
    }
    ~CountedMessages() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static inline std::atomic<int> s_count = 0;
    QtMessageHandler m_previous;
};

// Whatever a PNG carries, it costs what its pixels allow: a 64 x 64 one
// through Qt's reader, a 5000 x 64 one through the row reader, from bytes (a
// download, the disk cache) or from a file (the photo library).
TEST_P(PngChunks, CostNoMoreThanThePixels)
{
    const auto& [c, reader, source] = GetParam();
    const QSize size = reader == Reader::Qt ? QSize(64, 64) : QSize(5000, 64);
    const QByteArray png = withChunks(pngOf(size.width(), size.height(), rgb8), c.chunks(), c.afterThePixels);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crafted.png"));
    if (source == Source::File) {
        ASSERT_NO_FATAL_FAILURE(writeBytes(path, png));
    }
    // Qt's image plugins are loaded before the peak is taken.
    (void)ImageDecoding::decode(pngOf(8, 8, rgb8));
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    QString error;
    QImage image;
    {
        const CountedMessages messages;
        image = source == Source::File ? ImageDecoding::decodeFile(path, &error) : ImageDecoding::decode(png, &error);
        EXPECT_EQ(messages.count(), 0) << "console lines while decoding";
    }
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = PeakMemory::kilobytes();
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 64 * 1024) << "kB more at the peak, for " << png.size() << " bytes";
    EXPECT_LT(elapsedMs, 2000);
    if (c.refusal) {
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
        return;
    }
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(std::max(image.width(), image.height()), std::min(ImageDecoding::kMaxDimension, size.width()));
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(20, 120, 220));
    EXPECT_TRUE(image.textKeys().isEmpty()) << "the text never reached the decoder";
}

INSTANTIATE_TEST_SUITE_P(Crafted, PngChunks,
                         ::testing::Combine(::testing::ValuesIn(kChunkCases),
                                            ::testing::Values(Reader::Qt, Reader::Rows),
                                            ::testing::Values(Source::Bytes, Source::File)),
                         [](const auto& info) {
                             return std::string(std::get<ChunkCase>(info.param).name)
                                 + (std::get<Reader>(info.param) == Reader::Qt ? "_64_square" : "_5000_wide")
                                 + (std::get<Source>(info.param) == Source::Bytes ? "_bytes" : "_file");
                         });

// A palette picture whose first colour is transparent, as the tRNS chunk
// says: its text is left out, its transparency is not.
TEST(PngChunkWalk, KeepsTheTransparencyAndThePalette)
{
    const PngKind palette{PNG_COLOR_TYPE_PALETTE, 8, QByteArray::fromHex("00")};
    const QByteArray plain = pngOf(16, 16, palette);
    const qsizetype idat = plain.indexOf("IDAT") - 4;
    ASSERT_GT(idat, 33);
    QByteArray png = plain;
    png.insert(idat, pngChunk("tRNS", QByteArray(1, '\x80')) + pngChunk("tEXt", QByteArray("Title\0a", 7)));
    QString error;
    const QImage image = ImageDecoding::decode(png, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.pixelColor(8, 8), QColor(20, 120, 220, 0x80));
    EXPECT_TRUE(image.textKeys().isEmpty());
}

// Chunks whose length or type cannot be a PNG's are refused by the walk,
// before any decoder.
TEST(PngChunkWalk, RefusesChunksNoPngHas)
{
    const QByteArray png = pngOf(16, 16, rgb8);
    QByteArray hugeLength = withChunks(png, pngChunk("tEXt", "x"));
    qToBigEndian<quint32>(0x80000000u, hugeLength.data() + 33);
    QByteArray badType = withChunks(png, pngChunk("tEXt", "x"));
    badType[33 + 4] = '1';
    for (const auto& [bytes, refusal] :
         {std::pair{hugeLength, "claims 2147483648 bytes"}, std::pair{badType, "no valid type"}}) {
        QString error;
        EXPECT_TRUE(ImageDecoding::decode(bytes, &error).isNull());
        EXPECT_TRUE(error.contains(QLatin1String(refusal))) << error.toStdString();
    }
}

// A caller that reads frames with its own reader (animated pictures) gets
// the kept chunks as well.
TEST(PngChunkWalk, AReaderPreparedByItsCallerReadsOnlyTheKeptChunks)
{
    QBuffer buffer;
    buffer.setData(withChunks(pngOf(64, 64, rgb8), ztxt().repeated(50)));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    QString error;
    ASSERT_TRUE(ImageDecoding::prepareReader(reader, &error)) << error.toStdString();
    EXPECT_TRUE(reader.textKeys().isEmpty());
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.pixel(32, 32), qRgb(20, 120, 220));
}

TEST(ImageMemory, AHeaderOfUnknownSizeCostsNoPictureMemory)
{
    const QByteArray mng = mngHeaderOnly();
    ASSERT_EQ(mng.size(), 33);
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QString error;
    const QImage image = ImageDecoding::decode(mng, &error);
    const qint64 peak = PeakMemory::kilobytes();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(error.contains(QLatin1String("not a picture the app reads"))) << error.toStdString();
    EXPECT_LT(peak - before, 16 * 1024) << "kB more at the peak, for 33 bytes";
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
    ::testing::Values(LargePictureCase{"jpeg_48_megapixel_photo", "JPEG", {8000, 6000}, {4096, 3072}},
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
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QLatin1String("Unknown error"))) << "the reason is the app's";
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
        // Stored top down: the bound holds for the height it means.
        ClaimCase{"bmp_top_down_5000_square_in_a_few_bytes", [] { return topDownBmpClaiming(5000, 5000); },
                  "out of proportion"},
        ClaimCase{"mng_header_of_unknown_size", mngHeaderOnly, "not a picture the app reads"},
        // Past libpng's side limit, with fewer pixels than the bound.
        ClaimCase{"png_1000001_wide", [] { return pngClaiming(1'000'001, 1); }, "side longer than the 1000000 pixels"},
        ClaimCase{"gif_header_only", [] { return gifClaiming(16, 16).left(13); }, "damaged GIF"},
        ClaimCase{"jpeg_cut_after_its_start", [] { return jpegClaiming(16, 16).left(20); }, "damaged JPEG"},
        ClaimCase{"not_a_picture", [] { return QByteArray("plain text, not a picture"); },
                  "not a picture the app reads"},
        ClaimCase{"nothing", [] { return QByteArray(); }, "no picture data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFiles, AFileClaimingTooManyPixelsIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bomb.png"));
    ASSERT_NO_FATAL_FAILURE(writeBytes(path, pngClaiming(60000, 60000)));
    QString error;
    EXPECT_TRUE(ImageDecoding::decodeFile(path, &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("pixels allowed"))) << error.toStdString();
}

// Formats the app does not read, each under a name that says PNG: an ICO or
// CUR holding a PNG of 50 text chunks (Qt's ICO reader would hand it to
// Qt's PNG reader, past the chunk walk: 1.1 GB), an SVGZ of 1 GB of spaces
// (3.1 GB once inflated), and SVG, TGA, WBMP and TIFF.
QByteArray iconAround(const QByteArray& png, quint16 type)
{
    QByteArray icon(6 + 16, '\0');
    qToLittleEndian<quint16>(type, icon.data() + 2);
    qToLittleEndian<quint16>(1, icon.data() + 4);
    icon[6] = char(64);
    icon[7] = char(64);
    qToLittleEndian<quint16>(1, icon.data() + 10);
    qToLittleEndian<quint16>(32, icon.data() + 12);
    qToLittleEndian<quint32>(quint32(png.size()), icon.data() + 14);
    qToLittleEndian<quint32>(22, icon.data() + 18);
    return icon + png;
}

const char kSvgStart[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">";

// Compressed as it is made, a megabyte of spaces at a time: the test never
// holds the gigabyte.
QByteArray svgzOfSpaces(int megabytes)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_RLE), Z_OK);
    QByteArray out;
    QByteArray block(64 * 1024, '\0');
    const auto feed = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(block.data());
            stream.avail_out = uInt(block.size());
            deflate(&stream, flush);
            out.append(block.constData(), block.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(QByteArray(kSvgStart) + "<desc>", Z_NO_FLUSH);
    const QByteArray spaces(1024 * 1024, ' ');
    for (int i = 0; i < megabytes; ++i)
        feed(spaces, Z_NO_FLUSH);
    feed("</desc><rect width=\"64\" height=\"64\" fill=\"#1478dc\"/></svg>", Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Uncompressed true colour, 2 x 2, top to bottom.
QByteArray tga()
{
    QByteArray header(18, '\0');
    header[2] = 2;
    header[12] = 2;
    header[14] = 2;
    header[16] = 24;
    header[17] = 0x20;
    return header + QByteArray::fromHex("dc7814").repeated(4);
}

// Type 0, 8 x 8, all white.
QByteArray wbmp()
{
    return QByteArray::fromHex("00000808") + QByteArray(8, '\xff');
}

QByteArray tiff()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "tiff").write(solid(8, 8)))
        return {};
    return bytes;
}

struct FormatCase {
    const char* name;
    QByteArray (*bytes)(); // empty: cannot be made here
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

const FormatCase kUnreadFormats[] = {
    {"ico_around_a_png_of_50_ztxt", [] { return iconAround(withChunks(pngOf(64, 64, rgb8), ztxt().repeated(50)), 1); }},
    {"cur_around_a_png_of_50_ztxt", [] { return iconAround(withChunks(pngOf(64, 64, rgb8), ztxt().repeated(50)), 2); }},
    {"svgz_of_1_gb_of_spaces",
     [] {
         static const QByteArray bytes = svgzOfSpaces(1024);
         return bytes;
     }},
    {"svg", [] { return QByteArray(kSvgStart) + "<rect width=\"64\" height=\"64\" fill=\"#1478dc\"/></svg>"; }},
    {"tga", tga},
    {"wbmp", wbmp},
    {"tiff", tiff},
    {"mng", mngHeaderOnly},
};

enum class Path { Bytes, File, PreparedReader };

using FormatParam = std::tuple<FormatCase, Path>;

class UnreadFormats : public ::testing::TestWithParam<FormatParam> {};

// Refused before any decoder sees a byte, whichever way the picture comes:
// no time, no memory, and a reason in the app's words.
TEST_P(UnreadFormats, AreRefusedAtOnce)
{
    const auto& [c, path] = GetParam();
    const QByteArray bytes = c.bytes();
    if (bytes.isEmpty())
        GTEST_SKIP() << c.name << " cannot be made here";
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("picture.png"));
    if (path == Path::File) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // Qt's image plugins are loaded before the peak is taken.
    (void)ImageDecoding::decode(pngOf(8, 8, rgb8));
    const bool measured = PeakMemory::reset();
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    QString error;
    bool decoded = false;
    switch (path) {
    case Path::Bytes:
        decoded = !ImageDecoding::decode(bytes, &error).isNull();
        break;
    case Path::File:
        decoded = !ImageDecoding::decodeFile(file, &error).isNull();
        break;
    case Path::PreparedReader: {
        // As the animated pictures do: Qt's reader asked first whether it
        // can read the bytes at all.
        QBuffer buffer;
        buffer.setData(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        (void)reader.canRead();
        decoded = ImageDecoding::prepareReader(reader, &error) && !reader.read().isNull();
        break;
    }
    }
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = PeakMemory::kilobytes();
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(error.contains(QLatin1String("not a picture the app reads"))) << error.toStdString();
    EXPECT_LT(elapsedMs, 1000);
    if (measured)
        EXPECT_LT(peak - before, 16 * 1024) << "kB more at the peak, for " << bytes.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(UnderAPngName, UnreadFormats,
                         ::testing::Combine(::testing::ValuesIn(kUnreadFormats),
                                            ::testing::Values(Path::Bytes, Path::File, Path::PreparedReader)),
                         [](const auto& info) {
                             const Path path = std::get<Path>(info.param);
                             return std::string(std::get<FormatCase>(info.param).name)
                                 + (path == Path::Bytes      ? "_bytes"
                                        : path == Path::File ? "_file"
                                                             : "_prepared_reader");
                         });

// A JPEG's segments, as cameras and editors write them.
QByteArray jpegSegment(quint8 marker, const QByteArray& payload)
{
    QByteArray segment(4, '\0');
    segment[0] = char(0xff);
    segment[1] = char(marker);
    qToBigEndian<quint16>(quint16(payload.size() + 2), segment.data() + 2);
    return segment + payload;
}

// Exif holding one tag: the orientation.
QByteArray exifOrientation(quint16 orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                          "0001"
                                          "0112"
                                          "0003"
                                          "00000001"
                                          "00000000"
                                          "00000000");
    qToBigEndian<quint16>(orientation, tiff.data() + 18);
    return jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + tiff);
}

// Comments, Exif, XMP, colour profile and Photoshop segments, each as full
// as a segment gets, to at least `bytes` in all.
QByteArray bulkyJpegMetadata(qint64 bytes)
{
    const QByteArray heads[][2] = {
        {QByteArray(1, char(0xfe)), {}},
        {QByteArray(1, char(0xe1)), QByteArray("Exif\0\0", 6)},
        {QByteArray(1, char(0xe1)), QByteArray("http://ns.adobe.com/xap/1.0/", 29)},
        {QByteArray(1, char(0xe2)), QByteArray("ICC_PROFILE", 12) + QByteArray::fromHex("01ff")},
        {QByteArray(1, char(0xed)), QByteArray("Photoshop 3.0", 14)},
    };
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i) {
        const auto& [marker, head] = heads[i % std::size(heads)];
        out += jpegSegment(quint8(marker[0]), head + QByteArray(65533 - head.size(), 'm'));
    }
    return out;
}

QImage redLeftBlueRight()
{
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    return picture;
}

bool near(QColor colour, QColor expected)
{
    return std::abs(colour.red() - expected.red()) + std::abs(colour.green() - expected.green())
        + std::abs(colour.blue() - expected.blue())
        < 40;
}

class JpegMetadata : public ::testing::TestWithParam<Source> {};

// 60 MB of metadata segments (Qt's reader keeps them: 150 to 384 MB) cost no
// more than the pixels, and the picture still turns as its Exif says: 6 is a
// quarter turn clockwise, so the red left half comes out on top.
TEST_P(JpegMetadata, CostsNoMoreThanThePixelsAndKeepsTheOrientation)
{
    const QByteArray plain = encoded(redLeftBlueRight(), "JPEG");
    const QByteArray jpeg = plain.left(2) + exifOrientation(6) + bulkyJpegMetadata(60 * 1024 * 1024) + plain.mid(2);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    if (GetParam() == Source::File) {
        ASSERT_NO_FATAL_FAILURE(writeBytes(path, jpeg));
    }
    (void)ImageDecoding::decode(plain);
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QImage image = GetParam() == Source::File ? ImageDecoding::decodeFile(path, &error)
                                                    : ImageDecoding::decode(jpeg, &error);
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = PeakMemory::kilobytes();
    EXPECT_LT(peak - before, 16 * 1024) << "kB more at the peak, for " << jpeg.size() << " bytes";
    EXPECT_LT(elapsedMs, 2000);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(16, 32));
    EXPECT_TRUE(near(image.pixelColor(8, 4), Qt::red)) << image.pixelColor(8, 4).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(8, 28), Qt::blue)) << image.pixelColor(8, 28).name().toStdString();
    EXPECT_TRUE(image.textKeys().isEmpty()) << "the comments never reached the decoder";
}

INSTANTIATE_TEST_SUITE_P(Sources, JpegMetadata, ::testing::Values(Source::Bytes, Source::File),
                         [](const auto& info) { return info.param == Source::Bytes ? "bytes" : "file"; });

// What the segment walk lets through still makes the same pixels: frame,
// tables, every scan of a progressive JPEG with its entropy-coded data, past
// comments between the scans, fill bytes before a marker and bytes after
// the end.
struct JpegWalkCase {
    const char* name;
    bool progressive;
    QByteArray (*craft)(const QByteArray& plain);
    bool restarts = false;
};

void PrintTo(const JpegWalkCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fill bytes reach the decoder with the marker they come before, also
// where a scan's data ends.
QByteArray fillBytesBeforeEveryScanAndTheEnd(const QByteArray& plain)
{
    QByteArray out = plain;
    out.insert(out.size() - 2, QByteArray(3, '\xff'));
    for (qsizetype at = out.lastIndexOf("\xff\xda"); at > 2; at = out.lastIndexOf("\xff\xda", at - 1))
        out.insert(at, QByteArray(3, '\xff'));
    return out;
}

QByteArray commentsBeforeEveryScan(const QByteArray& plain)
{
    QByteArray out = plain;
    const QByteArray comment = jpegSegment(0xfe, QByteArray(1000, 'c'));
    for (qsizetype at = out.lastIndexOf("\xff\xda"); at > 2; at = out.lastIndexOf("\xff\xda", at - 1))
        out.insert(at, comment);
    return out;
}

// A 32 x 32 JPEG (no JFIF segment) with a restart after every block of
// pixels and three stuffed 0xff bytes in its scan: none of them ends the
// scan for the walk.
QByteArray jpegWithRestarts()
{
    return QByteArray::fromBase64(
        "/9j/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2wBD"
        "AQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBT/wAARCAAgACAD"
        "ASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEG"
        "E1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4"
        "eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6"
        "/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEI"
        "FEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaH"
        "iImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/90ABAAB/9oA"
        "DAMBAAIRAxEAPwD4K8M+D4/skUbxkFySDjjptx+bCu90rwzbyMJAmLojkbcBD3bJ4wOv5V1ui+FG+zwwrCQxQkODggnn/wBk/Wu4"
        "0vw4lwreVashxmTecf8AAQfc8f05r9RjmtPD4WFGEo6Rja8ZNuSim+Vr7UH1s0lJvW2nFw7n7ck2/wAT/9D560fwixhRRBKqjAzG"
        "drqpGRxnoePTnNdhpPhDe4Ty+c8MWy5PAwecFuOh9cd67TSvB4nhG+3juAhyzBgu3qck4xg9fzrsNO8Ir8hKIqqq/MibV79GP49e"
        "Dz6ivoMxzRcqdrxsuyen/biWmu0pNPRqNlFf05w1n/w+8f/R5vSvDThVWODDxKpDZ64wcY9Dvx+HvXZ6R4cNw8biAQRqRt3Y+/jq"
        "TjoBn8vy7PTvDUcDpIqmQIR5ip3BUD6HkHj1Hauy0vwwlyY5EhKxj5UV2Cse5/PAXHv74ry8fnUlUlSjiLuL0iluk9HzRTsk7p63"
        "coxUtD+YeGs+0iz/0vQdL8LLuUukPHRJjl0wemAckcHHfkfSu00bw0oyzABjgEk8jrnIPy9B06cAfw12Gk+GSzod0ROAQcBpvpjO"
        "M9un+NdnpnhgmQSKqZC8FnGO2eSDn3B68EV+U4zPeRuop7Psm7W30e61tsk2km18Pdw3n1+VXP/Z");
}

class JpegSegmentWalk : public ::testing::TestWithParam<JpegWalkCase> {};

TEST_P(JpegSegmentWalk, KeepsWhatMakesThePixels)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xff));
    QByteArray plain;
    if (GetParam().restarts) {
        plain = jpegWithRestarts();
    } else {
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(GetParam().progressive);
        ASSERT_TRUE(writer.write(picture));
    }
    const QByteArray crafted = GetParam().craft(plain);
    ASSERT_NE(crafted, plain);
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(plain, "JPEG"));
    QString error;
    const QImage image = ImageDecoding::decode(crafted, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, JpegSegmentWalk,
    ::testing::Values(
        JpegWalkCase{
            "baseline_metadata_in_front", false,
            [](const QByteArray& plain) { return plain.left(2) + bulkyJpegMetadata(1024 * 1024) + plain.mid(2); }},
        JpegWalkCase{"progressive_comments_between_the_scans", true, commentsBeforeEveryScan},
        JpegWalkCase{"fill_bytes_before_a_marker", false,
                     [](const QByteArray& plain) { return plain.left(2) + QByteArray(5, '\xff') + plain.mid(3); }},
        JpegWalkCase{"progressive_fill_bytes_after_every_scan", true, fillBytesBeforeEveryScanAndTheEnd},
        JpegWalkCase{"bytes_after_the_end", true,
                     [](const QByteArray& plain) { return plain + bulkyJpegMetadata(100'000) + "trailing"; }},
        JpegWalkCase{"restarts_and_stuffed_bytes_in_the_scan", false,
                     [](const QByteArray& plain) { return commentsBeforeEveryScan(plain) + "trailing"; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A progressive JPEG of one colour, `side` pixels square. Its last scan is a
// refinement of a few bytes that makes the decoder pass over every block
// of the picture again.
QByteArray progressiveJpeg(int side)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(solid(side, side)));
    return jpeg;
}

QByteArray withLastScanRepeated(const QByteArray& jpeg, qsizetype times)
{
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    return jpeg.left(jpeg.size() - 2) + scan.repeated(times) + jpeg.right(2);
}

// Repeated up to the bound: the scans the picture has and as many more.
QByteArray withScansUpTo(int side, qint64 scans)
{
    const QByteArray jpeg = progressiveJpeg(side);
    return withLastScanRepeated(jpeg, scans - jpeg.count("\xff\xda"));
}

// `unit` repeated right after the start of a small JPEG, `count` times.
QByteArray withInFront(const QByteArray& unit, qint64 count)
{
    const QByteArray jpeg = encoded(solid(64, 64), "JPEG");
    return jpeg.left(2) + unit.repeated(count) + jpeg.mid(2);
}

// A restart marker and a fill byte: the old walk kept one part for every
// three bytes.
const QByteArray kRestartAndFill = QByteArray::fromHex("ffd0ff");
// An empty table segment (kept) and an empty comment (left out).
const QByteArray kEmptyTableAndComment = QByteArray::fromHex("ffdb0002fffe0002");

struct JpegCountCase {
    const char* name;
    QByteArray (*bytes)();
    const char* refusal; // null: decodes as plain Qt decodes it
};

void PrintTo(const JpegCountCase& c, std::ostream* os)
{
    *os << c.name;
}

const JpegCountCase kJpegCountCases[] = {
    {"scans_up_to_the_bound", [] { return withScansUpTo(256, ImageDecoding::kMaxJpegScans); }, nullptr},
    {"one_scan_past_the_bound", [] { return withScansUpTo(256, ImageDecoding::kMaxJpegScans + 1); },
     "more than 64 scans"},
    // 310 KB that cost a core for seconds a decode at this size, and for a
    // minute and a half at 4000 x 4000.
    {"last_scan_repeated_10000_times", [] { return withLastScanRepeated(progressiveJpeg(1024), 10'000); },
     "more than 64 scans"},
    // The flood's segments and the picture's own (about ten) stay under the
    // bound.
    {"segments_near_the_bound",
     [] { return withInFront(kEmptyTableAndComment, (ImageDecoding::kMaxJpegSegments - 20) / 2); }, nullptr},
    {"one_segment_past_the_bound",
     [] { return withInFront(QByteArray::fromHex("ffd0"), ImageDecoding::kMaxJpegSegments + 1); },
     "more than 10000 segments"},
    // Each cost the old walk 9 and 3 times its size and seconds (through a
    // file, close to a minute).
    {"63_mb_of_restart_markers_and_fill_bytes", [] { return withInFront(kRestartAndFill, 21'000'000); },
     "more than 10000 segments"},
    {"40_mb_of_empty_tables_and_comments", [] { return withInFront(kEmptyTableAndComment, 5'000'000); },
     "more than 10000 segments"},
};

class JpegCounts : public ::testing::TestWithParam<std::tuple<JpegCountCase, Source>> {};

// However its scans and segments are repeated, a JPEG costs about what a
// normal one of its size does: past the counts real files have it is
// refused before it is decoded, from bytes or from a file.
TEST_P(JpegCounts, FloodsAreRefusedAndRealCountsRead)
{
    const auto& [c, source] = GetParam();
    const QByteArray jpeg = c.bytes();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flood.jpg"));
    if (source == Source::File) {
        ASSERT_NO_FATAL_FAILURE(writeBytes(path, jpeg));
    }
    (void)ImageDecoding::decode(encoded(solid(8, 8), "JPEG"));
    if (!PeakMemory::reset())
        GTEST_SKIP() << "the peak memory of this process cannot be reset here";
    const qint64 before = PeakMemory::kilobytes();
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QImage image = source == Source::File ? ImageDecoding::decodeFile(path, &error)
                                                : ImageDecoding::decode(jpeg, &error);
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = PeakMemory::kilobytes();
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "kB more at the peak, for " << jpeg.size() << " bytes";
    EXPECT_LT(elapsedMs, 2000);
    if (c.refusal) {
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
        return;
    }
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(jpeg, "JPEG"));
    EXPECT_EQ(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Crafted, JpegCounts,
                         ::testing::Combine(::testing::ValuesIn(kJpegCountCases),
                                            ::testing::Values(Source::Bytes, Source::File)),
                         [](const auto& info) {
                             return std::string(std::get<JpegCountCase>(info.param).name)
                                 + (std::get<Source>(info.param) == Source::Bytes ? "_bytes" : "_file");
                         });

// Many programs store a BMP's rows top down (its height negative); Qt reads
// them, and so does the app, to the pixel.
struct BmpCase {
    const char* name;
    QImage::Format format;
};

void PrintTo(const BmpCase& c, std::ostream* os)
{
    *os << c.name;
}

class TopDownBmps : public ::testing::TestWithParam<BmpCase> {};

TEST_P(TopDownBmps, DecodeAsPlainQtDoes)
{
    // Odd width, so rows are padded; no two rows alike, so a picture read
    // upside down shows.
    QImage picture(13, 7, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 19, y * 36, (x + y) % 2 ? 255 : 0, 128 + y * 16));
    const QByteArray bottomUp = encoded(picture.convertToFormat(GetParam().format), "BMP");
    const QByteArray bmp = topDown(bottomUp);
    QImage upright;
    ASSERT_TRUE(upright.loadFromData(bottomUp, "BMP"));
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(bmp, "BMP"));
    ASSERT_EQ(expected, upright) << "the top-down file holds the same picture";
    QString error;
    const QImage image = ImageDecoding::decode(bmp, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TopDownBmps,
                         ::testing::Values(BmpCase{"one_bit", QImage::Format_Mono},
                                           BmpCase{"palette_8_bit", QImage::Format_Indexed8},
                                           BmpCase{"rgb_24_bit", QImage::Format_RGB32},
                                           BmpCase{"argb_32_bit", QImage::Format_ARGB32}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the photo library looks, another program may have left a FIFO
// (opening it would wait for a writer for good), a folder or a huge file.
struct FileCase {
    const char* name;
    QString (*make)(const QTemporaryDir& folder);
    const char* refusal;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(UnreadFiles, AreRefusedWithoutWaiting)
{
    QTemporaryDir folder;
    const QString path = GetParam().make(folder);
    ASSERT_FALSE(path.isEmpty());
    auto decoding = std::async(std::launch::async, [path] {
        QString error;
        const bool decoded = !ImageDecoding::decodeFile(path, &error).isNull();
        return std::pair(decoded, error);
    });
    if (decoding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let a reader stuck on the FIFO go before failing.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "decodeFile waited on " << path.toStdString();
    }
    const auto [decoded, error] = decoding.get();
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().refusal))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PhotoLibrary, UnreadFiles,
    ::testing::Values(FileCase{"fifo",
                               [](const QTemporaryDir& folder) {
                                   const QString path = folder.filePath(QStringLiteral("waiting.png"));
                                   return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
                               },
                               "not a regular file"},
                      FileCase{"folder",
                               [](const QTemporaryDir& folder) {
                                   const QString path = folder.filePath(QStringLiteral("folder.png"));
                                   return QDir().mkdir(path) ? path : QString();
                               },
                               "not a regular file"},
                      // Sparse: the disk holds one small picture.
                      FileCase{"past_64_mb",
                               [](const QTemporaryDir& folder) {
                                   const QString path = folder.filePath(QStringLiteral("huge.png"));
                                   QFile file(path);
                                   if (!file.open(QIODevice::WriteOnly) || file.write(pngOf(8, 8, rgb8)) <= 0
                                       || !file.resize(ImageDecoding::kMaxFileBytes + 1))
                                       return QString();
                                   return path;
                               },
                               "larger than the 67108864 bytes allowed"},
                      FileCase{"missing",
                               [](const QTemporaryDir& folder) { return folder.filePath(QStringLiteral("gone.png")); },
                               "cannot be opened"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader given a file name would open it itself, waiting on a FIFO and
// reading past any cap: files go through decodeFile.
TEST(PreparedReaders, AReaderOfAFileIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("small.png"));
    ASSERT_NO_FATAL_FAILURE(writeBytes(path, pngOf(8, 8, rgb8)));
    QImageReader reader(path);
    QString error;
    EXPECT_FALSE(ImageDecoding::prepareReader(reader, &error));
    EXPECT_TRUE(error.contains(QLatin1String("decodeFile"))) << error.toStdString();
    EXPECT_FALSE(ImageDecoding::decodeFile(path, &error).isNull()) << error.toStdString();
}

} // namespace
