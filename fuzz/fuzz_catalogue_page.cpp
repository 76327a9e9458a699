// One page of the cloud catalogue's list answer.
#include "FuzzSupport.h"
#include "platform/DocumentDatabaseRest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<DocumentDatabaseRest::Page> page = DocumentDatabaseRest::decodePage(bytes, &error);
    FUZZ_CHECK(page.has_value() || !error.isEmpty());
    return 0;
}
