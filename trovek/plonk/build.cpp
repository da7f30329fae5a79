/*
 * Turns a filled CircuitBuilder into circuit data. build_with_options adds the public-input hash
 * row, lookups and constant rows, then blinds and pads the trace to a power of two. It then
 * derives the selector, constant and sigma polynomials, optionally commits to constants and
 * sigmas, and collects generators per row. Last, it fills the common, prover and verifier parts
 * along with a circuit digest. blind_and_pad must run after every real row is added, since padding
 * is sized from the current gate count. The padded row count n then fixes degree_bits, the
 * subgroup and the FFT table size.
 */
#include "trovek/plonk/build.hpp"

#include <algorithm>
#include <bit>
#include <map>

#include "platform/log.hpp"
#include "trovek/field/cosets.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/gates/public_input.hpp"
#include "trovek/plonk/permutation_argument.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/coset_points.hpp"
#include "trovek/util/level.hpp"
#include "trovek/util/timing.hpp"

namespace trovek::plonk::build {

using circuit_data::CircuitConfig;
using circuit_data::CommonCircuitData;
using field::GoldilocksField;
using field::PolynomialValues;
using gates::gate::GateRef;
using iop::generator::ConstantGenerator;
using iop::generator::CopyGenerator;
using iop::generator::RandomValueGenerator;
using iop::target::Target;
using util::Level;
using util::timing::TimingTree;

namespace {

// Upper bound on rows, checked by padded_num_rows before rounding and doubling.
constexpr std::size_t MAX_ROWS = std::size_t{1} << 32;

// sum(a) and sum(2^a - 1) over the reduction arities.
std::pair<std::uint64_t, std::uint64_t> arity_sums(const fri::FriParams& p) {
    // For example, arities [2, 3] give total 5 and cosets 3 + 7 = 10.
    std::uint64_t total = 0, cosets = 0;
    for (const auto a : p.reduction_arity_bits) {
        total += a;
        cosets += (std::uint64_t{1} << a) - 1;
    }
    return {total, cosets};
}

// 0 and 1 give 0, 5 gives bit_width(4) = 3, and 8 gives bit_width(7) = 3.
std::size_t ceil_log2(std::size_t x) { return x <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(x - 1)); }

void blind_and_pad(CircuitBuilder& builder) {
    const CircuitConfig config = builder.config();
    if (config.zero_knowledge) {
        // For example, 28 query rounds give 8 * 28 + 8 = 232 blinding rows.
        const std::size_t blinding = num_blinding_rows(config);
        platform::log::logger("trovek::plonk::circuit_builder")
            ->debug("Adding {} blinding terms for witness polynomials || Original len: {}", blinding,
                    builder.num_gates());
        // Each of these rows gets a random value in every wire, routed or not.
        for (std::size_t k = 0; k < blinding; ++k) {
            const std::size_t row = builder.add_gate(gates::noop::NoopGate{}, {});
            for (std::size_t w = 0; w < config.num_wires; ++w) {
                builder.add_simple_generator(RandomValueGenerator{Target::wire(row, w)});
            }
        }
        // Each iteration adds two rows, so this loop adds 2 * blinding rows. Only routed wires are
        // set: randomly in r1, and copied into r2.
        for (std::size_t k = 0; k < blinding; ++k) {
            const std::size_t r1 = builder.add_gate(gates::noop::NoopGate{}, {});
            const std::size_t r2 = builder.add_gate(gates::noop::NoopGate{}, {});
            for (std::size_t w = 0; w < config.num_routed_wires; ++w) {
                builder.add_simple_generator(RandomValueGenerator{Target::wire(r1, w)});
                builder.add_simple_generator(CopyGenerator{Target::wire(r1, w), Target::wire(r2, w)});
            }
        }
    }
    // Padding comes after blinding, so the blinding rows count toward n.
    const std::size_t n = padded_num_rows(config, builder.num_gates());
    while (builder.num_gates() < n) builder.add_gate(gates::noop::NoopGate{}, {});
}

// Constant column j holds constant j of every row (rows padded with zeros
// to the widest gate's constant count).
std::vector<PolynomialValues<GoldilocksField>> constant_polys(const CircuitBuilder& builder) {
    std::size_t c = 0;
    // c is the largest constant count over the gate set; narrower rows keep zeros in the extra
    // columns.
    for (const auto& g : builder.gate_set) c = std::max(c, g->num_constants());
    const std::size_t n = builder.instances.size();
    std::vector<PolynomialValues<GoldilocksField>> columns(c);
    for (auto& col : columns) col.values.assign(n, GoldilocksField::zero());
    // Rows are split into chunks of 4096 for the pool; each row writes only its own index r of
    // each column, so chunks never overlap.
    platform::pool::for_each_chunk(n, 4096, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            const auto& consts = builder.instances[r].constants;
            for (std::size_t j = 0; j < consts.size() && j < c; ++j) columns[j].values[r] = consts[j];
        }
    });
    return columns;
}

}  // namespace

// For example, 28 query rounds give 232.
std::size_t num_blinding_rows(const CircuitConfig& config) { return 8 * config.fri_config.num_query_rounds + 8; }

std::size_t padded_num_rows(const CircuitConfig& config, std::size_t rows) {
    // Checked before bit_ceil, so oversized inputs panic rather than rounding.
    if (rows > MAX_ROWS) platform::panicf("A circuit of {} rows exceeds the 2^32 rows of the field's subgroups", rows);
    // Zero rows is treated as one, giving n = 1; 5 rows give 8.
    std::size_t n = std::bit_ceil(std::max<std::size_t>(rows, 1));
    if (!config.zero_knowledge) return n;
    const fri::FriConfig& fri_config = config.fri_config;
    for (;;) {
        // The FRI parameters depend on the candidate size, so they are recomputed each time n
        // doubles.
        const fri::FriParams params = fri_config.fri_params(util::log2_strict(n), true);
        const auto [total, cosets] = arity_sums(params);
        // The final polynomial length is n divided by 2^(sum of arities); for example, n = 4096
        // and a sum of 8 give 16.
        const std::size_t final_poly_len = n >> total;
        // For example, a final length of 16, 28 rounds and 10 cosets need 8 * (16 + 280) + 8 =
        // 2376 rows, which 4096 satisfies.
        if (n >= 8 * (final_poly_len + config.fri_config.num_query_rounds * cosets) + 8) return n;
        // Stops doubling at 2^32, so n never exceeds MAX_ROWS.
        if (n >= MAX_ROWS) {
            platform::panic("Zero-knowledge padding would exceed 2^32 rows for this FRI configuration");
        }
        n *= 2;
    }
}

template <config::PlonkConfig C>
CircuitData<C> build_with_options(CircuitBuilder builder, bool commit_to_sigma) {
    using H = typename C::Hasher;
    TimingTree timing("preprocess", Level::Trace);
    const CircuitConfig config = builder.config();

    // Public inputs: their hash is bound to the one PublicInputGate row; the
    // row's other wires are random.
    const std::size_t num_public_inputs = builder.public_input_targets.size();
    // Hashes all public inputs, without padding, down to four elements.
    const auto pi_hash = builder.hash_n_to_m_no_pad(builder.public_input_targets, 4);
    const std::size_t pi_row = builder.add_gate(gates::public_input::PublicInputGate{}, {});
    // Wires 0..3 of the public-input row carry the hash; wires from 4 up get random values.
    for (std::size_t i = 0; i < 4; ++i) builder.connect(pi_hash[i], Target::wire(pi_row, i));
    for (std::size_t w = 4; w < config.num_wires; ++w) {
        builder.add_simple_generator(RandomValueGenerator{Target::wire(pi_row, w)});
    }

    builder.add_all_lookups();

    // Constant rows until every constant has a slot; then the constants, by
    // canonical value, take the slots in placement order.
    while (builder.constant_slots.size() < builder.constant_to_target.size()) {
        builder.add_gate(gates::constant::ConstantGate(config.num_constants), {});
    }
    std::vector<std::pair<std::uint64_t, Target>> constants(builder.constant_to_target.begin(),
                                                            builder.constant_to_target.end());
    // Sorting by canonical value fixes the placement: with constants 9 and 2, slot 0 gets 2 and
    // slot 1 gets 9.
    std::sort(constants.begin(), constants.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < constants.size() && i < builder.constant_slots.size(); ++i) {
        ConstantGenerator& slot = builder.constant_slots[i];
        const GoldilocksField value(constants[i].first);
        // The value goes into the row's constants, where constant_polys later reads it. The slot's
        // wire is then connected to the constant's target.
        builder.instances[slot.row].constants[slot.constant_index] = value;
        builder.connect(Target::wire(slot.row, slot.wire_index), constants[i].second);
        slot.constant = value;
        builder.add_simple_generator(slot);
    }

    // Runs after the public-input and constant rows, so those are counted before padding.
    blind_and_pad(builder);
    const std::size_t n = builder.num_gates();
    // log2_strict needs a power of two, which padding guarantees.
    const std::size_t degree_bits = util::log2_strict(n);
    const fri::FriConfig& fri_config = config.fri_config;
    fri::FriParams fri_params = fri_config.fri_params(degree_bits, config.zero_knowledge);
    // The reductions plus the cap height must fit within degree_bits + rate_bits, the log size of
    // the low-degree extension.
    if (fri_params.total_arities() + config.fri_config.cap_height > degree_bits + config.fri_config.rate_bits) {
        platform::panic("FRI total reduction arity is too large.");
    }

    std::vector<GateRef> gates(builder.gate_set.begin(), builder.gate_set.end());
    // Ordering by degree, then id, makes the gate order and the selector layout independent of
    // gate_set's iteration order.
    std::sort(gates.begin(), gates.end(), [](const GateRef& a, const GateRef& b) {
        const auto da = a->degree(), db = b->degree();
        return da != db ? da < db : a.id() < b.id();
    });

    // constant_vecs ends up holding the selectors first, then lookup selectors and lookup ends,
    // then the constant columns; num_constants counts all of them.
    auto [constant_vecs, selectors_info] =
        gates::selectors::selector_polynomials(gates, builder.instances, config.max_quotient_degree_factor + 1);
    std::size_t num_lookup_selectors = 0;
    if (!builder.luts.empty()) {
        auto lookup_selectors = gates::selectors::selectors_lookup(gates, builder.instances, builder.lookup_wires);
        auto ends = gates::selectors::selector_ends_lookups(builder.lookup_wires, builder.instances);
        num_lookup_selectors = lookup_selectors.size() + ends.size();
        for (auto& p : lookup_selectors) constant_vecs.push_back(std::move(p));
        for (auto& p : ends) constant_vecs.push_back(std::move(p));
    }
    for (auto& p : constant_polys(builder)) constant_vecs.push_back(std::move(p));
    const std::size_t num_constants = constant_vecs.size();

    // A multiplicative subgroup of size n exists only up to 2^TWO_ADICITY.
    if (degree_bits > GoldilocksField::TWO_ADICITY) platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    std::vector<GoldilocksField> subgroup = GoldilocksField::power_of_two_subgroup(degree_bits);
    // There is one coset shift per routed wire.
    std::vector<GoldilocksField> k_is = field::get_unique_coset_shifts(n, config.num_routed_wires);

    timing.push("generate sigma polynomials", Level::Debug);
    // forest.parents is used by build_watch_index below and is only then moved into
    // representative_map.
    auto [sigma_vecs, forest] = builder.sigma_vecs(k_is, subgroup);
    timing.pop();

    const std::size_t quotient_bits = ceil_log2(config.max_quotient_degree_factor);
    auto fft_root_table = field::fft_root_table<GoldilocksField>(
        std::size_t{1} << (degree_bits + std::max<std::size_t>(config.fri_config.rate_bits, quotient_bits)));

    fri::oracle::PolynomialBatch<C> batch;
    // Without commit_to_sigma the batch stays default-built and the cap stays empty, so the digest
    // then covers only the empty-input hash and degree_bits.
    if (commit_to_sigma) {
        std::vector<PolynomialValues<GoldilocksField>> committed = constant_vecs;
        committed.insert(committed.end(), sigma_vecs.begin(), sigma_vecs.end());
        batch = fri::oracle::PolynomialBatch<C>::from_values(std::move(committed), config.fri_config.rate_bits, false,
                                                             config.fri_config.cap_height, timing, &fft_root_table);
    }

    // Rows of multi-operation gates that are only partly used keep only the
    // generators of their used operations.
    std::unordered_map<std::size_t, std::size_t> used_ops;
    // used_ops maps a row to its count of used operations, taken from each gate's current_slot
    // entries.
    for (const auto& [gate, slot] : builder.slots_by_gate) {
        for (const auto& [params, entry] : slot.current_slot) used_ops[entry.first] = entry.second;
    }
    for (std::size_t r = 0; r < n; ++r) {
        const auto& inst = builder.instances[r];
        auto gens = inst.gate->generators(r, inst.constants);
        // Truncates only when the used count is below the number of generators; rows without an
        // entry keep all their generators.
        if (const auto it = used_ops.find(r); it != used_ops.end() && it->second < gens.size()) {
            gens.resize(it->second);
        }
        for (auto& g : gens) builder.generators.push_back(std::move(g));
    }
    auto generators_by_watch =
        iop::generator::build_watch_index(builder.generators, forest.parents, config.num_wires, n);

    std::size_t num_gate_constraints = 0;
    if (gates.empty()) platform::panic("No gates?");
    for (const auto& g : gates) num_gate_constraints = std::max(num_gate_constraints, g->num_constraints());
    if (config.max_quotient_degree_factor == 0) {
        platform::panic("max_quotient_degree_factor must be at least 1");
    }
    // This is ceil(num_routed_wires / factor) - 1; for example, 80 routed wires and factor 8 give
    // 9. A factor of 0 is rejected above before this division.
    const std::size_t num_partial_products =
        (config.num_routed_wires + config.max_quotient_degree_factor - 1) / config.max_quotient_degree_factor - 1;
    std::size_t num_lookup_polys = 0;
    if (!builder.luts.empty()) {
        if (config.max_quotient_degree_factor < 2) {
            platform::panic("max_quotient_degree_factor must be at least 2 with lookup tables");
        }
        const std::size_t d = config.max_quotient_degree_factor - 1;
        // For example, 80 routed wires and factor 8 give d = 7 and (40 + 6) / 7 + 1 = 7.
        num_lookup_polys = (config.num_routed_wires / 2 + d - 1) / d + 1;
    }

    hash::merkle_tree::MerkleCap<H> cap;
    if (commit_to_sigma) cap = batch.merkle_tree.cap;

    // Digest: the cap's digests as field elements, the padded hash of no
    // input, and degree_bits.
    std::vector<GoldilocksField> digest_input = cap.flatten();
    const auto empty_hash = H::hash_pad({}).to_vec();
    digest_input.insert(digest_input.end(), empty_hash.begin(), empty_hash.end());
    digest_input.push_back(GoldilocksField(degree_bits));
    const typename H::Hash circuit_digest = H::hash_no_pad(digest_input);

    CommonCircuitData common;
    common.config = config;
    common.fri_params = std::move(fri_params);
    common.gates = std::move(gates);
    common.selectors_info = std::move(selectors_info);
    common.quotient_degree_factor = config.max_quotient_degree_factor;
    common.num_gate_constraints = num_gate_constraints;
    common.num_constants = num_constants;
    common.num_public_inputs = num_public_inputs;
    common.k_is = std::move(k_is);
    common.num_partial_products = num_partial_products;
    common.num_lookup_polys = num_lookup_polys;
    common.num_lookup_selectors = num_lookup_selectors;
    common.luts = builder.luts;

    CircuitData<C> data;
    auto& prover = data.prover_only;
    prover.generators = std::move(builder.generators);
    prover.generators_by_watch = std::move(generators_by_watch);
    prover.constants_sigmas_batch = std::move(batch);
    // Sigma values are stored transposed: one entry per row, not per column.
    prover.sigma_rows = util::transpose_poly_values(std::move(sigma_vecs));
    prover.subgroup_points = std::move(subgroup);
    prover.public_input_targets = builder.public_input_targets;
    // The prover's representative_map is the forest's parent array, the same map the watch index
    // was built from.
    prover.representative_map = std::move(forest.parents);
    prover.lookup_wires = builder.lookup_wires;
    prover.lookup_pairs = builder.lookup_pairs;
    prover.fft_root_table = std::move(fft_root_table);
    prover.circuit_digest = circuit_digest;
    data.verifier_only.constants_sigmas_cap = std::move(cap);
    data.verifier_only.circuit_digest = circuit_digest;
    data.common = std::move(common);

    timing.pop();
    timing.print();
    return data;
}

// Only these two configurations are instantiated; other PlonkConfig types would need their own
// instantiation here.
template CircuitData<config::PoseidonGoldilocksConfig> build_with_options(CircuitBuilder, bool);
template CircuitData<config::Blake3GoldilocksConfig> build_with_options(CircuitBuilder, bool);

}  // namespace trovek::plonk::build
