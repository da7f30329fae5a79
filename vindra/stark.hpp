// The compile-time interface of a STARK definition.
//
// A type S is a STARK when it provides:
//   - S::COLUMNS, S::PUBLIC_INPUTS: the trace width and the public-input count;
//   - constraint_degree(): the largest degree of any constraint (3 here);
//   - lookups(): its logUp lookups, a fresh list on every call, fixed order;
//   - template <class T, class U, class Consumer>
//     void eval_constraints_packed(const Frame<S, T, U>&, Consumer&) const:
//     every AIR constraint of one row pair, emitted into a constraint
//     consumer, with T = U = GoldilocksField on quotient rows and T = U =
//     QuadraticExtension at the transcript-binding point (the consumer's
//     value type is T).
// The helpers below derive the rest of the interface from these.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <vector>

#include "vindra/evaluation_frame.hpp"
#include "vindra/lookup.hpp"

namespace vindra::stark {

template <class S>
concept Stark = requires(const S& s) {
    { S::COLUMNS } -> std::convertible_to<std::size_t>;
    { S::PUBLIC_INPUTS } -> std::convertible_to<std::size_t>;
    { s.constraint_degree() } -> std::convertible_to<std::size_t>;
    { s.lookups() } -> std::same_as<std::vector<lookup::Lookup>>;
};

template <class S, class T, class U>
using Frame = evaluation_frame::StarkFrame<T, U, S::COLUMNS, S::PUBLIC_INPUTS>;

// max(1, constraint degree - 1): quotient chunks per challenge.
template <Stark S>
std::size_t quotient_degree_factor(const S& stark) {
    const std::size_t d = stark.constraint_degree();
    return std::max<std::size_t>(1, d == 0 ? 0 : d - 1);
}

template <Stark S>
bool uses_lookups(const S& stark) {
    return !stark.lookups().empty();
}

// num_challenges * sum over the lookups of (ceil(n / (d - 1)) + 1).
template <Stark S>
std::size_t num_lookup_helper_columns(const S& stark, std::size_t num_challenges) {
    const auto lookups = stark.lookups();
    return lookup::num_lookup_helper_columns(lookups, stark.constraint_degree(), num_challenges);
}

}  // namespace vindra::stark
