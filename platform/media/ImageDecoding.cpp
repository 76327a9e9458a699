#include "platform/media/ImageDecoding.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>

namespace ImageDecoding {
namespace {

void setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// A PNG's chunks, by their lengths and types alone. The decoders get only
// the chunks that make the pixels (see the header): Qt's reader inflates
// every text chunk into the picture's text and hands every profile to the
// colour space parser, up to 8 MB each, before any bound of the app sees
// them, and neither changes a pixel.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

struct PngSpan {
    qint64 from = 0;   // in the source device
    qint64 length = 0;
};

struct PngChunkWalk {
    std::vector<PngSpan> kept; // adjacent kept chunks share one span
    bool leftSomethingOut = false;
    QString refusal;

    void keep(qint64 from, qint64 length)
    {
        if (!kept.empty() && kept.back().from + kept.back().length == from)
            kept.back().length += length;
        else
            kept.push_back({from, length});
    }
};

bool isChunkTypeByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Critical chunks (upper case first letter) reach the decoder, also unknown
// ones, which it must refuse; of the ancillary ones only the transparency.
bool pngChunkKept(const char* type)
{
    return (type[0] & 0x20) == 0 || std::memcmp(type, "tRNS", 4) == 0;
}

// From the device's position, which is left where it was.
PngChunkWalk walkPngChunks(QIODevice* device)
{
    PngChunkWalk walk;
    const qint64 start = device->pos();
    walk.keep(start, 8);
    qint64 at = start + 8;
    device->skip(8);
    qint64 chunks = 0;
    while (true) {
        char header[8];
        const qint64 got = device->read(header, 8);
        if (got <= 0)
            break; // ends without IEND: the decoder says so
        if (got < 8) {
            walk.keep(at, got);
            break;
        }
        const quint32 length = qFromBigEndian<quint32>(header);
        const char* type = header + 4;
        if (length > 0x7fffffffu) {
            walk.refusal = QStringLiteral("damaged PNG (a chunk claims %1 bytes)").arg(length);
            break;
        }
        if (!std::all_of(type, type + 4, isChunkTypeByte)) {
            walk.refusal = QStringLiteral("damaged PNG (a chunk has no valid type)");
            break;
        }
        if (++chunks > kMaxPngChunks) {
            walk.refusal = QStringLiteral("PNG of more than %1 chunks is not read").arg(kMaxPngChunks);
            break;
        }
        const qint64 rest = qint64(length) + 4; // data and checksum
        const qint64 skipped = std::max<qint64>(0, device->skip(rest));
        const bool kept = pngChunkKept(type);
        if (kept)
            walk.keep(at, 8 + skipped); // cut short: the decoder says so
        else
            walk.leftSomethingOut = true;
        at += 8 + skipped;
        // What follows the end is not part of the picture.
        if (skipped < rest || std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    device->seek(start);
    return walk;
}

// The kept chunks of a PNG on another device, read in place: nothing is
// copied or rewritten, so every chunk keeps its own checksum.
class PngKeptChunks : public QIODevice {
public:
    PngKeptChunks(QIODevice* source, std::vector<PngSpan> spans)
        : m_source(source)
        , m_spans(std::move(spans))
    {
        m_starts.reserve(m_spans.size());
        for (const PngSpan& span : m_spans) {
            m_starts.push_back(m_size);
            m_size += span.length;
        }
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 at = pos();
        qint64 done = 0;
        // The span holding `at`: the last one starting at or before it.
        size_t index = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin());
        if (index == 0)
            return -1;
        --index;
        while (done < maxSize && index < m_spans.size()) {
            const PngSpan& span = m_spans[index];
            const qint64 offset = at - m_starts[index];
            const qint64 wanted = std::min(maxSize - done, span.length - offset);
            if (wanted <= 0) {
                ++index;
                continue;
            }
            if (m_source->pos() != span.from + offset && !m_source->seek(span.from + offset))
                return done > 0 ? done : -1;
            const qint64 got = m_source->read(data + done, wanted);
            if (got <= 0)
                return done > 0 ? done : -1;
            done += got;
            at += got;
            if (got < wanted)
                break;
        }
        return done;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
    std::vector<PngSpan> m_spans;
    std::vector<qint64> m_starts;
    qint64 m_size = 0;
};

// Before anything of a PNG is decoded (even its size: Qt's reader inflates
// the text chunks in front of the pixels as it reads the header). Null
// without a refusal: the device is read as it is.
std::unique_ptr<QIODevice> keptPngChunks(QIODevice* device, bool* refused, QString* error)
{
    *refused = false;
    if (!device || !device->isOpen() || device->peek(8) != QByteArray::fromRawData(kPngSignature, 8))
        return nullptr;
    if (device->isSequential()) {
        *refused = true;
        setError(error, QStringLiteral("a PNG is only read from a device that can seek"));
        return nullptr;
    }
    PngChunkWalk walk = walkPngChunks(device);
    if (!walk.refusal.isEmpty()) {
        *refused = true;
        setError(error, walk.refusal);
        return nullptr;
    }
    if (!walk.leftSomethingOut)
        return nullptr;
    auto kept = std::make_unique<PngKeptChunks>(device, std::move(walk.kept));
    // Unbuffered: the decoders read ahead themselves, and pos() is then
    // where readData reads.
    if (!kept->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *refused = true;
        setError(error, QStringLiteral("the PNG cannot be read"));
        return nullptr;
    }
    return kept;
}

// A large PNG is read a row at a time and each row is averaged into the
// scaled picture as it arrives, so a 16000 x 4000 photo costs one row and
// the result, never the full-size pixels (Qt's own reader holds those for
// some kinds of PNG and then fails on its allocation limit). Every pixel
// counts wholly towards the one picture pixel it falls in, weighted by its
// opacity, so thin lines and transparent edges average the way they look.
//
// An interlaced PNG brings its rows in seven passes over the whole picture,
// so it is decoded at full size first, within the same allocation limit as
// the formats that cannot decode scaled; a larger one is refused.
//
// libpng reports a failure by jumping back to the setjmp in decodeLargePng:
// no object with a destructor may live in a frame it jumps over, so all the
// state is in this struct, owned above the jump.
struct PngScaling {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QString failure;

    QSize target;
    QImage::Format format = QImage::Format_RGB32;
    QImage out;
    std::vector<uchar> pixels;          // one row; all of them when interlaced
    std::vector<png_bytep> rowPointers; // interlaced only
    std::vector<quint16> columnOf;      // source column -> picture column
    std::vector<quint32> columnWidth;   // source columns in each picture column
    std::vector<quint64> sums;          // per picture column: blue, green, red (times alpha), alpha
    int rowsSummed = 0;
    int pictureRow = 0;

    ~PngScaling() { png_destroy_read_struct(&png, &info, nullptr); }

    void start(int sourceWidth, QSize scaled, QImage::Format scaledFormat)
    {
        target = scaled;
        format = scaledFormat;
        const int width = target.width();
        columnOf.resize(size_t(sourceWidth));
        columnWidth.assign(size_t(width), 0);
        for (int x = 0; x < sourceWidth; ++x) {
            const int column = int(qint64(x) * width / sourceWidth);
            columnOf[size_t(x)] = quint16(column);
            ++columnWidth[size_t(column)];
        }
        sums.assign(size_t(width) * 4, 0);
    }

    // Rows in order, top to bottom, as BGRA bytes.
    void addRow(const uchar* bgra, int y, int sourceHeight)
    {
        const int row = int(qint64(y) * target.height() / sourceHeight);
        if (row != pictureRow)
            finishRow();
        pictureRow = row;
        for (size_t x = 0; x < columnOf.size(); ++x, bgra += 4) {
            quint64* sum = &sums[size_t(columnOf[x]) * 4];
            const quint64 alpha = bgra[3];
            sum[0] += bgra[0] * alpha;
            sum[1] += bgra[1] * alpha;
            sum[2] += bgra[2] * alpha;
            sum[3] += alpha;
        }
        ++rowsSummed;
    }

    void finishRow()
    {
        if (rowsSummed == 0)
            return;
        // Made once the first rows have decoded: a header alone, however
        // large the picture it claims, costs no picture memory.
        if (out.isNull()) {
            out = QImage(target, format);
            if (out.isNull())
                png_error(png, "no memory for the scaled picture");
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(pictureRow));
        for (int x = 0; x < target.width(); ++x) {
            quint64* sum = &sums[size_t(x) * 4];
            const quint64 count = quint64(columnWidth[size_t(x)]) * quint64(rowsSummed);
            const quint64 alpha = sum[3];
            const auto colour = [alpha](quint64 weighted) { return alpha ? int((weighted + alpha / 2) / alpha) : 0; };
            line[x] = qRgba(colour(sum[2]), colour(sum[1]), colour(sum[0]), int((alpha + count / 2) / count));
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        rowsSummed = 0;
    }
};

// PLTE (768 bytes) is the largest chunk the row reader keeps in memory.
constexpr png_alloc_size_t kMaxPngChunkBytes = 64 * 1024;
constexpr png_uint_32 kMaxPngChunksCached = 16;

void readPngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length) {
        const qint64 got = device->read(reinterpret_cast<char*>(data) + done, qint64(length - done));
        if (got <= 0)
            png_error(png, "the file ends early");
        done += size_t(got);
    }
}

void pngFailed(png_structp png, png_const_charp message)
{
    static_cast<PngScaling*>(png_get_error_ptr(png))->failure = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

qint64 fullSizeByteLimit()
{
    const int megabytes = QImageReader::allocationLimit();
    return qint64(megabytes > 0 ? megabytes : 128) * 1024 * 1024;
}

// Called only between the setjmp and its return: no locals with destructors.
void runPngScaling(PngScaling& s, QSize target)
{
    png_read_info(s.png, s.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (qint64(width) * height > kMaxSourcePixels)
        png_error(s.png, "more pixels than allowed");
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);

    // Whatever the kind of PNG (palette, grey, 16 bits, transparency), rows
    // arrive as 8-bit blue, green, red, alpha: QImage's ARGB32 in memory.
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    if (!hasAlpha)
        png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    const size_t rowBytes = size_t(width) * 4;
    if (png_get_rowbytes(s.png, s.info) != rowBytes)
        png_error(s.png, "unexpected row layout");

    s.start(int(width), target, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (passes > 1) {
        if (qint64(rowBytes) * height > fullSizeByteLimit())
            png_error(s.png, "interlaced");
        s.pixels.resize(rowBytes * height);
        s.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            s.rowPointers[y] = s.pixels.data() + rowBytes * y;
        png_read_image(s.png, s.rowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y)
            s.addRow(s.rowPointers[y], int(y), int(height));
    } else {
        s.pixels.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s.png, s.pixels.data(), nullptr);
            s.addRow(s.pixels.data(), int(y), int(height));
        }
    }
    s.finishRow();
}

// The PNG on the device, at `target` (smaller than its own size).
QImage decodeLargePng(QIODevice* device, QSize target, QSize source, QString* error)
{
    if (!device || device->isSequential() || !device->seek(0)) {
        setError(error, QStringLiteral("the PNG cannot be read again from its start"));
        return {};
    }
    const auto s = std::make_unique<PngScaling>();
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), pngFailed, pngWarned);
    if (s->png)
        s->info = png_create_info_struct(s->png);
    if (!s->png || !s->info) {
        setError(error, QStringLiteral("no memory to read the PNG"));
        return {};
    }
    png_set_read_fn(s->png, device, readPngBytes);
    // The chunks that reach this reader are already the ones that make
    // pixels; libpng is held to them all the same: every ancillary chunk but
    // tRNS skipped unread (none inflated, none kept), no chunk buffer past
    // what a palette needs (image data has its own bound, from the size),
    // no side past kMaxPngSide.
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(s->png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(s->png, kMaxPngChunksCached);
    png_set_user_limits(s->png, kMaxPngSide, kMaxPngSide);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A mutation would mostly break a checksum and end there, short of the
    // rows.
    png_set_crc_action(s->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    if (setjmp(png_jmpbuf(s->png))) {
        if (s->failure == QLatin1String("interlaced"))
            setError(error, QStringLiteral("interlaced PNG of %1 x %2 pixels is larger than the %3 MB it may take "
                                           "at full size (an interlaced PNG cannot be decoded scaled)")
                                .arg(source.width())
                                .arg(source.height())
                                .arg(fullSizeByteLimit() / (1024 * 1024)));
        else if (s->failure.contains(QLatin1String("exceeds user limit")))
            setError(error, QStringLiteral("PNG of %1 x %2 pixels has a side longer than the %3 pixels allowed")
                                .arg(source.width())
                                .arg(source.height())
                                .arg(kMaxPngSide));
        else
            setError(error, QStringLiteral("damaged PNG (%1)").arg(s->failure));
        return {};
    }
    runPngScaling(*s, target);
    return std::move(s->out);
}

// What the picture makes the decoder allocate. Qt's GIF reader reports the
// first frame's size, yet fills a canvas of the logical screen's size,
// which the header gives.
QSize claimedSize(QImageReader& reader)
{
    QSize size = reader.size();
    QIODevice* device = reader.device();
    if (reader.format() == "gif" && device && !device->isSequential()) {
        const qint64 position = device->pos();
        device->seek(0);
        const QByteArray header = device->read(10);
        device->seek(position);
        if (header.size() == 10) {
            const auto le16 = [&header](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
            size = size.expandedTo(QSize(le16(6), le16(8)));
        }
    }
    return size;
}

// The bounds of prepareReader, on a reader whose PNG chunks are walked.
bool boundReader(QImageReader& reader, QString* error)
{
    const QSize size = claimedSize(reader);
    if (!size.isValid()) {
        if (!reader.canRead()) {
            setError(error, reader.errorString());
            return false;
        }
        // MNG and ICNS: the size of what the decoder allocates is only known
        // once it is decoding, and a few bytes then cost up to Qt's limit.
        setError(error, QStringLiteral("a %1 picture does not tell its size before it is decoded, so it is not read")
                            .arg(QString::fromLatin1(reader.format().toUpper())));
        return false;
    }
    if (size.isEmpty())
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxSourcePixels) {
        setError(error, QStringLiteral("picture of %1 x %2 pixels is larger than the %3 pixels allowed")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kMaxSourcePixels));
        return false;
    }
    const qint64 encodedBytes = reader.device() ? reader.device()->size() : 0;
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && encodedBytes > 0
        && pixels > encodedBytes * kMaxPixelsPerEncodedByte) {
        setError(error, QStringLiteral("picture of %1 x %2 pixels in %3 bytes is out of proportion")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(encodedBytes));
        return false;
    }
    // A sliver (60000 x 1) would scale to nothing; one pixel is the least.
    if (size.width() > kMaxDimension || size.height() > kMaxDimension)
        reader.setScaledSize(size.scaled(kMaxDimension, kMaxDimension, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return true;
}

// From an open device.
QImage readBounded(QIODevice* device, QString* error)
{
    bool refused = false;
    const std::unique_ptr<QIODevice> kept = keptPngChunks(device, &refused, error);
    if (refused)
        return {};
    QImageReader reader(kept ? kept.get() : device);
    reader.setAutoTransform(true);
    if (!boundReader(reader, error))
        return {};
    if (reader.format() == "png" && reader.scaledSize().isValid())
        return decodeLargePng(reader.device(), reader.scaledSize(), reader.size(), error);
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, reader.errorString());
        return {};
    }
    // A format that could not tell its size up front is bounded by Qt's
    // allocation limit alone; its result still gets the common size.
    if (image.width() > kMaxDimension || image.height() > kMaxDimension) {
        const QSize fitted = image.size().scaled(kMaxDimension, kMaxDimension, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

bool prepareReader(QImageReader& reader, QString* error)
{
    (void)reader.format(); // opens a device the reader made from a file name
    bool refused = false;
    std::unique_ptr<QIODevice> kept = keptPngChunks(reader.device(), &refused, error);
    if (refused)
        return false;
    if (kept) {
        // A reader given a file name owns the file it opened and deletes it
        // when given another device: this one would go with it.
        if (qobject_cast<QFile*>(reader.device())) {
            setError(error, QStringLiteral("a PNG file carrying chunks that are left out is read with decodeFile"));
            return false;
        }
        kept->setParent(reader.device());
        reader.setDevice(kept.release());
    }
    return boundReader(reader, error);
}

QImage decode(const QByteArray& bytes, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("no picture data"));
        return {};
    }
    return readBounded(&buffer, error);
}

QImage decodeFile(const QString& path, QString* error)
{
    // Opened here, not by the reader, so a PNG's kept chunks can be read
    // through a device of their own.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return {};
    }
    return readBounded(&file, error);
}

} // namespace ImageDecoding
