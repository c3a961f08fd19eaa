// Names for the cases of a parameterised test, given to INSTANTIATE_TEST_SUITE_P:
// short, so that each test's line stays short, and made only of the letters,
// digits and underscores that GoogleTest allows.
#pragma once

#include <cctype>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace boardtools {

// "a record on a full device" -> "a_record_on_a_full_device", "--stall 1:0" -> "stall_1_0".
inline std::string case_name(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// A case named by its `what`.
struct by_what {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return case_name(info.param.what);
    }
};

// A case of a signal number, named by the signal: SIGTERM -> "TERM".
inline std::string by_signal(const ::testing::TestParamInfo<int>& info) {
    return sigabbrev_np(info.param);
}

// A case of command-line options, named by them.
inline std::string by_options(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
    std::string words;
    for (const std::string& word : info.param)
        words += word + ' ';
    return case_name(words);
}

} // namespace boardtools
