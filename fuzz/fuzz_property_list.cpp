// Property lists: the remote configuration's state file and the bundled
// defaults. Whatever the reader accepts, the writer must write so that the
// reader accepts it again.
#include "FuzzSupport.h"
#include "platform/storage/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<QVariant> root = PropertyList::read(bytes, &error);
    FUZZ_CHECK(root.has_value() || !error.isEmpty());
    if (root) {
        const std::optional<QVariant> again = PropertyList::read(PropertyList::write(*root), &error);
        FUZZ_CHECK(again.has_value());
    }
    return 0;
}
