/*
 * Pins the exact text of check failures. debug_form prints booleans as words, integers in decimal
 * (8-bit types as numbers, not characters) and sequences as bracketed comma lists.
 * ensure_eq_failed and condition_failed wrap these forms with fixed prefixes.
 */
#include "holvex/api/check_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace holvex::api::check_messages {
namespace {

TEST(CheckMessages, DebugForms) {
    EXPECT_EQ(debug_form(true), "true");
    EXPECT_EQ(debug_form(false), "false");
    EXPECT_EQ(debug_form(std::uint8_t{200}), "200");
    EXPECT_EQ(debug_form(std::int8_t{-3}), "-3");
    EXPECT_EQ(debug_form(std::uint64_t{18446744073709551615ull}), "18446744073709551615");
    // Fixed arrays and vectors share one list form; an empty vector prints as [].
    EXPECT_EQ(debug_form(std::array<std::uint8_t, 3>{0, 10, 255}), "[0, 10, 255]");
    EXPECT_EQ(debug_form(std::vector<std::uint8_t>{}), "[]");
    EXPECT_EQ(debug_form(std::vector<std::uint64_t>{3, 1000}), "[3, 1000]");
    std::array<std::uint8_t, 32> hash{};
    hash[0] = 1;
    EXPECT_EQ(debug_form(hash), "[1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
}

TEST(CheckMessages, Texts) {
    EXPECT_EQ(ensure_eq_failed("hash_a mismatch", std::array<std::uint8_t, 2>{1, 2}, std::array<std::uint8_t, 2>{3, 4})
                  .error()
                  .message(),
              "ensure_eq failed: hash_a mismatch || left = [1, 2], right = [3, 4]");
    // Without a message, the text goes straight from the prefix to left.
    EXPECT_EQ(ensure_eq_failed(std::size_t{7}, std::size_t{8}).error().message(), "ensure_eq failed: left = 7, right = 8");
    EXPECT_EQ(condition_failed("hash_a.is_some() && hash_b.is_some()").error().message(),
              "Condition failed: `hash_a.is_some() && hash_b.is_some()`");
    // The optional second argument follows the backquoted condition after one space.
    EXPECT_EQ(condition_failed("x <= y", "(3 vs 2)").error().message(), "Condition failed: `x <= y` (3 vs 2)");
}

}  // namespace
}  // namespace holvex::api::check_messages
