// The circuit side of the Stark interface, used only by the in-circuit
// verifier:
//   - void eval_ext_circuit(CircuitBuilder&, const Frame<S, ExtensionTarget,
//     ExtensionTarget>&, RecursiveConstraintConsumer&) const: the AIR
//     constraints as builder calls, emitted in exactly the order of the
//     native eval_constraints_packed (the fold is order-sensitive);
//   - optionally fri_instance_target(builder, zeta, g, num_ctl_helper_polys,
//     num_ctl_zs, config), else the standard layout below.
// A STARK without eval_ext_circuit can be proved but not verified in a circuit.
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "vindra/config.hpp"
#include "vindra/recursive_constraint_consumer.hpp"
#include "vindra/stark.hpp"

namespace vindra::stark {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;

template <class S>
concept CircuitStark = Stark<S> && requires(const S& s, CircuitBuilder& builder,
                                            const Frame<S, ExtensionTarget, ExtensionTarget>& frame,
                                            constraint_consumer::RecursiveConstraintConsumer& consumer) {
    s.eval_ext_circuit(builder, frame, consumer);
};

// The circuit twin of standard_fri_instance: the same oracles and batches,
// with g zeta as one extension operation 1 * (g, 0) * zeta + 0 * zero.
template <Stark S>
trovek::fri::structure::FriInstanceInfoTarget standard_fri_instance_target(
    const S& stark, CircuitBuilder& builder, ExtensionTarget zeta, Target g, std::size_t num_ctl_helper_polys,
    std::size_t num_ctl_zs, const config::StarkConfig& config) {
    using trovek::field::GoldilocksField;
    FriLayout layout = standard_fri_layout(stark, num_ctl_helper_polys, num_ctl_zs, config);
    trovek::fri::structure::FriInstanceInfoTarget instance;
    instance.oracles = std::move(layout.oracles);
    const ExtensionTarget g_ext = builder.convert_to_ext(g);
    const ExtensionTarget zero = builder.zero_extension();
    const ExtensionTarget zeta_next =
        builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), g_ext, zeta, zero);
    instance.batches.push_back({zeta, std::move(layout.at_zeta)});
    instance.batches.push_back({zeta_next, std::move(layout.at_next)});
    return instance;
}

// The STARK's own fri_instance_target when it has one, else the standard layout.
template <Stark S>
trovek::fri::structure::FriInstanceInfoTarget fri_instance_target(const S& stark, CircuitBuilder& builder,
                                                                  ExtensionTarget zeta, Target g,
                                                                  std::size_t num_ctl_helper_polys,
                                                                  std::size_t num_ctl_zs,
                                                                  const config::StarkConfig& config) {
    if constexpr (requires { stark.fri_instance_target(builder, zeta, g, num_ctl_helper_polys, num_ctl_zs, config); }) {
        return stark.fri_instance_target(builder, zeta, g, num_ctl_helper_polys, num_ctl_zs, config);
    } else {
        return standard_fri_instance_target(stark, builder, zeta, g, num_ctl_helper_polys, num_ctl_zs, config);
    }
}

}  // namespace vindra::stark
