// The two gates of the PLONK lookup argument. Neither has constraints of its
// own: that every looked-up pair occurs in its table is proved by the lookup
// argument with the lookup selector polynomials.
//
//  - LookupGate: num_slots (input, output) pairs per row (wires 2i, 2i + 1).
//  - LookupTableGate: num_slots table entries per row (wires 3i input,
//    3i + 1 output, 3i + 2 multiplicity, the last written by the prover).
//    A table of n entries fills R = ceil(n / num_slots) rows T0 .. T0 + R - 1
//    (T0 = last_lut_row) from the top down: slot s of row r holds entry
//    (T0 + R - 1 - r) * num_slots + s, or entry 0 past the end.
//
// Only a registered table brings these gates into a circuit; the circuits of
// this system register none.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/gates/lut.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/plonk/circuit_config.hpp"

namespace trovek::gates::lookup {

using namespace gate;  // NOLINT: the gate vocabulary
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;
using lut::LutHash;
using lut::LutRef;
using plonk::circuit_data::CircuitConfig;

// Gates without constraints: every evaluation form is empty.
class ConstraintFreeGate : public Gate {
public:
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars&) const override { return {}; }
    void eval_unfiltered_base_one(const EvaluationVarsBase&, StridedConstraintConsumer&) const override {
        platform::panic("use eval_unfiltered_base_packed instead");
    }
    std::vector<GoldilocksField> eval_unfiltered_base_batch(const EvaluationVarsBaseBatch&) const override {
        return {};
    }
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder&, const EvaluationTargets&) const override {
        return {};
    }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 0; }
    std::size_t num_constraints() const override { return 0; }
};

class LookupGate final : public ConstraintFreeGate {
public:
    LookupGate(LutRef lut, std::size_t num_slots);
    // num_slots = num_routed_wires / 2.
    static LookupGate new_from_table(const CircuitConfig& config, LutRef lut);

    std::size_t num_slots() const { return num_slots_; }
    const LutRef& lut() const { return lut_; }
    const LutHash& lut_hash() const { return lut_hash_; }

    std::string id() const override;
    // num_slots, table index, lut_hash; "The associated lookup table couldn't
    // be found." (panic) when the table is not among the circuit's tables.
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 2 * num_slots_; }

private:
    LutRef lut_;
    std::size_t num_slots_;
    LutHash lut_hash_;
};

class LookupTableGate final : public ConstraintFreeGate {
public:
    LookupTableGate(LutRef lut, std::size_t num_slots, std::size_t last_lut_row);
    // num_slots = num_routed_wires / 3.
    static LookupTableGate new_from_table(const CircuitConfig& config, LutRef lut, std::size_t last_lut_row);

    std::size_t num_slots() const { return num_slots_; }
    std::size_t last_lut_row() const { return last_lut_row_; }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 3 * num_slots_; }

private:
    LutRef lut_;
    std::size_t num_slots_;
    LutHash lut_hash_;
    std::size_t last_lut_row_;
};

// Writes the table output for the looked-up input of one slot; an input
// missing from the table is the error "Incorrect input value provided".
struct LookupGenerator {
    std::size_t row = 0;
    LutRef lut;
    std::size_t slot_nb = 0;

    std::string id() const { return "LookupGenerator"; }
    std::vector<Target> dependencies() const { return {Target::wire(row, 2 * slot_nb)}; }
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const;
};

// Writes the table entry of one slot of a table row (not its multiplicity).
struct LookupTableGenerator {
    std::size_t row = 0;
    LutRef lut;
    std::size_t slot_nb = 0;
    std::size_t num_slots = 0;
    std::size_t last_lut_row = 0;

    std::string id() const { return "LookupTableGenerator"; }
    std::vector<Target> dependencies() const { return {}; }
    // "Empty LUTs are not supported." (panic) for an empty table.
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const;
};

}  // namespace trovek::gates::lookup
