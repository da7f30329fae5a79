/*
 * Raises base to the power e in circuit by e successive extension multiplications starting from
 * one, so e = 0 yields one.
 */
#include "trovek/plonk/circuit_builder.hpp"
namespace trovek::plonk::circuit_builder {
ExtensionTarget CircuitBuilder::exp_u64_extension(ExtensionTarget base, std::uint64_t e) {
    ExtensionTarget acc = one_extension();
    for (std::uint64_t i = 0; i < e; ++i) acc = mul_extension(acc, base);
    return acc;
}
}
