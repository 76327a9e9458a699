#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "platform/storage/SqliteSalvage.h"

// The stores stop reading a damaged or foreign file after a second. The store
// test programs raise that limit for every test (Environment), so that a
// machine busy on every core does not fail a carry-over that merely ran
// slow; a test about the limit itself puts the app's own back (AppsOwn).
namespace StoreReadLimit {

constexpr std::chrono::milliseconds kGenerous{60 * 1000};

class Environment : public ::testing::Environment {
public:
    void SetUp() override { SqliteSalvage::setOpenReadLimitForTests(kGenerous); }
    void TearDown() override { SqliteSalvage::setOpenReadLimitForTests(SqliteSalvage::kOpenReadLimit); }
};

class AppsOwn {
public:
    AppsOwn()
        : m_before(SqliteSalvage::openReadLimit())
    {
        SqliteSalvage::setOpenReadLimitForTests(SqliteSalvage::kOpenReadLimit);
    }
    ~AppsOwn() { SqliteSalvage::setOpenReadLimitForTests(m_before); }
    AppsOwn(const AppsOwn&) = delete;
    AppsOwn& operator=(const AppsOwn&) = delete;

private:
    std::chrono::milliseconds m_before;
};

} // namespace StoreReadLimit
