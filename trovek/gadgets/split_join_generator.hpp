// WireSplitGenerator: the witness side of the builder's split_le gadget.
// Splits the canonical value of `integer` over the base-sum rows in `gates`,
// num_limbs bits per row, lowest bits first (with num_limbs >= 64 the first
// row takes the whole value and later rows 0). Bits left over after the last
// row are dropped without error.
#pragma once

#include <string>

#include <fmt/ranges.h>
#include <vector>

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gadgets::split_join {

using field::GoldilocksField;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

struct WireSplitGenerator {
    Target integer;
    std::vector<std::size_t> gates;
    std::size_t num_limbs = 0;

    std::string id() const { return "WireSplitGenerator"; }
    std::vector<Target> dependencies() const { return {integer}; }
    platform::Status run_once(const PartitionWitness& w, GeneratedValues& out) const {
        std::uint64_t v = w.get_target(integer).canonical();
        for (std::size_t g : gates) {
            std::uint64_t chunk;
            if (num_limbs >= 64) {
                chunk = v;
                v = 0;
            } else {
                chunk = v & ((std::uint64_t{1} << num_limbs) - 1);
                v >>= num_limbs;
            }
            out.set_target(Target::wire(g, 0), GoldilocksField(chunk));
        }
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const plonk::circuit_data::CommonCircuitData&) const {
        integer.write_bytes(out);
        iop::generator::detail::write_u64(out, gates.size());
        for (std::size_t g : gates) iop::generator::detail::write_u64(out, g);
        iop::generator::detail::write_u64(out, num_limbs);
        return {};
    }
    std::string debug() const {
        return fmt::format("WireSplitGenerator {{ integer: {}, gates: [{}], num_limbs: {} }}", integer,
                           fmt::join(gates, ", "), num_limbs);
    }
};

}  // namespace trovek::gadgets::split_join
