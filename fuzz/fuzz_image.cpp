// Pictures from outside, through the one bounded decoder.
#include "FuzzSupport.h"
#include "platform/media/ImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage image = ImageDecoding::decode(bytes);
    if (!image.isNull()) {
        FUZZ_CHECK(image.width() <= ImageDecoding::kMaxDimension);
        FUZZ_CHECK(image.height() <= ImageDecoding::kMaxDimension);
    }
    return 0;
}
