#pragma once

#include <gtest/gtest.h>
#include <string>

// Names each row of a table of cases after its `name` field, for
// INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};
