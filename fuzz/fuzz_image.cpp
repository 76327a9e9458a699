// Pictures from outside, through the one bounded decoder.
//
// Nearly every mutation of a PNG breaks a chunk's checksum, and the
// decoders stop at the first bad one: the input's checksums are mended
// first, so mutations reach the chunk walk and the rows. (In a fuzzing build
// the row reader also takes bad checksums, for the chunks the mending cannot
// reach.)
//
// A decode may cost its pixels and little more: what the picture claims at
// full size (as far as Qt's allocation limit lets a format decode at full
// size), the picture it returns, and kMaxOverheadBytes besides; its
// thumbnail for a photo grid cell, the thumbnail more, whatever the
// picture's shape. Text, profiles, metadata, canvases and formats the app
// does not read must never make it grow past that: the peak memory of the
// process (VmHWM, reset before each decode) is checked after every one.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <zlib.h>

#include "FuzzSupport.h"
#include "platform/media/ImageDecoding.h"

namespace {

constexpr qint64 kMaxOverheadBytes = 64LL * 1024 * 1024;
// A tablet's photo grid at 200 %.
constexpr int kThumbnailSide = 270;

void mendPngChecksums(QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return;
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (qint64(length) + 12 > png.size() - at)
            return;
        const auto* typed = reinterpret_cast<const Bytef*>(png.constData() + at + 4);
        qToBigEndian<quint32>(quint32(crc32(0, typed, uInt(length) + 4)), png.data() + at + 8 + length);
        at += qsizetype(length) + 12;
    }
}

// Writing 5 to clear_refs resets the peak to what the process holds now.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

qint64 peakMemoryBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// What the pixels the picture claims may cost at full size; nothing for a
// picture the decoder refuses.
qint64 claimedPixelBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    QImageReader reader(&buffer);
    if (!ImageDecoding::prepareReader(reader))
        return 0;
    QSize size = reader.size();
    // A BMP stored top down tells a negative height.
    if (reader.format() == "bmp")
        size.setHeight(std::abs(size.height()));
    // A GIF's frames are drawn on its logical screen, which its header gives.
    if (reader.format() == "gif" && bytes.size() >= 10) {
        const auto le16 = [&bytes](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
        size = size.expandedTo(QSize(le16(6), le16(8)));
    }
    const int megabytes = QImageReader::allocationLimit();
    const qint64 limit = qint64(megabytes > 0 ? megabytes : 128) * 1024 * 1024;
    return std::min(qint64(std::max(0, size.width())) * std::max(0, size.height()) * 4, limit);
}

} // namespace

// AddressSanitizer holds freed memory back from reuse, so a decode's peak
// would count every allocation it made rather than what it held at once: a
// small quarantine keeps the two close.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    mendPngChecksums(bytes);
    const qint64 pixelBytes = claimedPixelBytes(bytes);
    const bool measured = resetPeakMemory();
    const qint64 before = measured ? peakMemoryBytes() : -1;
    const QImage image = ImageDecoding::decode(bytes);
    const QImage thumbnail = ImageDecoding::squareThumbnail(image, kThumbnailSide);
    if (measured && before > 0) {
        const qint64 grown = peakMemoryBytes() - before;
        const qint64 allowed = kMaxOverheadBytes + pixelBytes + image.sizeInBytes() + thumbnail.sizeInBytes();
        if (grown > allowed)
            fprintf(stderr, "decoding %zu bytes and its thumbnail grew the peak memory by %lld bytes\n", size,
                    static_cast<long long>(grown));
        FUZZ_CHECK(grown <= allowed);
    }
    if (!image.isNull())
        FUZZ_CHECK(thumbnail.size() == QSize(kThumbnailSide, kThumbnailSide));
    if (!image.isNull()) {
        FUZZ_CHECK(image.width() <= ImageDecoding::kMaxDimension);
        FUZZ_CHECK(image.height() <= ImageDecoding::kMaxDimension);
    }
    return 0;
}
