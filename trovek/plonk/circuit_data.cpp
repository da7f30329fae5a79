/*
 * Derives a built circuit's proof shape from CommonCircuitData: how many quotient chunks each
 * challenge gets, how polynomials are laid out over the four committed oracles, and which
 * polynomials are opened at zeta and at g zeta. num_quotient_chunks feeds num_quotient_polys,
 * random_range, fri_oracles and fri_all_polys, so all of them change together when zero knowledge
 * is switched. Equality and a debug string complete the record.
 */
#include "trovek/plonk/circuit_data.hpp"

#include <fmt/ranges.h>

namespace trovek::plonk::circuit_data {

using fri::structure::FriBatchInfo;
using fri::structure::FriInstanceInfo;
using fri::structure::FriOracleInfo;
using fri::structure::FriPolynomialInfo;

// Worked example under zero knowledge: n = 4096, arities {3, 3}, 14 query rounds. Then sum_arities
// = 6, sum_cosets = 7 + 7 = 14, final_poly_len = 64, t = 4 * (64 + 196) + 4 = 1044 and chunk_deg =
// 3052. With qdf 8 that gives ceil(32768 / 3052) = 11 chunks.
std::size_t CommonCircuitData::num_quotient_chunks() const {
    const std::size_t qdf = quotient_degree_factor;
    if (!config.zero_knowledge) return qdf;
    const std::size_t n = degree();
    std::uint64_t sum_arities = 0;
    std::uint64_t sum_cosets = 0;
    for (const auto a : fri_params.reduction_arity_bits) {
        sum_arities += a;
        sum_cosets += (std::uint64_t{1} << a) - 1;
    }
    // The FRI final polynomial's length after every reduction step has divided n by 2^arity.
    const std::size_t final_poly_len = n >> sum_arities;
    const std::size_t t = 4 * (final_poly_len + config.fri_config.num_query_rounds * sum_cosets) + 4;
    // Without this check, t >= n would make chunk_deg zero or wrap the unsigned subtraction.
    if (t >= n) platform::panic("assertion failed: chunk_deg > 0");
    const std::size_t chunk_deg = n - t;
    return (qdf * n + chunk_deg - 1) / chunk_deg;
}

// The masking polynomial sits right after all num_challenges * chunks quotient polynomials. This
// matches the extra polynomial that fri_oracles counts in the quotient oracle.
PolyRange CommonCircuitData::random_range() const {
    const std::size_t start = config.num_challenges * num_quotient_chunks();
    return PolyRange{start, start + (config.zero_knowledge ? 1 : 0)};
}

// Entries follow the oracle index constants CONSTANTS_SIGMAS through QUOTIENT. The flag is false
// only for the constants-and-sigmas oracle.
std::vector<FriOracleInfo> CommonCircuitData::fri_oracles() const {
    const std::size_t nc = config.num_challenges;
    return {
        FriOracleInfo{num_constants + config.num_routed_wires, false},
        FriOracleInfo{config.num_wires, true},
        FriOracleInfo{nc * (1 + num_partial_products + num_lookup_polys), true},
        FriOracleInfo{num_quotient_polys() + (config.zero_knowledge ? 1 : 0), true},
    };
}

// The order of this list is the opening order that prover and verifiers share. Lookup polynomials
// live in the ZS oracle after zs_end, yet they are appended after the quotient polynomials, and
// the masking polynomial comes last.
std::vector<FriPolynomialInfo> CommonCircuitData::fri_all_polys() const {
    const std::size_t nc = config.num_challenges;
    const std::size_t zs_end = nc * (1 + num_partial_products);
    const PolyRange random = random_range();
    std::vector<FriPolynomialInfo> out;
    auto append = [&](std::size_t oracle, std::size_t start, std::size_t end) {
        const auto part = FriPolynomialInfo::from_range(oracle, start, end);
        out.insert(out.end(), part.begin(), part.end());
    };
    append(CONSTANTS_SIGMAS, 0, num_constants + config.num_routed_wires);
    append(WIRES, 0, config.num_wires);
    append(ZS_PARTIAL_PRODUCTS, 0, zs_end);
    append(QUOTIENT, 0, num_quotient_polys());
    append(ZS_PARTIAL_PRODUCTS, zs_end, zs_end + nc * num_lookup_polys);
    append(QUOTIENT, random.start, random.end);
    return out;
}

// The first num_challenges polynomials of the ZS oracle (the Zs), followed by the lookup
// polynomials.
std::vector<FriPolynomialInfo> CommonCircuitData::fri_next_batch_polys() const {
    const std::size_t nc = config.num_challenges;
    const std::size_t zs_end = nc * (1 + num_partial_products);
    auto out = FriPolynomialInfo::from_range(ZS_PARTIAL_PRODUCTS, 0, nc);
    const auto lookups = FriPolynomialInfo::from_range(ZS_PARTIAL_PRODUCTS, zs_end, zs_end + nc * num_lookup_polys);
    out.insert(out.end(), lookups.begin(), lookups.end());
    return out;
}

FriInstanceInfo CommonCircuitData::get_fri_instance(QuadraticExtension zeta) const {
    // root_of_unity needs a subgroup of order 2^degree_bits in the extension; a larger degree
    // cannot be served.
    if (degree_bits() > QuadraticExtension::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    const QuadraticExtension g = QuadraticExtension::root_of_unity(degree_bits());
    FriInstanceInfo out;
    out.oracles = fri_oracles();
    out.batches.push_back(FriBatchInfo{zeta, fri_all_polys()});
    // g generates the size-n subgroup, so g * zeta is the next-row point.
    out.batches.push_back(FriBatchInfo{g * zeta, fri_next_batch_polys()});
    return out;
}

// Gates and lookup tables are compared through what they point to, not by reference identity.
bool operator==(const CommonCircuitData& a, const CommonCircuitData& b) {
    if (!(a.config == b.config) || !(a.fri_params == b.fri_params)) return false;
    if (a.gates.size() != b.gates.size()) return false;
    for (std::size_t i = 0; i < a.gates.size(); ++i) {
        if (!(a.gates[i] == b.gates[i])) return false;
    }
    if (!(a.selectors_info == b.selectors_info)) return false;
    if (a.quotient_degree_factor != b.quotient_degree_factor || a.num_gate_constraints != b.num_gate_constraints ||
        a.num_constants != b.num_constants || a.num_public_inputs != b.num_public_inputs ||
        a.num_partial_products != b.num_partial_products || a.num_lookup_polys != b.num_lookup_polys ||
        a.num_lookup_selectors != b.num_lookup_selectors) {
        return false;
    }
    if (a.k_is != b.k_is) return false;
    if (a.luts.size() != b.luts.size()) return false;
    for (std::size_t i = 0; i < a.luts.size(); ++i) {
        // A table passes when both refs are identical (both null included). Otherwise both must be
        // non-null with equal contents.
        if (a.luts[i] != b.luts[i] && !(a.luts[i] && b.luts[i] && *a.luts[i] == *b.luts[i])) return false;
    }
    return true;
}

// The config is elided as "..". Selector groups and tables appear only as counts, and k_is as
// canonical integers.
std::string CommonCircuitData::debug() const {
    std::vector<std::string> gate_ids;
    for (const auto& g : gates) gate_ids.push_back(g.id());
    std::vector<std::uint64_t> k;
    for (const auto x : k_is) k.push_back(x.canonical());
    return fmt::format(
        "CommonCircuitData {{ config: .., fri_params: {}, gates: [{}], selectors_info: SelectorsInfo {{ "
        "selector_indices: [{}], groups: {} groups }}, quotient_degree_factor: {}, num_gate_constraints: {}, "
        "num_constants: {}, num_public_inputs: {}, k_is: [{}], num_partial_products: {}, num_lookup_polys: {}, "
        "num_lookup_selectors: {}, luts: {} tables }}",
        fri_params, fmt::join(gate_ids, ", "), fmt::join(selectors_info.selector_indices, ", "),
        selectors_info.groups.size(),
        quotient_degree_factor, num_gate_constraints, num_constants, num_public_inputs, fmt::join(k, ", "), num_partial_products,
        num_lookup_polys, num_lookup_selectors, luts.size());
}

}  // namespace trovek::plonk::circuit_data
