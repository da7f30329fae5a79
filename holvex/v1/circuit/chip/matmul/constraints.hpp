// The version-1 matmul chip's constraints (columns 1187..1277): the current
// version's, over the version-1 columns. 23 constraints; returns the row's
// four accumulators.
#pragma once

#include "holvex/circuit/chip/matmul/constraints.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"

namespace holvex::v1::circuit::chip::matmul::constraints {

namespace shared = holvex::circuit::chip::matmul::constraints;
using shared::CONSTRAINTS;
inline constexpr std::size_t FIRST_COLUMN = lumra_layout::COL_MATMUL;
inline constexpr std::size_t END_COLUMN = 1278;
inline constexpr shared::NextColumns NEXT_COLUMNS = {
    .reset = 12, .step = 13, .x = 1202, .y = 1242, .acc = lumra_layout::COL_ACCUMULATORS};

template <class E, class Frame, class V = typename E::Value>
std::array<V, 4> eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view) {
    return shared::eval_constraints_at(ev, frame, view, NEXT_COLUMNS);
}

}  // namespace holvex::v1::circuit::chip::matmul::constraints
