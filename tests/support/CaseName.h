#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

// Names each row of a table of cases after its `name` field, for
// INSTANTIATE_TEST_SUITE_P. A test's name may hold only letters, digits and
// underscores: every other character becomes an underscore, so rows can be
// named in plain words.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name(info.param.name);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    }
};
