/*
 * Lookup-argument helpers for prover and verifier. dims derives the slot layout from the routed
 * wires. assign_lookup_multiplicities writes each table's multiplicity wires and pads spare lookup
 * slots. compute_lookup_polys walks table rows and then lookup rows backwards to build polys[0]
 * and num_sldc running-sum polynomials per repetition, so multiplicities must be in the witness
 * first. get_lut_poly and lut_values_at_delta give the verifier the compressed table evaluated at
 * delta, using the same deltas.
 */
#include "trovek/plonk/lookup.hpp"

#include <algorithm>
#include <unordered_map>

#include "platform/panic.hpp"

namespace trovek::plonk::lookup {

using circuit_data::CommonCircuitData;
using circuit_data::ProverOnlyCircuitData;
using iop::target::Target;

// Lookup rows hold (input, output) pairs, 2 wires per slot; table rows hold (input, output,
// multiplicity), 3 wires per slot. Example: 80 routed wires, qdf 8 and 5 lookup polys give 40 and
// 26 slots, lu_degree 7, num_sldc 4 and lut_degree ceil(26 / 4) = 7.
LookupDims dims(const CommonCircuitData& common) {
    LookupDims d;
    d.lu_slots = common.config.num_routed_wires / 2;
    d.lut_slots = common.config.num_routed_wires / 3;
    if (common.quotient_degree_factor < 2 || d.lut_slots == 0 || common.num_lookup_polys < 2) {
        platform::panic("attempt to divide by zero");
    }
    d.lu_degree = common.quotient_degree_factor - 1;
    d.num_sldc = common.num_lookup_polys - 1;
    d.lut_degree = (d.lut_slots + d.num_sldc - 1) / d.num_sldc;
    return d;
}

template <config::PlonkConfig C>
void assign_lookup_multiplicities(const ProverOnlyCircuitData<C>& prover, const CommonCircuitData& common,
                                  iop::witness::PartitionWitness& witness) {
    const LookupDims d = dims(common);
    // Existing values are kept; the result of fill_if_absent is ignored.
    auto fill = [&](std::size_t row, std::size_t column, GoldilocksField v) {
        (void)witness.fill_if_absent(witness.slot(Target::wire(row, column)), v);
    };
    for (std::size_t i = 0; i < common.luts.size(); ++i) {
        const auto& table = *common.luts.at(i);
        const auto& span = prover.lookup_wires.at(i);
        std::unordered_map<std::uint64_t, std::size_t> index;
        // Maps a table input to its entry index; for duplicate inputs the later entry wins.
        for (std::size_t e = 0; e < table.size(); ++e) index[table[e].first] = e;
        std::vector<std::uint64_t> multiplicity(table.size(), 0);
        const auto& pairs = prover.lookup_pairs.at(i);
        // Every looked-up input must already be in the witness, and it is counted against its
        // table entry.
        for (const auto& [in, out] : pairs) {
            const auto v = witness.try_get_target(in);
            if (!v) platform::panic("called `Option::unwrap()` on a `None` value");
            const auto it = index.find(v->canonical());
            // Inputs at or above 1 << 16, and inputs not present in the table, both panic.
            if (v->canonical() >= (1u << 16) || it == index.end()) {
                platform::panicf("Lookup input {} is not an input of table {}", v->canonical(), i);
            }
            ++multiplicity[it->second];
        }
        // Counts the unused slots in the last lookup row. Example: 40 slots and 95 pairs leave 15
        // used, so slots 15..39 get entry 0 and multiplicity[0] grows by 25. No pairs, or a
        // multiple of 40 pairs, gives 0.
        const std::size_t spare = (d.lu_slots - pairs.size() % d.lu_slots) % d.lu_slots;
        for (std::size_t s = d.lu_slots - spare; s < d.lu_slots; ++s) {
            fill(span.last_table_row - 1, 2 * s, GoldilocksField(table[0].first));
            fill(span.last_table_row - 1, 2 * s + 1, GoldilocksField(table[0].second));
            ++multiplicity[0];
        }
        // Entry e goes to row first_table_row - e / lut_slots, in the third wire of slot e %
        // lut_slots. With 26 slots, entry 30 lands in row first_table_row - 1 at column 14.
        for (std::size_t e = 0; e < table.size(); ++e) {
            fill(span.first_table_row - e / d.lut_slots, 3 * (e % d.lut_slots) + 2, GoldilocksField(multiplicity[e]));
        }
    }
}

template <config::PlonkConfig C>
std::vector<PolynomialValues<GoldilocksField>> compute_lookup_polys(const iop::witness::WitnessMatrix& witness,
                                                                    std::span<const GoldilocksField> deltas,
                                                                    const ProverOnlyCircuitData<C>& prover,
                                                                    const CommonCircuitData& common) {
    using F = GoldilocksField;
    const LookupDims d = dims(common);
    const std::size_t n = common.degree();
    if (deltas.size() < 4) platform::panic("index out of bounds: fewer than four lookup deltas");
    const F a = deltas[0], b = deltas[1], alpha = deltas[2], delta = deltas[3];
    std::vector<std::vector<F>> polys(d.num_sldc + 1, std::vector<F>(n, F::zero()));
    // Random values fill count rows starting two rows above the highest table start, clear of
    // every lookup and table row. A circuit too small for them panics.
    if (common.config.zero_knowledge) {
        std::size_t s = 0;
        for (const auto& span : prover.lookup_wires) s = std::max(s, span.first_table_row + 2);
        const std::size_t count = 8 * common.config.fri_config.num_query_rounds + 8;
        if (n < s + count) platform::panic("The circuit degree with zero knowledge was not computed properly.");
        for (auto& p : polys) {
            const auto r = F::rand_vec(count);
            std::copy(r.begin(), r.end(), p.begin() + static_cast<std::ptrdiff_t>(s));
        }
    }
    auto w = [&](std::size_t column, std::size_t row) { return witness.wire_values.at(column).at(row); };
    auto& re = polys[0];
    for (const auto& span : prover.lookup_wires) {
        if (span.first_table_row + 1 >= n) platform::panic("index out of bounds: a table row beyond the circuit");
        // Table rows run from first_table_row down to last_table_row inclusive. Each row extends
        // polys[0] from the row above by Horner steps in delta over its slots' compressed entries.
        for (std::size_t row = span.first_table_row + 1; row-- > span.last_table_row;) {
            std::vector<F> den(d.lut_slots);
            F acc = re[row + 1];
            for (std::size_t s = 0; s < d.lut_slots; ++s) {
                // Each slot's denominator is alpha minus the entry compressed with a; all of a
                // row's denominators are inverted in one batch.
                den[s] = alpha - (w(3 * s, row) + a * w(3 * s + 1, row));
                acc = acc * delta + (w(3 * s, row) + b * w(3 * s + 1, row));
            }
            re[row] = acc;
            const auto inv = F::batch_multiplicative_inverse(den);
            // polys[1] continues from the row above's last partial sum, and each later polynomial
            // continues from the previous one in the same row. Each adds multiplicity /
            // denominator for lut_degree slots; with 26 slots and degree 7 the groups are 0..6,
            // 7..13, 14..20 and 21..25.
            for (std::size_t k = 1; k <= d.num_sldc; ++k) {
                F v = k == 1 ? polys[d.num_sldc][row + 1] : polys[k - 1][row];
                for (std::size_t s = (k - 1) * d.lut_degree; s < std::min(k * d.lut_degree, d.lut_slots); ++s) {
                    v += w(3 * s + 2, row) * inv[s];
                }
                polys[k][row] = v;
            }
        }
        // Lookup rows lie between last_lookup_row and last_table_row - 1. Here each slot subtracts
        // 1 / denominator instead of adding, and polys[0] is left unchanged.
        for (std::size_t row = span.last_table_row; row-- > span.last_lookup_row;) {
            std::vector<F> den(d.lu_slots);
            for (std::size_t s = 0; s < d.lu_slots; ++s) den[s] = alpha - (w(2 * s, row) + a * w(2 * s + 1, row));
            const auto inv = F::batch_multiplicative_inverse(den);
            for (std::size_t k = 1; k <= d.num_sldc; ++k) {
                F v = k == 1 ? polys[d.num_sldc][row + 1] : polys[k - 1][row];
                for (std::size_t s = (k - 1) * d.lu_degree; s < std::min(k * d.lu_degree, d.lu_slots); ++s) {
                    v -= inv[s];
                }
                polys[k][row] = v;
            }
        }
    }
    std::vector<PolynomialValues<F>> out;
    for (auto& p : polys) out.emplace_back(std::move(p));
    return out;
}

// Concatenates num_sldc + 1 polynomials per repetition; repetition c takes deltas[4c .. 4c + 4].
template <config::PlonkConfig C>
std::vector<PolynomialValues<GoldilocksField>> compute_all_lookup_polys(const iop::witness::WitnessMatrix& witness,
                                                                        std::span<const GoldilocksField> deltas,
                                                                        const ProverOnlyCircuitData<C>& prover,
                                                                        const CommonCircuitData& common) {
    const std::size_t nc = common.config.num_challenges;
    if (deltas.size() < 4 * nc) platform::panic("index out of bounds: fewer lookup deltas than repetitions need");
    std::vector<PolynomialValues<GoldilocksField>> out;
    for (std::size_t c = 0; c < nc; ++c) {
        auto polys = compute_lookup_polys<C>(witness, deltas.subspan(4 * c, 4), prover, common);
        for (auto& p : polys) out.push_back(std::move(p));
    }
    return out;
}

// Compresses each entry as input + b * output and pads with the first entry to a multiple of
// lut_slots. It zero-extends to degree and then reverses, so entry 0 ends up with the highest
// power. That matches the order in which table rows fold entries into polys[0].
PolynomialCoeffs<GoldilocksField> get_lut_poly(const CommonCircuitData& common, std::size_t table,
                                               std::span<const GoldilocksField> deltas, std::size_t degree) {
    const LookupDims d = dims(common);
    const auto& lut = *common.luts.at(table);
    if (lut.empty()) platform::panic("Empty LUTs are not supported.");
    const GoldilocksField b = deltas[1];
    std::vector<GoldilocksField> coeffs;
    for (const auto& [in, out] : lut) coeffs.push_back(GoldilocksField(in) + b * GoldilocksField(out));
    const GoldilocksField first = coeffs[0];
    while (coeffs.size() % d.lut_slots != 0) coeffs.push_back(first);
    if (degree < coeffs.size()) platform::panic("a table polynomial degree below the padded table length");
    coeffs.resize(degree, GoldilocksField::zero());
    std::reverse(coeffs.begin(), coeffs.end());
    return PolynomialCoeffs<GoldilocksField>(std::move(coeffs));
}

std::vector<GoldilocksField> lut_values_at_delta(const CommonCircuitData& common,
                                                 std::span<const GoldilocksField> deltas) {
    const LookupDims d = dims(common);
    std::vector<GoldilocksField> out;
    for (std::size_t i = 0; i < common.luts.size(); ++i) {
        // The requested degree equals the padded table length, so the resize in get_lut_poly adds
        // no zeros.
        const std::size_t rows = (common.luts[i]->size() + d.lut_slots - 1) / d.lut_slots;
        out.push_back(get_lut_poly(common, i, deltas, d.lut_slots * rows).eval(deltas[3]));
    }
    return out;
}

// Explicit instantiations of the templated helpers for the two configurations; dims, get_lut_poly
// and lut_values_at_delta are ordinary functions.
#define TROVEK_INSTANTIATE(CFG)                                                                                  \
    template void assign_lookup_multiplicities(const ProverOnlyCircuitData<CFG>&, const CommonCircuitData&,     \
                                               iop::witness::PartitionWitness&);                                \
    template std::vector<PolynomialValues<GoldilocksField>> compute_lookup_polys(                               \
        const iop::witness::WitnessMatrix&, std::span<const GoldilocksField>, const ProverOnlyCircuitData<CFG>&, \
        const CommonCircuitData&);                                                                               \
    template std::vector<PolynomialValues<GoldilocksField>> compute_all_lookup_polys(                           \
        const iop::witness::WitnessMatrix&, std::span<const GoldilocksField>, const ProverOnlyCircuitData<CFG>&, \
        const CommonCircuitData&);
TROVEK_INSTANTIATE(config::PoseidonGoldilocksConfig)
TROVEK_INSTANTIATE(config::Blake3GoldilocksConfig)
#undef TROVEK_INSTANTIATE

}  // namespace trovek::plonk::lookup
