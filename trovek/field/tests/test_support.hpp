// Helpers shared by the field tests.
#pragma once

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::field::testing {

using platform::testing::expect_panic;

// Random words, a third of them non-canonical representatives p + k.
inline std::vector<GoldilocksField> random_elements(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<GoldilocksField> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // k is drawn even on indices that are not multiples of 3, so each iteration consumes one
        // rng() value for k, plus one more when i % 3 != 0.
        const std::uint64_t k = rng() % GoldilocksField::EPSILON;
        // ORDER + k equals k modulo the order, so these words differ from k in raw form and agree
        // with it as field elements.
        out[i] = GoldilocksField(i % 3 == 0 ? GoldilocksField::ORDER + k : rng());
    }
    return out;
}

inline std::vector<QuadraticExtension> random_ext_elements(std::size_t n, std::uint64_t seed) {
    const auto a = random_elements(n, seed);
    // The second stream is read backwards, so a[i] is paired with b[n - 1 - i] rather than with
    // the same index.
    const auto b = random_elements(n, seed + 1000);
    std::vector<QuadraticExtension> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(a[i], b[n - 1 - i]);
    return out;
}

// Words compared exactly, not just canonically.
inline std::vector<std::uint64_t> words(const std::vector<GoldilocksField>& xs) {
    std::vector<std::uint64_t> out;
    // This reads the raw word, so ORDER + k and k compare unequal here.
    for (auto x : xs) out.push_back(x.value);
    return out;
}

}  // namespace trovek::field::testing

namespace trovek::field {
// gtest uses these PrintTo overloads to print failing values through their fmt formatters, and it
// finds them by argument-dependent lookup in this namespace.
inline void PrintTo(GoldilocksField x, std::ostream* os) { *os << fmt::format("{}", x); }
inline void PrintTo(QuadraticExtension x, std::ostream* os) { *os << fmt::format("{}", x); }
}  // namespace trovek::field
