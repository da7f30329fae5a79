/*
 * Runs check_tile over every mix of three ranks, six chunk counts and three tile shapes, 54 calls
 * in all, each with its own seed counting up from 101.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "holvex/circuit/tests/tile_rows.hpp"

namespace {

using holvex::circuit::test_support::check_tile;

TEST(MatmulJackpot, FoldAgreesThreeWaysAcrossShapes) {
    std::uint64_t seed = 100;
    for (const std::size_t rank : {64, 96, 128}) {
        for (const std::size_t chunks : {0, 1, 16, 17, 32, 33}) {
            for (const auto& [h, w] : {std::pair{2, 2}, std::pair{2, 4}, std::pair{4, 4}}) {
                check_tile(chunks, h, w, rank, ++seed);
            }
        }
    }
}

}  // namespace
