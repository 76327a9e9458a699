// Every test here but those about the stores' one-second read limit runs
// with a generous one: they carry large damaged files over, which a machine
// busy on every core reads slower than the app's own limit allows.
#include "support/StoreReadLimit.h"

namespace {

[[maybe_unused]] const ::testing::Environment* const kGenerousReadLimit = ::testing::AddGlobalTestEnvironment(
    new StoreReadLimit::Environment());

} // namespace
