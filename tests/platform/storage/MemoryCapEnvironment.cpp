// The store tests open files built to make a reader run away (an endless
// view, a foreign log, a million records): the program caps its own address
// space, so a regression fails the row it is in instead of growing until the
// kernel takes the machine.
#include <gtest/gtest.h>

#include "support/MemoryCap.h"

namespace {

[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

} // namespace
