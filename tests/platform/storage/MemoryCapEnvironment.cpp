// The store tests open files built to make a reader run away (an endless
// view, a foreign log, a million records): the program caps its own address
// space, so a regression fails the row it is in instead of growing until the
// kernel takes the machine.
#include <gtest/gtest.h>

#include "support/MemoryCap.h"

namespace {

constexpr qint64 kHeadroomBytes = 4LL * 1024 * 1024 * 1024;

class MemoryCapEnvironment : public ::testing::Environment {
public:
    void SetUp() override { MemoryCap::capAddressSpace(kHeadroomBytes); }
};

[[maybe_unused]] ::testing::Environment* const kCap = ::testing::AddGlobalTestEnvironment(new MemoryCapEnvironment);

} // namespace
