// The mining STARK of proof versions 2 and 3: one table of 1336 columns and
// 48 public inputs, constraint degree 3, fifteen logUp lookups (four range
// tables, the i8/u8 pair table, the matrix RAM and the chaining-value RAM),
// five preprocessed columns. The constraints are the AIR driver's
// (lumra_air.hpp); the trace comes from lumra_trace.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "holvex/api/public_params.hpp"
#include "holvex/circuit/lumra_air.hpp"
#include "holvex/circuit/lumra_program.hpp"
#include "holvex/circuit/utils/native_evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "holvex/circuit/utils/symbolic_evaluator.hpp"
#include "platform/error.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"
#include "vindra/stark.hpp"

namespace holvex::circuit::lumra_stark {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;

// Scale of the RAM lookups' address terms: values stay below 2^34.
inline constexpr std::uint64_t RAM_KEY_SCALE = std::uint64_t{1} << 34;
inline constexpr std::size_t NUM_LOOKUPS = 15;
inline constexpr std::size_t NUM_LOOKING_COLUMNS = 130;

// The prover-side description of one job.
struct LumraStarkConfig {
    api::proof_utils::CompiledPublicParams compiled;
    std::vector<lumra_program::RowLogic> rows;
    std::vector<lumra_program::BlakeRoundLogic> blake_rows;
    std::vector<lumra_program::JackpotLogic> jackpot_rows;
    std::vector<lumra_program::MatmulLogic> matmul_rows;

    // Compiles the statement for proving and builds its row program. Errors:
    // those of the row program, and a job whose matmul accumulators could
    // leave the signed 32-bit range that the trace fillers keep them in
    // (the constraints do not wrap, so such a trace could never be proved).
    static platform::Result<LumraStarkConfig> create(const api::proof::PublicProofParams& params);
    static platform::Result<LumraStarkConfig> from_compiled(api::proof_utils::CompiledPublicParams compiled);
};

// col value + scale * col index + scale * offset (the constant as the 64-bit
// product).
vindra::lookup::Column indexed_column(std::size_t value, std::size_t index, std::uint64_t scale, std::uint64_t offset);

// The fifteen lookups, in protocol order.
std::vector<vindra::lookup::Lookup> lumra_lookups();

struct LumraStark {
    static constexpr std::size_t COLUMNS = utils::row_view::NUM_COLUMNS;
    static constexpr std::size_t PUBLIC_INPUTS = lumra_air::PUBLIC_INPUTS;

    std::optional<LumraStarkConfig> config;
    lumra_air::Chips chips;

    std::size_t constraint_degree() const { return 3; }
    std::vector<vindra::lookup::Lookup> lookups() const { return lumra_lookups(); }

    template <class T, class U, class Consumer>
    void eval_constraints_packed(const vindra::stark::Frame<LumraStark, T, U>& frame, Consumer& consumer) const {
        utils::evaluator::NativeEvaluator<T, Consumer> ev(consumer);
        lumra_air::eval_constraints(chips, frame, ev);
    }

    // The same constraints written into the circuit under construction (the
    // in-circuit STARK verifier of recursion circuit 1).
    void eval_ext_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                          const vindra::stark::Frame<LumraStark, trovek::iop::ext_target::ExtensionTarget,
                                                     trovek::iop::ext_target::ExtensionTarget>& frame,
                          vindra::constraint_consumer::RecursiveConstraintConsumer& consumer) const {
        utils::symbolic_evaluator::SymbolicEvaluator ev(builder, consumer);
        lumra_air::eval_constraints(chips, frame, ev);
    }

    static std::vector<std::size_t> preprocessed_indices();

    // The verifier's own values of the preprocessed columns, in the order of
    // preprocessed_indices. Errors of the row program or of the column
    // generator are returned unchanged.
    static platform::Result<std::vector<PolynomialValues<GoldilocksField>>> preprocessed_columns(
        const api::proof_utils::CompiledPublicParams& compiled);
};

}  // namespace holvex::circuit::lumra_stark
