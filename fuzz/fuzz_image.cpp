// Pictures from outside, through the one bounded decoder.
//
// Nearly every mutation of a PNG breaks a chunk's checksum, and the
// decoders stop at the first bad one: the input's checksums are mended
// first, so mutations reach the chunk walk and the rows. (In a fuzzing build
// the row reader also takes bad checksums, for the chunks the mending cannot
// reach.)
#include <QtEndian>
#include <zlib.h>

#include "FuzzSupport.h"
#include "platform/media/ImageDecoding.h"

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    mendPngChecksums(bytes);
    const QImage image = ImageDecoding::decode(bytes);
    if (!image.isNull()) {
        FUZZ_CHECK(image.width() <= ImageDecoding::kMaxDimension);
        FUZZ_CHECK(image.height() <= ImageDecoding::kMaxDimension);
    }
    return 0;
}
