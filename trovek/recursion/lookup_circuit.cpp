/*
 * Builds, as recursion-circuit operations, the lookup argument's constraint terms for one
 * repetition. get_lut_poly_circuit turns a constant table into the value of its polynomial at
 * delta. check_lookup_constraints_circuit combines the opened wires, RE and partial sums with the
 * four challenges into boundary, table-value, RE-folding and partial-sum terms. Every value is a
 * target made by builder calls in a fixed order, so reordering statements changes the circuit.
 * Shape errors panic during construction instead of returning an error.
 */
#include "trovek/recursion/lookup_circuit.hpp"

#include <algorithm>

#include "platform/panic.hpp"
#include "trovek/plonk/lookup.hpp"

namespace trovek::recursion {

using field::GoldilocksField;
using plonk::circuit_data::CommonCircuitData;
using plonk::lookup::LookupDims;

// Builder calls are made one statement at a time: the order of evaluation of
// function arguments is unspecified, and the order of the calls decides the
// circuit.

Target get_lut_poly_circuit(CircuitBuilder& builder, const CommonCircuitData& common, std::size_t table,
                            std::span<const Target> deltas, std::size_t degree) {
    // The slot count from dims decides the padding below. deltas must hold A, B, alpha and delta,
    // though only B and delta are read here.
    const LookupDims d = plonk::lookup::dims(common);
    if (deltas.size() < 4) platform::panic("index out of bounds: fewer than four lookup deltas");
    const auto& lut = *common.luts.at(table);
    if (lut.empty()) platform::panic("Empty LUTs are not supported.");
    const GoldilocksField one = GoldilocksField::one();
    const Target b = deltas[1];
    const Target delta = deltas[3];

    std::vector<Target> coeffs;
    coeffs.reserve(std::max(degree, lut.size()));
    for (const auto& [in, out] : lut) {
        // The constant for out is created before the one for in, and swapping these two calls
        // changes the circuit. Each coefficient is b * out + in: entry (3, 7) gives 7b + 3.
        const Target out_t = builder.constant(GoldilocksField(out));
        const Target in_t = builder.constant(GoldilocksField(in));
        coeffs.push_back(builder.arithmetic(one, one, b, out_t, in_t));
    }
    // Padding repeats entry 0's target so the table fills whole rows: 5 entries with 2 slots
    // become 6 coefficients.
    const Target first = coeffs[0];
    while (coeffs.size() % d.lut_slots != 0) coeffs.push_back(first);
    if (degree < coeffs.size()) platform::panic("a table polynomial degree below the padded table length");
    while (coeffs.size() < degree) coeffs.push_back(builder.zero());
    // After reversing, index j holds the coefficient of delta^j, so entry 0 lands at the highest
    // power. For entries (1, 2) and (3, 4) with 2 slots and degree 2, the loop gives (2b + 1)
    // delta + (4b + 3).
    std::reverse(coeffs.begin(), coeffs.end());

    Target acc = builder.zero();
    for (std::size_t j = coeffs.size(); j-- > 0;) acc = builder.mul_add(acc, delta, coeffs[j]);
    return acc;
}

std::vector<ExtensionTarget> check_lookup_constraints_circuit(CircuitBuilder& builder, const CommonCircuitData& common,
                                                              const EvaluationTargets& vars,
                                                              std::span<const ExtensionTarget> local,
                                                              std::span<const ExtensionTarget> next,
                                                              std::span<const ExtensionTarget> selectors,
                                                              std::span<const Target> deltas) {
    const LookupDims d = plonk::lookup::dims(common);
    const std::size_t nt = common.luts.size();
    // local and next need RE plus num_sldc partial sums. selectors needs the four fixed lookup
    // selectors followed by one per table.
    if (local.size() < d.num_sldc + 1 || next.size() < d.num_sldc + 1 || selectors.size() < 4 + nt ||
        deltas.size() < 4) {
        platform::panic("index out of bounds: lookup values, selectors or deltas are too short");
    }
    const GoldilocksField one = GoldilocksField::one();

    const ExtensionTarget a = builder.convert_to_ext(deltas[0]);
    const ExtensionTarget b = builder.convert_to_ext(deltas[1]);
    const ExtensionTarget alpha = builder.convert_to_ext(deltas[2]);
    const ExtensionTarget delta = builder.convert_to_ext(deltas[3]);

    // challenge * out + in, one arithmetic_extension per slot.
    const auto combine = [&](const ExtensionTarget& challenge, std::size_t in, std::size_t out) {
        const ExtensionTarget in_t = vars.wire(in);
        const ExtensionTarget out_t = vars.wire(out);
        return builder.arithmetic_extension(one, one, challenge, out_t, in_t);
    };
    std::vector<ExtensionTarget> table_combos, table_subs, looking_combos;
    // Table slot s reads wire 3s as in, wire 3s + 1 as out and, further down, wire 3s + 2 as its
    // multiplicity. Looking slot s reads wires 2s and 2s + 1.
    for (std::size_t s = 0; s < d.lut_slots; ++s) table_combos.push_back(combine(a, 3 * s, 3 * s + 1));
    for (std::size_t s = 0; s < d.lut_slots; ++s) table_subs.push_back(combine(b, 3 * s, 3 * s + 1));
    for (std::size_t s = 0; s < d.lu_slots; ++s) looking_combos.push_back(combine(a, 2 * s, 2 * s + 1));
    std::vector<ExtensionTarget> table_dens, looking_dens;
    for (const auto& c : table_combos) table_dens.push_back(builder.sub_extension(alpha, c));
    for (const auto& c : looking_combos) looking_dens.push_back(builder.sub_extension(alpha, c));

    // local[0] is RE and local[1..num_sldc] are the partial sums. Each term is multiplied by the
    // selector of the rows it governs, so it is zero on every other row.
    const ExtensionTarget re = local[0];
    std::vector<ExtensionTarget> out;
    out.reserve(4 + nt + 2 * d.num_sldc);
    // The last partial sum ends at zero; the first and RE start at zero.
    out.push_back(builder.mul_extension(selectors[3], local[d.num_sldc]));
    out.push_back(builder.mul_extension(selectors[2], local[1]));
    out.push_back(builder.mul_extension(selectors[2], re));

    // RE on a table's last row is its table polynomial at delta.
    for (std::size_t i = 0; i < nt; ++i) {
        // rows rounds up, so the degree equals the padded length: 5 entries over 2 slots give 3
        // rows and degree 6.
        const std::size_t rows = (common.luts[i]->size() + d.lut_slots - 1) / d.lut_slots;
        const Target v = get_lut_poly_circuit(builder, common, i, deltas, d.lut_slots * rows);
        const ExtensionTarget v_ext = builder.convert_to_ext(v);
        const ExtensionTarget diff = builder.sub_extension(re, v_ext);
        out.push_back(builder.mul_extension(selectors[4 + i], diff));
    }

    // RE folds a table row onto the next row's value.
    ExtensionTarget fold = next[0];
    // After the loop, fold is next[0] * delta^lut_slots plus the slots' B-combinations, with slot
    // 0 at the highest remaining power. This matches the Horner order of get_lut_poly_circuit.
    for (std::size_t s = 0; s < d.lut_slots; ++s) fold = builder.mul_add_extension(fold, delta, table_subs[s]);
    const ExtensionTarget re_diff = builder.sub_extension(re, fold);
    out.push_back(builder.mul_extension(selectors[0], re_diff));

    // Each partial sum steps by its slots' fractions, cleared of denominators.
    for (std::size_t k = 1; k <= d.num_sldc; ++k) {
        // The first partial sum continues from the last partial sum of the next row, which chains
        // rows together. Each later sum continues from the previous sum on the same row.
        const ExtensionTarget prev = k == 1 ? next[d.num_sldc] : local[k - 1];
        const ExtensionTarget diff = builder.sub_extension(local[k], prev);
        {
            // Partial sum k covers table slots from (k - 1) * lut_degree up to k * lut_degree,
            // capped at lut_slots. If no slot is left, prod stays one and sum stays zero, so the
            // term is diff itself.
            const std::size_t lo = (k - 1) * d.lut_degree, hi = std::min(k * d.lut_degree, d.lut_slots);
            ExtensionTarget prod = builder.one_extension();
            ExtensionTarget sum = builder.zero_extension();
            for (std::size_t s = lo; s < hi; ++s) {
                // sum_s m_s prod_{j != s} (alpha - c_j): extend the running sum by one factor.
                const ExtensionTarget m = vars.wire(3 * s + 2);
                const ExtensionTarget m_prod = builder.mul_extension(m, prod);
                sum = builder.mul_add_extension(sum, table_dens[s], m_prod);
                prod = builder.mul_extension(prod, table_dens[s]);
            }
            // With slots d0, d1 and multiplicities m0, m1, the loop gives sum = m0 d1 + m1 d0 and
            // prod = d0 d1. So prod * diff - sum = 0 states diff = m0/d0 + m1/d1 without any
            // division.
            const ExtensionTarget t = builder.mul_sub_extension(prod, diff, sum);
            out.push_back(builder.mul_extension(selectors[0], t));
        }
        {
            const std::size_t lo = (k - 1) * d.lu_degree, hi = std::min(k * d.lu_degree, d.lu_slots);
            ExtensionTarget prod = builder.one_extension();
            ExtensionTarget sum = builder.zero_extension();
            for (std::size_t s = lo; s < hi; ++s) {
                sum = builder.mul_add_extension(sum, looking_dens[s], prod);
                prod = builder.mul_extension(prod, looking_dens[s]);
            }
            // Looking slots carry multiplicity one and the opposite sign: prod * diff + sum = 0
            // states diff = -(sum of 1/d_s) over the slots.
            const ExtensionTarget t = builder.mul_add_extension(prod, diff, sum);
            out.push_back(builder.mul_extension(selectors[1], t));
        }
    }
    return out;
}

}  // namespace trovek::recursion
