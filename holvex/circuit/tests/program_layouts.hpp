// Test helper: the layout of a dense job for the BLAKE3 program compiler.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "holvex/circuit/chip/blake3/program.hpp"

namespace program_layouts {

// A is m rows and B^T n rows of k bytes; the given rows are opened.
inline holvex::circuit::chip::blake3::program::ProgramLayout dense(std::size_t m, std::size_t n, std::size_t k,
                                                                   std::size_t rank,
                                                                   std::vector<std::uint32_t> a_rows,
                                                                   std::vector<std::uint32_t> b_rows) {
    holvex::circuit::chip::blake3::program::ProgramLayout l;
    l.m = m;
    l.n = n;
    l.k = k;
    l.rank = rank;
    l.num_a_strips = a_rows.size();
    l.num_b_strips = b_rows.size();
    l.a_hot_rows = std::move(a_rows);
    l.b_hot_rows = std::move(b_rows);
    return l;
}

}  // namespace program_layouts
