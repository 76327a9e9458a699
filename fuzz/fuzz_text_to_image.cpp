// The text-to-image service's answer, read as the result screen reads it.
#include "FuzzSupport.h"
#include "core/APIManager.h"
#include "core/ArtGeneratorModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    // As with every reader, a refusal must come with an error text.
    const std::optional<BaseResponse> response = BaseResponse::parse(bytes, &error);
    FUZZ_CHECK(response.has_value() || !error.isEmpty());
    // Only a successful answer that carries data becomes a model, and its image address is then
    // read.
    if (response && response->success && response->data) {
        const ArtGeneratorModel model(*response->data);
        (void)model.imageUrl;
    }
    return 0;
}
