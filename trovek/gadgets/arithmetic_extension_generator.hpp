// QuotientGeneratorExtension: the witness side of the builder's extension
// division gadget; quotient = numerator / denominator in the quadratic
// extension. A zero denominator panics with "Tried to invert zero".
#pragma once

#include <string>
#include <vector>

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gadgets::arithmetic_extension {

using iop::ext_target::ExtensionTarget;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

struct QuotientGeneratorExtension {
    ExtensionTarget numerator;
    ExtensionTarget denominator;
    ExtensionTarget quotient;

    std::string id() const { return "QuotientGeneratorExtension"; }
    // These four limbs are exactly what run_once reads; quotient is only written, never read.
    std::vector<Target> dependencies() const {
        return {numerator.limbs[0], numerator.limbs[1], denominator.limbs[0], denominator.limbs[1]};
    }
    platform::Status run_once(const PartitionWitness& w, GeneratedValues& out) const {
        // E.g. numerator one and denominator 4 give quotient 1/4, the field inverse of 4, which is
        // how div_add_extension uses it.
        const auto q = w.get_extension_target(numerator) * w.get_extension_target(denominator).inverse();
        out.set_extension_target(quotient, q);
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const plonk::circuit_data::CommonCircuitData&) const {
        // Six targets in fixed order: numerator, denominator, quotient, limb 0 before limb 1 in
        // each; the circuit data argument is not used.
        for (const auto* e : {&numerator, &denominator, &quotient}) {
            e->limbs[0].write_bytes(out);
            e->limbs[1].write_bytes(out);
        }
        return {};
    }
    std::string debug() const {
        return fmt::format("QuotientGeneratorExtension {{ numerator: {}, denominator: {}, quotient: {} }}", numerator,
                           denominator, quotient);
    }
};

}  // namespace trovek::gadgets::arithmetic_extension
