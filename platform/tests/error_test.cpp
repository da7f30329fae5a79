/*
 * Exercises Result and Status through small parsers. TRY either unwraps a value or returns the
 * first error from the enclosing function. with_context wraps an error so that message() shows the
 * outer text while cause() and full_chain() keep the inner one. panicf and LUMRA_ASSERT throw
 * Panic.
 */
#include "platform/error.hpp"
#include "platform/panic.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return failf("not a digit: {}", c);
    return c - '0';
}

Result<int> sum_digits(std::string_view s) {
    int total = 0;
    // TRY stops at the first bad digit: for "1x3" the '3' is never parsed.
    for (char c : s) total += TRY(parse_digit(c));
    return total;
}

Status check_even(int v) {
    if (v % 2 != 0) return fail("odd");
    return {};
}

Status check_sum_even(std::string_view s) {
    // Nested TRY: a failing sum returns before check_even runs. For "13" the sum 4 passes; for
    // "12" the sum 3 fails with "odd".
    TRY(check_even(TRY(sum_digits(s))));
    return {};
}

TEST(Error, TryPropagatesTheFirstError) {
    EXPECT_EQ(sum_digits("123").value(), 6);
    EXPECT_EQ(sum_digits("1x3").error().message(), "not a digit: x");
    EXPECT_TRUE(check_sum_even("13").has_value());
    EXPECT_EQ(check_sum_even("12").error().message(), "odd");
}

TEST(Error, ContextKeepsTheCauseButShowsTheOuterMessage) {
    Error inner("unexpected end of input");
    Error outer = inner.with_context("not a valid record");
    EXPECT_EQ(outer.message(), "not a valid record");
    ASSERT_NE(outer.cause(), nullptr);
    EXPECT_EQ(outer.cause()->message(), "unexpected end of input");
    EXPECT_EQ(outer.full_chain(), "not a valid record: unexpected end of input");
}

TEST(Panic, CarriesTheExactMessage) {
    try {
        panicf("Not a power of two: {}", 12);
        FAIL();
    } catch (const Panic& p) {
        EXPECT_STREQ(p.what(), "Not a power of two: 12");
    }
    EXPECT_THROW(LUMRA_ASSERT(1 + 1 == 3), Panic);
}

}  // namespace
}  // namespace platform
