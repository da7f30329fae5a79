// CircuitConfig: the shape of a PLONK circuit over the Goldilocks field with
// extension degree 2 (wires per row, routed wires, constants per row) and the
// soundness settings of its proofs.
//
// The two production configurations are those of the recursion circuits;
// the standard configuration is a wide one (80 routed wires) for tests of
// gates that need many routed wires.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trovek/fri/config.hpp"

namespace trovek::plonk::circuit_data {

// The FRI settings a circuit configuration carries are the FRI layer's.
using fri::FriConfig;
using fri::reduction_strategies::ConstantArityBits;
using fri::reduction_strategies::Fixed;
using fri::reduction_strategies::FriReductionStrategy;
using fri::reduction_strategies::MinSize;

struct CircuitConfig {
    std::size_t num_wires = 0;
    std::size_t num_routed_wires = 0;
    std::size_t num_constants = 0;
    bool use_base_arithmetic_gate = true;
    std::size_t security_bits = 0;
    std::size_t num_challenges = 0;
    bool zero_knowledge = false;
    std::size_t max_quotient_degree_factor = 0;
    FriConfig fri_config;

    friend bool operator==(const CircuitConfig&, const CircuitConfig&) = default;

    // ceil((120 - pow_bits) / rate_bits): the query rounds that reach 120
    // bits with the given rate and proof-of-work bits.
    static std::size_t query_rounds_for_120_bits(std::size_t rate_bits, std::uint32_t pow_bits);

    // Recursion circuit 1 (verifies the STARK; Poseidon, no zero knowledge)
    // and circuit 2 (verifies circuit 1; zero knowledge), each with its stage
    // parameters. Defaults: (3, 18) and (7, 22).
    static CircuitConfig recursion_circuit_1(std::size_t rate_bits = 3, std::uint32_t pow_bits = 18);
    static CircuitConfig recursion_circuit_2(std::size_t rate_bits = 7, std::uint32_t pow_bits = 22);

    // 135 wires, 80 routed, 2 constants, 100-bit security, 2 challenges,
    // rate 3, cap height 4, 16 proof-of-work bits, 28 query rounds,
    // ConstantArityBits(4, 5).
    static CircuitConfig standard_recursion_config();
};

}  // namespace trovek::plonk::circuit_data
