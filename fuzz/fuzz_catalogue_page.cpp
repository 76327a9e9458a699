// One page of the cloud catalogue's list answer.
#include "FuzzSupport.h"
#include "PageDifference.h"
#include "platform/services/DocumentDatabaseRest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<DocumentDatabaseRest::Page> page = DocumentDatabaseRest::decodePage(bytes, &error);
    FUZZ_CHECK(page.has_value() || !error.isEmpty());

    // Whatever the fast reader takes, Qt's reader must read the same way.
    if (const std::optional<DocumentDatabaseRest::Page> fast = DocumentDatabaseRest::decodePageFast(bytes)) {
        const std::optional<DocumentDatabaseRest::Page> judged = DocumentDatabaseRest::decodePageWithQtJson(bytes);
        FUZZ_CHECK(judged.has_value());
        FUZZ_CHECK(pageDifference(*fast, *judged).isEmpty());
    }
    return 0;
}
