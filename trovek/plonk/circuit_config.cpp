/*
 * Builds the fixed circuit configurations. The two recursion configurations share one body and
 * differ only in routed wires and zero knowledge. Their FRI rate and proof-of-work bits are
 * arguments, and the query-round count is derived from those two values. The standard
 * configuration is fully fixed.
 */
#include "trovek/plonk/circuit_config.hpp"

namespace trovek::plonk::circuit_data {

// Subtracts the proof-of-work bits from 120 and then rounds up the division by rate_bits. For (3,
// 18): 102 / 3 = 34 rounds. For (7, 22): 98 / 7 = 14 rounds. pow_bits of 120 or more gives 0
// rounds. rate_bits must be nonzero.
std::size_t CircuitConfig::query_rounds_for_120_bits(std::size_t rate_bits, std::uint32_t pow_bits) {
    const std::size_t remaining = pow_bits >= 120 ? 0 : 120 - pow_bits;
    return (remaining + rate_bits - 1) / rate_bits;
}

namespace {
// Cap height 5 and ConstantArityBits{3, 7} are common to both recursion circuits.
CircuitConfig recursion_config(std::size_t routed, bool zk, std::size_t rate_bits, std::uint32_t pow_bits) {
    CircuitConfig c;
    c.num_wires = 135;
    c.num_routed_wires = routed;
    c.num_constants = 2;
    c.use_base_arithmetic_gate = true;
    c.security_bits = 120;
    c.num_challenges = 3;
    c.zero_knowledge = zk;
    c.max_quotient_degree_factor = 8;
    c.fri_config = FriConfig{rate_bits, 5, pow_bits, ConstantArityBits{3, 7},
                             CircuitConfig::query_rounds_for_120_bits(rate_bits, pow_bits)};
    return c;
}
}  // namespace

CircuitConfig CircuitConfig::recursion_circuit_1(std::size_t rate_bits, std::uint32_t pow_bits) {
    return recursion_config(37, false, rate_bits, pow_bits);
}

CircuitConfig CircuitConfig::recursion_circuit_2(std::size_t rate_bits, std::uint32_t pow_bits) {
    return recursion_config(34, true, rate_bits, pow_bits);
}

CircuitConfig CircuitConfig::standard_recursion_config() {
    CircuitConfig c;
    c.num_wires = 135;
    c.num_routed_wires = 80;
    c.num_constants = 2;
    c.use_base_arithmetic_gate = true;
    c.security_bits = 100;
    c.num_challenges = 2;
    c.zero_knowledge = false;
    c.max_quotient_degree_factor = 8;
    // The 28 query rounds are fixed here rather than derived; with rate 3 and 16 proof-of-work
    // bits, 3 * 28 + 16 = 100, the configured security bits.
    c.fri_config = FriConfig{3, 4, 16, ConstantArityBits{4, 5}, 28};
    return c;
}

}  // namespace trovek::plonk::circuit_data
