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

#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/structure.hpp"
#include "vindra/config.hpp"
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

template <Stark S>
std::size_t num_lookup_helper_columns(const S& stark, const config::StarkConfig& config) {
    return num_lookup_helper_columns(stark, config.num_challenges);
}

// The opening layout: oracle 0 the trace, oracle 1 the auxiliary polynomials
// (lookup helper columns, then cross-table helper and Z columns) when the
// STARK uses lookups, then the quotient chunks when there are any; batch 0 at
// zeta opens every polynomial of every oracle in order, batch 1 at g zeta the
// trace and auxiliary polynomials. Shared by the native and circuit instances.
struct FriLayout {
    std::vector<trovek::fri::structure::FriOracleInfo> oracles;
    std::vector<trovek::fri::structure::FriPolynomialInfo> at_zeta;
    std::vector<trovek::fri::structure::FriPolynomialInfo> at_next;
};

template <Stark S>
FriLayout standard_fri_layout(const S& stark, std::size_t num_ctl_helper_polys, std::size_t num_ctl_zs,
                              const config::StarkConfig& config) {
    using trovek::fri::structure::FriPolynomialInfo;
    FriLayout layout;
    const auto add_oracle = [&](std::size_t num_polys, bool opened_at_next) {
        const std::uint64_t index = layout.oracles.size();
        layout.oracles.push_back({num_polys, false});
        const auto polys = FriPolynomialInfo::from_range(index, 0, num_polys);
        layout.at_zeta.insert(layout.at_zeta.end(), polys.begin(), polys.end());
        if (opened_at_next) layout.at_next.insert(layout.at_next.end(), polys.begin(), polys.end());
    };
    add_oracle(S::COLUMNS, true);
    if (uses_lookups(stark)) {
        add_oracle(num_lookup_helper_columns(stark, config.num_challenges) + num_ctl_helper_polys + num_ctl_zs, true);
    }
    const std::size_t num_quotient_polys = quotient_degree_factor(stark) * config.num_challenges;
    if (num_quotient_polys != 0) add_oracle(num_quotient_polys, false);
    return layout;
}

template <Stark S>
trovek::fri::structure::FriInstanceInfo standard_fri_instance(const S& stark, trovek::field::QuadraticExtension zeta,
                                                              trovek::field::GoldilocksField g,
                                                              std::size_t num_ctl_helper_polys,
                                                              std::size_t num_ctl_zs,
                                                              const config::StarkConfig& config) {
    FriLayout layout = standard_fri_layout(stark, num_ctl_helper_polys, num_ctl_zs, config);
    trovek::fri::structure::FriInstanceInfo instance;
    instance.oracles = std::move(layout.oracles);
    instance.batches.push_back({zeta, std::move(layout.at_zeta)});
    instance.batches.push_back({zeta * g, std::move(layout.at_next)});
    return instance;
}

// The STARK's own fri_instance when it has one, else the standard layout.
template <Stark S>
trovek::fri::structure::FriInstanceInfo fri_instance(const S& stark, trovek::field::QuadraticExtension zeta,
                                                     trovek::field::GoldilocksField g, std::size_t num_ctl_helper_polys,
                                                     std::size_t num_ctl_zs, const config::StarkConfig& config) {
    if constexpr (requires { stark.fri_instance(zeta, g, num_ctl_helper_polys, num_ctl_zs, config); }) {
        return stark.fri_instance(zeta, g, num_ctl_helper_polys, num_ctl_zs, config);
    } else {
        return standard_fri_instance(stark, zeta, g, num_ctl_helper_polys, num_ctl_zs, config);
    }
}

}  // namespace vindra::stark
