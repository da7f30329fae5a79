// Parsing of the worker-pool thread-count variable.
#include "lumra_mining/thread_count.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra_mining {
namespace {

// Every text below breaks the rule of decimal digits with at most one leading "+", so each must
// give kDefaultThreadCount (6); the embedded NUL byte and the two high bytes fail as non-digits.
TEST(ThreadCount, UnusableTextGivesTheDefault) {
    EXPECT_EQ(parse_thread_count(std::nullopt), 6u);
    for (const std::string& text : std::vector<std::string>{"", "+", "-", "abc", "-1", " 4", "4 ", "4.0", "1_000", "++4", "+-4",
                                   "0x10", "18446744073709551616", "99999999999999999999", "\xc3\xa9",
                                   "\xff", std::string("4\0", 2)}) {
        EXPECT_EQ(parse_thread_count(text), 6u) << "text: '" << text << "'";
    }
}

TEST(ThreadCount, DecimalNumbers) {
    EXPECT_EQ(parse_thread_count("8"), 8u);
    EXPECT_EQ(parse_thread_count("+8"), 8u);
    EXPECT_EQ(parse_thread_count("0008"), 8u);
    // Zero is a valid count and is returned as 0, not replaced by the default.
    EXPECT_EQ(parse_thread_count("0"), 0u);
    EXPECT_EQ(parse_thread_count("+0"), 0u);
    // The largest accepted value: at its last digit 5, value 1844674407370955161 equals
    // (UINT64_MAX - 5) / 10, so the overflow test passes; with a final 6 instead (2^64), the limit
    // (UINT64_MAX - 6) / 10 = 1844674407370955160 is exceeded and the default is given.
    EXPECT_EQ(parse_thread_count("18446744073709551615"), UINT64_MAX);
    // Leading zeros keep value at 0, so they never bring the overflow test closer.
    EXPECT_EQ(parse_thread_count("000018446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_thread_count("18446744073709551610"), 18446744073709551610u);
}

}  // namespace
}  // namespace lumra_mining
