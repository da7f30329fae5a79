/*
 * Checks and fills one row of coset interpolation. The generator derives the shifted point and the
 * running barycentric pairs, and three evaluators (extension field, base field, circuit targets)
 * rebuild the same pairs chunk by chunk from the row's wires and emit their differences as
 * constraints. Each evaluator ties shifted · shift to the point, runs chunk 0 from (0, 1),
 * compares the result with intermediate pair i and restarts chunk i + 1 from those wires, then
 * compares with the evaluation value. The generator runs the same chunks from its own values and
 * writes them into those wires, so its witness meets the constraints.
 */
#include "trovek/gates/coset_interpolation.hpp"

#include <fmt/ranges.h>

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::coset_interpolation {

using iop::ext_target::ExtensionAlgebraTarget;

CosetInterpolationGate CosetInterpolationGate::with_max_degree(std::size_t subgroup_bits, std::size_t max_degree) {
    // The shape is sized first, so its panics on a bad max_degree or subgroup_bits happen before
    // any weights are computed.
    const CosetShape shape = shape_with_max_degree(subgroup_bits, max_degree);
    return CosetInterpolationGate(shape, subgroup_barycentric_weights(subgroup_bits));
}

std::string CosetInterpolationGate::debug() const {
    std::vector<std::uint64_t> weights;
    weights.reserve(weights_.size());
    // id() reuses this text, so the weights are part of the gate's identity along with the bits
    // and degree.
    for (const auto w : weights_) weights.push_back(w.canonical());
    return fmt::format(
        "CosetInterpolationGate {{ subgroup_bits: {}, degree: {}, barycentric_weights: [{}], _phantom: "
        "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }}",
        shape_.subgroup_bits, shape_.degree, fmt::join(weights, ", "));
}

std::string CosetInterpolationGate::id() const { return debug() + "<D=2>"; }

platform::Status CosetInterpolationGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    using iop::generator::detail::write_u64;
    write_u64(out, shape_.subgroup_bits);
    write_u64(out, shape_.degree);
    // The weight count precedes the weights so a reader can size the list; for a gate from
    // with_max_degree it is 2^subgroup_bits.
    write_u64(out, weights_.size());
    for (const auto w : weights_) write_u64(out, w.canonical());
    return {};
}

std::vector<QuadraticExtension> CosetInterpolationGate::eval_unfiltered(const EvaluationVars& vars) const {
    const CosetShape& s = shape_;
    const std::size_t n = s.num_points();
    std::vector<QuadraticExtension> out;
    out.reserve(s.num_constraints());
    // Here each wire value is an extension element, so a two-wire value becomes an
    // ExtensionAlgebra and each algebra difference yields two constraints (e0, e1): 2 + 4q + 2 =
    // 4q + 4 in all, matching num_constraints().
    auto push = [&](const ExtensionAlgebra& a) {
        out.push_back(a.e0);
        out.push_back(a.e1);
    };
    const QuadraticExtension shift = vars.wire(s.wire_shift());
    const ExtensionAlgebra point = vars.wire_algebra(s.wire_evaluation_point());
    const ExtensionAlgebra shifted = vars.wire_algebra(s.wire_shifted_evaluation_point());
    // This constrains point = shift · shifted, so shifted is point / shift. Interpolating over the
    // plain subgroup at point / shift gives the coset polynomial's value at point, which is why
    // the domain below carries no shift.
    push(point - shifted.scalar_mul(shift));

    const auto domain = GoldilocksField::power_of_two_subgroup(s.subgroup_bits);
    std::vector<ExtensionAlgebra> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = vars.wire_algebra(s.wire_value(i));

    // Chunk 0 covers d points from the constant start (0, 1), and later chunks cover d − 1 points
    // from wire inputs of degree 1, so each chunk's result has degree at most d. For n = 8, d = 4
    // the chunks are [0, 4), [4, 7) and [7, 8), with q = 2 intermediates.
    auto run_chunk = [&](std::size_t index, ExtensionAlgebra eval, ExtensionAlgebra prod) {
        const auto [a, b] = s.chunk(index);
        return partial_interpolate_ext_algebra(std::span(domain).subspan(a, b - a),
                                               std::span(values).subspan(a, b - a),
                                               std::span(weights_).subspan(a, b - a), shifted, eval, prod);
    };
    auto [eval, prod] = run_chunk(0, ExtensionAlgebra::zero(), ExtensionAlgebra::one());
    for (std::size_t i = 0; i < s.num_intermediates(); ++i) {
        const ExtensionAlgebra ie = vars.wire_algebra(s.wire_intermediate_eval(i));
        const ExtensionAlgebra ip = vars.wire_algebra(s.wire_intermediate_prod(i));
        // These check the pair just computed by chunk i against intermediate wire pair i, so they
        // must come before the pair is replaced.
        push(ie - eval);
        push(ip - prod);
        // Restarting from the wires ie and ip, not from the computed pair, is what keeps every
        // constraint's degree at d.
        std::tie(eval, prod) = run_chunk(i + 1, ie, ip);
    }
    // The last chunk is clamped to end at n by chunk(), and its eval must equal the claimed
    // evaluation value.
    push(vars.wire_algebra(s.wire_evaluation_value()) - eval);
    return out;
}

void CosetInterpolationGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars,
                                                      StridedConstraintConsumer& out) const {
    const CosetShape& s = shape_;
    const std::size_t n = s.num_points();
    // These are the same constraints over base-field wires: two wires form one QuadraticExtension,
    // and each difference yields its c0 and c1 in the same order as eval_unfiltered.
    auto push = [&](const QuadraticExtension& a) {
        out.one(a.c0);
        out.one(a.c1);
    };
    const GoldilocksField shift = vars.wire(s.wire_shift());
    const QuadraticExtension point = vars.wire_ext(s.wire_evaluation_point());
    const QuadraticExtension shifted = vars.wire_ext(s.wire_shifted_evaluation_point());
    // shift is a base element here, so this is an extension value times a base scalar.
    push(point - shifted * shift);

    const auto domain = GoldilocksField::power_of_two_subgroup(s.subgroup_bits);
    std::vector<QuadraticExtension> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = vars.wire_ext(s.wire_value(i));
    auto run_chunk = [&](std::size_t index, QuadraticExtension eval, QuadraticExtension prod) {
        const auto [a, b] = s.chunk(index);
        return partial_interpolate(std::span(domain).subspan(a, b - a), std::span(values).subspan(a, b - a),
                                   std::span(weights_).subspan(a, b - a), shifted, eval, prod);
    };
    auto [eval, prod] = run_chunk(0, QuadraticExtension::zero(), QuadraticExtension::one());
    for (std::size_t i = 0; i < s.num_intermediates(); ++i) {
        const QuadraticExtension ie = vars.wire_ext(s.wire_intermediate_eval(i));
        const QuadraticExtension ip = vars.wire_ext(s.wire_intermediate_prod(i));
        push(ie - eval);
        push(ip - prod);
        std::tie(eval, prod) = run_chunk(i + 1, ie, ip);
    }
    push(vars.wire_ext(s.wire_evaluation_value()) - eval);
}

namespace {
// The chunk step over targets, with the builder calls in the order the
// recursion circuits are built with.
std::pair<ExtensionAlgebraTarget, ExtensionAlgebraTarget> partial_interpolate_ext_algebra_target(
    CircuitBuilder& builder, std::span<const GoldilocksField> domain, std::span<const ExtensionAlgebraTarget> values,
    std::span<const GoldilocksField> weights, const ExtensionAlgebraTarget& x, ExtensionAlgebraTarget eval,
    ExtensionAlgebraTarget prod) {
    const GoldilocksField one = GoldilocksField::one();
    // This takes the shortest of the three lengths instead of panicking like check_slices;
    // run_chunk passes three subspans of the same length b − a.
    const std::size_t n = std::min({domain.size(), values.size(), weights.size()});
    for (std::size_t k = 0; k < n; ++k) {
        // Domain points and weights become builder constants, with the point embedded in the
        // lowest coordinate as in the native step.
        const auto xk = builder.constant_ext_algebra(ExtensionAlgebra(QuadraticExtension(domain[k])));
        const auto wk = builder.constant_extension(QuadraticExtension(weights[k]));
        const auto term = builder.sub_ext_algebra(x, xk);
        ExtensionAlgebraTarget weighted = builder.constant_ext_algebra(ExtensionAlgebra::zero());
        // weighted = wk · value, coordinate by coordinate: with weighted starting at zero,
        // arithmetic_extension(1, 1, wk, v_j, 0) is wk·v_j.
        for (std::size_t j = 0; j < 2; ++j) {
            weighted.components[j] =
                builder.arithmetic_extension(one, one, wk, values[k].components[j], weighted.components[j]);
        }
        // eval·term + weighted·prod is built as two mul_add calls, the first with a zero addend.
        // prod must still hold its old value here, so its update comes last.
        const auto t = builder.mul_add_ext_algebra(eval, term, builder.constant_ext_algebra(ExtensionAlgebra::zero()));
        eval = builder.mul_add_ext_algebra(weighted, prod, t);
        prod = builder.mul_add_ext_algebra(prod, term, builder.constant_ext_algebra(ExtensionAlgebra::zero()));
    }
    return {eval, prod};
}
}  // namespace

std::vector<ExtensionTarget> CosetInterpolationGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                             const EvaluationTargets& vars) const {
    const CosetShape& s = shape_;
    const std::size_t n = s.num_points();
    std::vector<ExtensionTarget> out;
    out.reserve(s.num_constraints());
    auto push = [&](const ExtensionAlgebraTarget& a) {
        out.push_back(a.components[0]);
        out.push_back(a.components[1]);
    };

    const ExtensionTarget shift = vars.wire(s.wire_shift());
    const ExtensionAlgebraTarget point = vars.wire_algebra(s.wire_evaluation_point());
    const ExtensionAlgebraTarget shifted = vars.wire_algebra(s.wire_shifted_evaluation_point());

    // -shift as an extension target: (-1, 0) * shift + 0.
    const Target neg_one_c0 = builder.constant(GoldilocksField::neg_one());
    const Target neg_one_c1 = builder.constant(GoldilocksField::zero());
    const ExtensionTarget zero = builder.zero_extension();
    const ExtensionTarget neg_shift = builder.arithmetic_extension(
        GoldilocksField::one(), GoldilocksField::zero(), ExtensionTarget{{neg_one_c0, neg_one_c1}}, shift, zero);
    // With c0 = c1 = 1 and addend point_k, this gives point_k − shift·shifted_k, the native first
    // constraint, once per algebra coordinate.
    for (std::size_t k = 0; k < 2; ++k) {
        out.push_back(builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), neg_shift,
                                                   shifted.components[k], point.components[k]));
    }

    const auto domain = GoldilocksField::power_of_two_subgroup(s.subgroup_bits);
    std::vector<ExtensionAlgebraTarget> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = vars.wire_algebra(s.wire_value(i));
    // The starting pair (0, 1) enters as constants, so chunk 0 goes through the same helper as the
    // later chunks.
    const auto initial_eval = builder.constant_ext_algebra(ExtensionAlgebra::zero());
    const auto initial_prod = builder.constant_ext_algebra(ExtensionAlgebra::one());

    auto run_chunk = [&](std::size_t index, ExtensionAlgebraTarget eval, ExtensionAlgebraTarget prod) {
        const auto [a, b] = s.chunk(index);
        return partial_interpolate_ext_algebra_target(builder, std::span(domain).subspan(a, b - a),
                                                      std::span(values).subspan(a, b - a),
                                                      std::span(weights_).subspan(a, b - a), shifted, eval, prod);
    };
    auto [eval, prod] = run_chunk(0, initial_eval, initial_prod);
    for (std::size_t i = 0; i < s.num_intermediates(); ++i) {
        const auto ie = vars.wire_algebra(s.wire_intermediate_eval(i));
        const auto ip = vars.wire_algebra(s.wire_intermediate_prod(i));
        push(builder.sub_ext_algebra(ie, eval));
        push(builder.sub_ext_algebra(ip, prod));
        std::tie(eval, prod) = run_chunk(i + 1, ie, ip);
    }
    push(builder.sub_ext_algebra(vars.wire_algebra(s.wire_evaluation_value()), eval));
    return out;
}

std::vector<WitnessGeneratorRef> CosetInterpolationGate::generators(std::size_t row,
                                                                    std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    // One generator per row holds the gate, for its shape and weights, and the unshifted subgroup
    // as its interpolation domain.
    out.push_back(iop::generator::adapt(
        InterpolationGenerator{row, *this, GoldilocksField::power_of_two_subgroup(shape_.subgroup_bits)}));
    return out;
}

std::vector<Target> InterpolationGenerator::dependencies() const {
    const CosetShape& s = gate.shape();
    std::vector<Target> deps;
    // The shifted point, intermediate pairs and evaluation value are written by run_once, so only
    // inputs are listed: 3 + 2n targets, for example 19 for n = 8.
    deps.reserve(3 + 2 * s.num_points());
    deps.push_back(Target::wire(row, s.wire_shift()));
    deps.push_back(Target::wire(row, s.wire_evaluation_point()));
    deps.push_back(Target::wire(row, s.wire_evaluation_point() + 1));
    for (std::size_t i = 0; i < s.num_points(); ++i) {
        deps.push_back(Target::wire(row, s.wire_value(i)));
        deps.push_back(Target::wire(row, s.wire_value(i) + 1));
    }
    return deps;
}

platform::Status InterpolationGenerator::run_once(const PartitionWitness& witness, GeneratedValues& out) const {
    const CosetShape& s = gate.shape();
    auto ext_at = [&](std::size_t w) { return ExtensionTarget::from_range(row, w, w + 2); };
    const QuadraticExtension point = witness.get_extension_target(ext_at(s.wire_evaluation_point()));
    const GoldilocksField shift = witness.get_target(Target::wire(row, s.wire_shift()));
    const GoldilocksField shift_inv = shift.inverse();
    // shifted = point · shift⁻¹ makes the first constraint, point − shifted · shift, zero.
    const QuadraticExtension shifted = point * shift_inv;
    out.set_extension_target(ext_at(s.wire_shifted_evaluation_point()), shifted);

    const std::size_t n = s.num_points();
    std::vector<QuadraticExtension> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = witness.get_extension_target(ext_at(s.wire_value(i)));
    const auto& weights = gate.barycentric_weights();
    auto run_chunk = [&](std::size_t index, QuadraticExtension eval, QuadraticExtension prod) {
        const auto [a, b] = s.chunk(index);
        return partial_interpolate(std::span(interpolation_domain).subspan(a, b - a),
                                   std::span(values).subspan(a, b - a), std::span(weights).subspan(a, b - a), shifted,
                                   eval, prod);
    };
    auto [eval, prod] = run_chunk(0, QuadraticExtension::zero(), QuadraticExtension::one());
    for (std::size_t i = 0; i < s.num_intermediates(); ++i) {
        // Pair i is written after chunk i and before chunk i + 1, which is exactly what the
        // constraint ie − eval checks. Continuing from the computed pair equals continuing from
        // the wire just written.
        out.set_extension_target(ext_at(s.wire_intermediate_eval(i)), eval);
        out.set_extension_target(ext_at(s.wire_intermediate_prod(i)), prod);
        std::tie(eval, prod) = run_chunk(i + 1, eval, prod);
    }
    // For n = 2 the shape has no intermediates, and chunk 0 alone gives this value.
    out.set_extension_target(ext_at(s.wire_evaluation_value()), eval);
    return {};
}

platform::Status InterpolationGenerator::serialize(std::vector<std::uint8_t>& out,
                                                   const CommonCircuitData& common) const {
    // The row comes first, directly followed by the gate's own fields: bits, degree, weight count
    // and weights.
    iop::generator::detail::write_u64(out, row);
    return gate.serialize(out, common);
}

// The domain is printed in canonical form after the gate's debug text, which already lists the
// weights.
std::string InterpolationGenerator::debug() const {
    std::vector<std::uint64_t> domain;
    for (const auto x : interpolation_domain) domain.push_back(x.canonical());
    return fmt::format(
        "InterpolationGenerator {{ row: {}, gate: {}, interpolation_domain: [{}], _phantom: "
        "PhantomData<trovek_field::goldilocks_field::GoldilocksField> }}",
        row, gate.debug(), fmt::join(domain, ", "));
}

}  // namespace trovek::gates::coset_interpolation
