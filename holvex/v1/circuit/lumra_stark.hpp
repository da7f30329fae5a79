// The version-1 mining STARK: 1330 columns, 40 public inputs, four
// preprocessed columns, fifteen logUp lookups (246 helper columns with three
// challenges), constraint degree 3, no cross-table lookups. Its constraints
// are the version-1 AIR. A value built for a job also carries that job's row
// program, split column-wise for the trace fillers; the shape-only methods
// read no field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "holvex/circuit/utils/native_evaluator.hpp"
#include "holvex/v1/api/compiled_params.hpp"
#include "holvex/v1/circuit/lumra_air.hpp"
#include "holvex/v1/circuit/lumra_program.hpp"
#include "holvex/v1/circuit/utils/symbolic_evaluator.hpp"
#include "platform/error.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"
#include "vindra/stark.hpp"

namespace holvex::v1::circuit::lumra_stark {

using F = trovek::field::GoldilocksField;

// value_col + scale (index_col + offset).
vindra::lookup::Column indexed_column(std::size_t value_col, std::size_t index_col, std::uint64_t scale,
                                      std::uint64_t offset);

inline constexpr std::size_t NUM_LOOKUPS = 15;
inline constexpr std::uint64_t RAM_KEY_SCALE = std::uint64_t{1} << 32;

struct LumraStark {
    static constexpr std::size_t COLUMNS = lumra_layout::COLUMNS;
    static constexpr std::size_t PUBLIC_INPUTS = lumra_layout::PUBLIC_INPUTS;

    api::proof_utils::CompiledPublicParams compiled;
    std::vector<lumra_program::BlakeRoundLogic> blake_logic;
    std::vector<lumra_program::JackpotLogic> jackpot_logic;
    std::vector<lumra_program::MatmulLogic> matmul_logic;
    std::vector<chip::blake3::program::AuxiliaryCvLocation> cv_locations;
    std::vector<chip::blake3::program::AuxiliaryMsgLocation> msg_locations;
    std::vector<lumra_program::RowLogic> rows;
    std::array<std::int32_t, 4> accumulator_seed{};

    std::size_t constraint_degree() const { return lumra_air::CONSTRAINT_DEGREE; }
    std::vector<vindra::lookup::Lookup> lookups() const;

    template <class T, class U, class Consumer>
    void eval_constraints_packed(const vindra::stark::Frame<LumraStark, T, U>& frame, Consumer& consumer) const {
        holvex::circuit::utils::evaluator::NativeEvaluator<T, Consumer> ev(consumer);
        lumra_air::eval_constraints(frame, ev);
    }

    // The same constraints written into the circuit under construction (the
    // in-circuit STARK verifier of recursion circuit 1).
    void eval_ext_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                          const vindra::stark::Frame<LumraStark, trovek::iop::ext_target::ExtensionTarget,
                                                     trovek::iop::ext_target::ExtensionTarget>& frame,
                          vindra::constraint_consumer::RecursiveConstraintConsumer& consumer) const {
        utils::symbolic_evaluator::SymbolicEvaluator ev(builder, consumer);
        lumra_air::eval_constraints(frame, ev);
    }

    // The verifier's recomputation: the columns 11, 61, 89, 1187 over all rows.
    // Errors: the row program's, and "generate_preprocessed returned columns
    // {} but preprocessed_indices() expects {}".
    static platform::Result<std::vector<trovek::field::PolynomialValues<F>>> preprocessed_columns(
        const api::proof_utils::CompiledPublicParams& compiled);
};

// The STARK of one job (prover side) from its compiled statement
// (PublicProofParams::compile, which the caller runs); the row program's
// error is returned unchanged.
platform::Result<LumraStark> new_lumra_stark(api::proof_utils::CompiledStatement statement);

}  // namespace holvex::v1::circuit::lumra_stark
