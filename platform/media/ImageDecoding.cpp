#include "platform/media/ImageDecoding.h"

#include "platform/base/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>

namespace ImageDecoding {
namespace {

std::atomic<void (*)()> decodeStartHook{nullptr};

void runDecodeStartHook()
{
    if (void (*hook)() = decodeStartHook.load())
        hook();
}

void setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// The formats the app reads, told apart by their first bytes: a decoder is
// chosen here, never by Qt's sniffing, which would hand an ICO's PNG to
// Qt's PNG reader past every walk below, or inflate an SVGZ named .png
// into gigabytes of text. Empty for anything else.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

QByteArray formatOf(QIODevice* device)
{
    const QByteArray head = device->peek(12);
    if (head.startsWith(QByteArrayView(kPngSignature, 8)))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.size() == 12 && head.startsWith("RIFF") && head.endsWith("WEBP"))
        return "webp";
    if (head.startsWith("BM"))
        return "bmp";
    return {};
}

QString shownName(const QByteArray& format)
{
    return format == "webp" ? QStringLiteral("WebP") : QString::fromLatin1(format.toUpper());
}

QString notReadFormat()
{
    return QStringLiteral("not a picture the app reads (only PNG, JPEG, GIF, WebP and BMP are decoded)");
}

// Qt's own words when they say something; "Unknown error" says nothing.
QString decoderFailure(const QImageReader& reader, const QByteArray& format)
{
    if (reader.error() == QImageReader::UnsupportedFormatError)
        return QStringLiteral("%1 pictures cannot be decoded here").arg(shownName(format));
    if (reader.error() == QImageReader::UnknownError)
        return QStringLiteral("damaged %1 picture").arg(shownName(format));
    return QStringLiteral("damaged %1 picture (%2)").arg(shownName(format), reader.errorString());
}

// The parts of a container that reach the decoder, as spans of the source
// device (adjacent kept parts share one span).
struct Span {
    qint64 from = 0;
    qint64 length = 0;
};

struct KeptParts {
    std::vector<Span> kept;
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

// A PNG's chunks, by their lengths and types alone. The decoders get only
// the chunks that make the pixels (see the header): Qt's reader inflates
// every text chunk into the picture's text and hands every profile to the
// colour space parser, up to 8 MB each, before any bound of the app sees
// them, and neither changes a pixel.
bool isChunkTypeByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Critical chunks (upper case first letter) reach the decoder, also unknown
// ones, which it must refuse; of the ancillary ones only the first
// transparency before the image data: libpng warns about every later one, a
// console line each.
struct PngChunkRule {
    bool seenImageData = false;
    bool keptTransparency = false;

    bool kept(const char* type)
    {
        if (std::memcmp(type, "IDAT", 4) == 0)
            seenImageData = true;
        if ((type[0] & 0x20) == 0)
            return true;
        if (std::memcmp(type, "tRNS", 4) != 0 || seenImageData || keptTransparency)
            return false;
        keptTransparency = true;
        return true;
    }
};

// From the device's position, which is left where it was.
KeptParts walkPngChunks(QIODevice* device)
{
    KeptParts walk;
    PngChunkRule rule;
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
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 8) {
            // libpng's own side limit, said before any decoder refuses it in
            // its own words.
            const QByteArray size = device->peek(8);
            if (size.size() == 8) {
                const quint32 width = qFromBigEndian<quint32>(size.constData());
                const quint32 height = qFromBigEndian<quint32>(size.constData() + 4);
                if (width > quint32(kMaxPngSide) || height > quint32(kMaxPngSide)) {
                    walk.refusal = QStringLiteral("PNG of %1 x %2 pixels has a side longer than the %3 pixels allowed")
                                       .arg(width)
                                       .arg(height)
                                       .arg(kMaxPngSide);
                    break;
                }
            }
        }
        const qint64 rest = qint64(length) + 4; // data and checksum
        const qint64 skipped = std::max<qint64>(0, device->skip(rest));
        const bool kept = rule.kept(type);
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

// The kept parts of a picture on another device, read in place: nothing is
// copied or rewritten, so every PNG chunk keeps its own checksum.
class KeptSpans : public QIODevice {
public:
    KeptSpans(QIODevice* source, std::vector<Span> spans)
        : m_source(source)
        , m_spans(std::move(spans))
    {
        m_starts.reserve(m_spans.size());
        for (const Span& span : m_spans) {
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
            const Span& span = m_spans[index];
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
    std::vector<Span> m_spans;
    std::vector<qint64> m_starts;
    qint64 m_size = 0;
};

// A device read forward in blocks, for a walk that looks at every byte: a
// JPEG's entropy-coded data is searched for the marker that ends it.
class ForwardBytes {
public:
    explicit ForwardBytes(QIODevice* device)
        : m_device(device)
        , m_offset(device->pos())
        , m_block(64 * 1024)
    {
    }

    qint64 offset() const { return m_offset; }

    // The next byte, or -1 at the end.
    int next()
    {
        if (m_at == m_end && !refill())
            return -1;
        ++m_offset;
        return quint8(m_block[m_at++]);
    }

    // Up to the next 0xff (which next() then returns); false at the end.
    bool toNextFF()
    {
        while (true) {
            if (m_at == m_end && !refill())
                return false;
            const void* found = std::memchr(m_block.data() + m_at, 0xff, m_end - m_at);
            const size_t to = found ? size_t(static_cast<const char*>(found) - m_block.data()) : m_end;
            m_offset += qint64(to - m_at);
            m_at = to;
            if (found)
                return true;
        }
    }

    // What was skipped: less at the end.
    qint64 skip(qint64 count)
    {
        const qint64 buffered = std::min<qint64>(count, qint64(m_end - m_at));
        m_at += size_t(buffered);
        m_offset += buffered;
        qint64 skipped = buffered;
        if (skipped < count) {
            skipped += std::max<qint64>(0, m_device->skip(count - skipped));
            m_offset = m_device->pos();
        }
        return skipped;
    }

private:
    bool refill()
    {
        const qint64 got = m_device->read(m_block.data(), qint64(m_block.size()));
        m_at = 0;
        m_end = got > 0 ? size_t(got) : 0;
        return m_end > 0;
    }

    QIODevice* m_device;
    qint64 m_offset;
    std::vector<char> m_block;
    size_t m_at = 0;
    size_t m_end = 0;
};

// Of a JPEG's segments, what makes its pixels reaches the decoder: frame
// headers, tables, scans with their entropy-coded data, restarts, the end,
// and any marker the decoder must judge itself. Comments and application
// segments are left out, but the first of the three that shape the picture:
// APP0 (JFIF) and APP14 (Adobe), which tell the colour transform, and the
// first APP1 that is Exif, which holds the orientation the picture is turned
// by. Each segment is at most 64 KB, so that is all the metadata a decoder
// gets: Qt's reader keeps every comment, Exif and profile segment in memory
// whole, 150 to 384 MB for 60 MB of them.
bool isApplicationOrComment(int marker)
{
    return (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
}

// From the device's position (just past the SOI), which is left where it
// was. Every marker met counts towards kMaxJpegSegments and every scan
// towards kMaxJpegScans: the kept parts are then a bounded list whatever
// the file, and no decoder is handed a picture to redo thousands of times
// (a refinement scan of a few bytes costs a pass over every block of the
// picture). Fill bytes (0xff) before a marker are kept with it, as the
// decoder passes over them without a word, so a restart marker or segment
// behind them joins the part in front rather than starting one of its own.
KeptParts walkJpegSegments(QIODevice* device)
{
    KeptParts walk;
    const qint64 start = device->pos();
    ForwardBytes bytes(device);
    if (bytes.skip(2) < 2) {
        device->seek(start);
        return walk;
    }
    walk.keep(start, 2);
    bool keptJfif = false;
    bool keptExif = false;
    bool keptAdobe = false;
    qint64 segments = 0;
    qint64 scans = 0;
    // A marker found at the end of a scan's data, not read again.
    int pendingMarker = -1;
    qint64 pendingAt = 0;
    while (true) {
        int marker = pendingMarker;
        qint64 markerAt = pendingAt;
        pendingMarker = -1;
        if (marker < 0) {
            // Bytes between segments that are no marker are left out: the
            // decoder would skip them too, with a warning.
            const qint64 before = bytes.offset();
            if (!bytes.toNextFF())
                break;
            if (bytes.offset() != before)
                walk.leftSomethingOut = true;
            markerAt = bytes.offset();
            bytes.next();
            marker = bytes.next();
            while (marker == 0xff)
                marker = bytes.next();
            if (marker < 0)
                break;
            if (marker == 0x00) {
                walk.leftSomethingOut = true;
                continue;
            }
        }
        if (++segments > kMaxJpegSegments) {
            walk.refusal = QStringLiteral("JPEG of more than %1 segments is not read").arg(kMaxJpegSegments);
            break;
        }
        if (marker == 0xda && ++scans > kMaxJpegScans) {
            walk.refusal = QStringLiteral("JPEG of more than %1 scans is not read").arg(kMaxJpegScans);
            break;
        }
        // Markers without a length: the end, restarts, SOI, TEM.
        if (marker == 0xd9 || marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            walk.keep(markerAt, 2);
            if (marker == 0xd9)
                break; // what follows the end is not part of the picture
            continue;
        }
        const int high = bytes.next();
        const int low = bytes.next();
        if (low < 0) {
            walk.keep(markerAt, bytes.offset() - markerAt); // cut short: the decoder says so
            break;
        }
        const int length = high << 8 | low;
        if (length < 2) {
            walk.refusal = QStringLiteral("damaged JPEG (a segment claims %1 bytes)").arg(length);
            break;
        }
        bool kept = !isApplicationOrComment(marker);
        QByteArray head;
        if (!kept) {
            for (int i = 0; i < std::min(length - 2, 6); ++i) {
                const int byte = bytes.next();
                if (byte < 0)
                    break;
                head.append(char(byte));
            }
            if (marker == 0xe0 && !keptJfif)
                kept = keptJfif = true;
            else if (marker == 0xee && !keptAdobe)
                kept = keptAdobe = true;
            else if (marker == 0xe1 && !keptExif && head == QByteArray("Exif\0\0", 6))
                kept = keptExif = true;
        }
        const qint64 rest = length - 2 - head.size();
        const qint64 skipped = bytes.skip(rest);
        if (kept)
            walk.keep(markerAt, bytes.offset() - markerAt);
        else
            walk.leftSomethingOut = true;
        if (skipped < rest)
            break;
        if (marker != 0xda)
            continue;
        // A scan's entropy-coded data runs to the first marker that is
        // neither a stuffed 0xff (ff 00) nor a restart.
        const qint64 dataFrom = bytes.offset();
        while (pendingMarker < 0) {
            if (!bytes.toNextFF())
                break;
            const qint64 ffAt = bytes.offset();
            bytes.next();
            int code = bytes.next();
            while (code == 0xff)
                code = bytes.next();
            if (code < 0)
                break;
            if (code == 0x00 || (code >= 0xd0 && code <= 0xd7))
                continue;
            walk.keep(dataFrom, ffAt - dataFrom);
            pendingMarker = code;
            pendingAt = ffAt;
        }
        if (pendingMarker < 0) {
            walk.keep(dataFrom, bytes.offset() - dataFrom); // cut short: the decoder says so
            break;
        }
    }
    device->seek(start);
    return walk;
}

// Before anything of a PNG or a JPEG is decoded (even its size: Qt's PNG
// reader inflates the text chunks in front of the pixels as it reads the
// header, its JPEG reader keeps the metadata segments). Null without a
// refusal: the device is read as it is.
std::unique_ptr<QIODevice> keptParts(QIODevice* device, const QByteArray& format, bool* refused, QString* error)
{
    *refused = false;
    if (format != "png" && format != "jpeg")
        return nullptr;
    if (device->isSequential()) {
        *refused = true;
        setError(error, QStringLiteral("a %1 is only read from a device that can seek").arg(shownName(format)));
        return nullptr;
    }
    KeptParts walk = format == "png" ? walkPngChunks(device) : walkJpegSegments(device);
    if (!walk.refusal.isEmpty()) {
        *refused = true;
        setError(error, walk.refusal);
        return nullptr;
    }
    if (!walk.leftSomethingOut)
        return nullptr;
    auto kept = std::make_unique<KeptSpans>(device, std::move(walk.kept));
    // Unbuffered: the decoders read ahead themselves, and pos() is then
    // where readData reads.
    if (!kept->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *refused = true;
        setError(error, QStringLiteral("the %1 cannot be read").arg(shownName(format)));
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

void pngWarned(png_structp, png_const_charp)
{
}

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
    // libpng is held to what the chunk walk already lets through: every
    // ancillary chunk but tRNS skipped unread (none inflated, none kept), no
    // chunk buffer past what a palette needs (image data has its own bound,
    // from the size), no side past kMaxPngSide. No input can reach these
    // limits, so no test does: the walk has refused a longer side, and what
    // it keeps (IHDR, PLTE, one tRNS, IDAT, IEND, unknown critical chunks,
    // which libpng refuses unread) never asks libpng for a chunk buffer.
    // They keep the row reader bounded should the walk ever keep more.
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
            setError(error,
                     QStringLiteral("interlaced PNG of %1 x %2 pixels is larger than the %3 MB it may take "
                                    "at full size (an interlaced PNG cannot be decoded scaled)")
                         .arg(source.width())
                         .arg(source.height())
                         .arg(fullSizeByteLimit() / (1024 * 1024)));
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
    // Qt's BMP reader reports a picture stored top down with the negative
    // height its header gives, and decodes it the right way up.
    if (reader.format() == "bmp" && size.width() > 0 && size.height() < 0)
        size.setHeight(-size.height());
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

// The first bytes of the reader's device, wherever it stands (the decoder
// may have read past them already).
QByteArray headOf(QImageReader& reader, int count)
{
    QIODevice* device = reader.device();
    if (!device || device->isSequential())
        return {};
    const qint64 position = device->pos();
    device->seek(0);
    const QByteArray head = device->read(count);
    device->seek(position);
    return head;
}

// An extended WebP (VP8X) whose flags say it is animated.
bool isAnimatedWebp(QImageReader& reader)
{
    const QByteArray head = headOf(reader, 21);
    return head.size() == 21 && head.mid(12, 4) == "VP8X" && (quint8(head[20]) & 0x02) != 0;
}

bool boundCanvas(QSize canvas, QString* error)
{
    if (qint64(canvas.width()) * canvas.height() <= kMaxAnimationCanvasPixels)
        return true;
    setError(error,
             QStringLiteral("animated picture on a canvas of %1 x %2 pixels is larger than the %3 pixels an "
                            "animation may have")
                 .arg(canvas.width())
                 .arg(canvas.height())
                 .arg(kMaxAnimationCanvasPixels));
    return false;
}

// The bounds of prepareReader, on a reader of the named format whose
// container is walked.
bool boundReader(QImageReader& reader, const QByteArray& format, QString* error)
{
    const QSize size = claimedSize(reader);
    if (!size.isValid()) {
        // Every format the app names tells its size in its header; one that
        // does not is damaged.
        setError(error,
                 reader.canRead()
                     ? QStringLiteral("damaged %1 picture (it does not tell its size)").arg(shownName(format))
                     : decoderFailure(reader, format));
        return false;
    }
    if (size.isEmpty())
        return true;
    // Its first frame is drawn on the whole canvas, with the decoder's other
    // copies of it.
    if (format == "webp" && isAnimatedWebp(reader) && !boundCanvas(size, error))
        return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxSourcePixels) {
        setError(error,
                 QStringLiteral("picture of %1 x %2 pixels is larger than the %3 pixels allowed")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(kMaxSourcePixels));
        return false;
    }
    const qint64 encodedBytes = reader.device() ? reader.device()->size() : 0;
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && encodedBytes > 0
        && pixels > encodedBytes * kMaxPixelsPerEncodedByte) {
        setError(error,
                 QStringLiteral("picture of %1 x %2 pixels in %3 bytes is out of proportion")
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

// Only the named format's own decoder: Qt neither sniffs the bytes nor
// goes by a file name.
void chooseDecoder(QImageReader& reader, const QByteArray& format)
{
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(format);
}

// From an open device.
QImage readBounded(QIODevice* device, QString* error)
{
    runDecodeStartHook();
    const QByteArray format = formatOf(device);
    if (format.isEmpty()) {
        setError(error, notReadFormat());
        return {};
    }
    bool refused = false;
    const std::unique_ptr<QIODevice> kept = keptParts(device, format, &refused, error);
    if (refused)
        return {};
    QImageReader reader(kept ? kept.get() : device);
    chooseDecoder(reader, format);
    reader.setAutoTransform(true);
    if (!boundReader(reader, format, error))
        return {};
    if (format == "png" && reader.scaledSize().isValid())
        return decodeLargePng(reader.device(), reader.scaledSize(), reader.size(), error);
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, decoderFailure(reader, format));
        return {};
    }
    // A picture whose size was not known before decoding gets the common
    // size all the same.
    if (image.width() > kMaxDimension || image.height() > kMaxDimension) {
        const QSize fitted =
            image.size().scaled(kMaxDimension, kMaxDimension, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

bool prepareReader(QImageReader& reader, QString* error)
{
    runDecodeStartHook();
    QIODevice* device = reader.device();
    // A reader given a file name opens it itself, blocking on a FIFO and
    // without a size cap.
    if (qobject_cast<QFile*>(device)) {
        setError(error, QStringLiteral("a picture file is read with decodeFile, not through a prepared reader"));
        return false;
    }
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) {
        setError(error, QStringLiteral("no picture data"));
        return false;
    }
    const QByteArray format = formatOf(device);
    if (format.isEmpty()) {
        setError(error, notReadFormat());
        return false;
    }
    bool refused = false;
    std::unique_ptr<QIODevice> kept = keptParts(device, format, &refused, error);
    if (refused)
        return false;
    // setDevice drops any decoder Qt's sniffing chose already (canRead()
    // chooses one); the next is the named format's.
    if (kept) {
        kept->setParent(device);
        reader.setDevice(kept.release());
    } else {
        reader.setDevice(device);
    }
    chooseDecoder(reader, format);
    return boundReader(reader, format, error);
}

bool prepareAnimationReader(QImageReader& reader, QSize* canvas, QString* error)
{
    if (!prepareReader(reader, error))
        return false;
    const QSize size = claimedSize(reader);
    if (canvas)
        *canvas = size;
    return boundCanvas(size, error);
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
    // Opened here, not by the reader: without blocking, regular files only,
    // and so a picture's kept parts can be read through a device of their
    // own.
    QFile file;
    QString why;
    if (!RegularFile::open(path, file, &why)) {
        setError(error, QStringLiteral("the picture file cannot be opened (%1)").arg(why));
        return {};
    }
    if (file.size() > kMaxFileBytes) {
        setError(error,
                 QStringLiteral("picture file of %1 bytes is larger than the %2 bytes allowed")
                     .arg(file.size())
                     .arg(kMaxFileBytes));
        return {};
    }
    return readBounded(&file, error);
}

QImage squareThumbnail(const QImage& picture, int side)
{
    if (picture.isNull() || side <= 0)
        return picture;
    const int square = std::min(picture.width(), picture.height());
    const int left = (picture.width() - square) / 2;
    const int top = (picture.height() - square) / 2;
    // The square is read where it lies in the picture's own bytes when its
    // pixels are whole bytes; a picture of fewer bits a pixel is small.
    QImage centre;
    if (picture.depth() >= 8) {
        centre = QImage(picture.constScanLine(top) + qsizetype(left) * (picture.depth() / 8), square, square,
                        picture.bytesPerLine(), picture.format());
        centre.setColorTable(picture.colorTable());
    } else {
        centre = picture.copy(left, top, square, square);
    }
    // Scaling to its own size hands back the same image, which may still be
    // a view of the caller's picture.
    if (square == side)
        return centre.copy();
    return centre.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void setDecodeStartHookForTesting(void (*hook)())
{
    decodeStartHook = hook;
}

} // namespace ImageDecoding
