// Names parameterized cases after their label, so a failure says which row.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kvl::test {

struct CaseLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.label;
    }
};

}  // namespace kvl::test
