// The remote configuration service's answer, and the flags read from it.
#include "FuzzSupport.h"
#include "platform/services/RemoteConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    // A failed decode must say why: no entries together with an empty error fails the check.
    const std::optional<QVariantMap> entries = RemoteConfigRest::decodeEntries(bytes, &error);
    FUZZ_CHECK(entries.has_value() || !error.isEmpty());
    if (entries) {
        for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
            // Each decoded entry is wrapped as a remote value and read both as a flag and as text,
            // so both conversions meet every shape the decoder lets through.
            const RemoteConfigValue value(it.value(), RemoteConfigSource::Remote);
            (void)value.boolValue();
            (void)value.stringValue();
        }
    }
    return 0;
}
