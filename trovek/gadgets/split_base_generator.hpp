// BaseSumGenerator (base 2): recomposes a value from its bits, the witness
// side of the builder's le_sum gadget. Writes sum_i bit_i 2^i to wire
// (row, 0); the first limb is the least significant bit. A limb value other
// than 0 or 1 panics with "not a bool".
#pragma once

#include <string>
#include <vector>

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gadgets::split_base {

using field::GoldilocksField;
using iop::generator::GeneratedValues;
using iop::target::BoolTarget;
using iop::target::Target;
using iop::witness::PartitionWitness;

struct BaseSumGenerator {
    static constexpr std::size_t B = 2;
    std::size_t row = 0;
    std::vector<BoolTarget> limbs;  // least significant first

    std::string id() const { return fmt::format("BaseSumGenerator + Base: {}", B); }
    std::vector<Target> dependencies() const {
        std::vector<Target> d;
        for (const auto& l : limbs) d.push_back(l.target);
        return d;
    }
    platform::Status run_once(const PartitionWitness& w, GeneratedValues& out) const {
        GoldilocksField acc = GoldilocksField::zero();
        for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
            acc = acc * GoldilocksField(B) + (w.get_bool_target(*it) ? GoldilocksField::one() : GoldilocksField::zero());
        }
        out.set_target(Target::wire(row, 0), acc);
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const plonk::circuit_data::CommonCircuitData&) const {
        iop::generator::detail::write_u64(out, row);
        iop::generator::detail::write_u64(out, limbs.size());
        for (const auto& l : limbs) l.target.write_bytes(out);
        return {};
    }
    std::string debug() const {
        std::string ls;
        for (std::size_t i = 0; i < limbs.size(); ++i) ls += (i ? ", " : "") + fmt::format("{}", limbs[i]);
        return fmt::format("BaseSumGenerator {{ row: {}, limbs: [{}] }}", row, ls);
    }
};

}  // namespace trovek::gadgets::split_base
