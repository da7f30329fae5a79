/*
 * Checks that the chip constraints evaluate the same way under three evaluators, and that each
 * chip emits its constants before any arithmetic. eval_chips runs every chip on one row pair
 * through a single evaluator type. It hands the packed control outputs, the input bytes and the
 * matmul accumulators on to the chips that consume them. The first test folds the recorded
 * constraint values by Horner's rule with each alpha and compares the result with the base and
 * extension accumulators. The second test moves the row cursor to each chip's columns and compares
 * the first ops logged.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "holvex/circuit/chip/blake3/constraints.hpp"
#include "holvex/circuit/chip/input/constraints.hpp"
#include "holvex/circuit/chip/jackpot/constraints.hpp"
#include "holvex/circuit/chip/matmul/constraints.hpp"
#include "holvex/circuit/chip/packed_control.hpp"
#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "vindra/evaluation_frame.hpp"

namespace {

using namespace holvex::circuit;
using namespace holvex::circuit::test_support;

// Every chip in layout order on one row pair, handing values on as the AIR
// does.
template <class E, class V = typename E::Value>
void eval_chips(E& ev, std::span<const V> local, std::span<const V> next, std::span<const V> pi) {
    using Frame = vindra::evaluation_frame::StarkFrame<V, V, NUM_COLUMNS, 48>;
    // The blake3, matmul and jackpot chips also read the frame, which holds local, next and the
    // public inputs; the table chips only read the row view and next.
    const auto frame = Frame::from_values(local, next, pi);
    // The view's cursor starts at column 0 and each chip advances it past the columns it reads, so
    // the call order must follow the column layout or the final position check fails.
    RowView<const V> view(local);
    chip::table_chips::RangeTableChip<0, 0, 255>::eval_constraints(view, next, ev);
    chip::table_chips::RangeTableChip<2, 0, 8191>::eval_constraints(view, next, ev);
    chip::table_chips::RangeTableChip<4, -64, 64>::eval_constraints(view, next, ev);
    chip::table_chips::RangeTableChip<6, -128, 127>::eval_constraints(view, next, ev);
    chip::table_chips::I8U8Chip::eval_constraints(view, next, ev);
    // ctl carries the blake3 and jackpot control values, so this chip must run before both of
    // those chips.
    const auto ctl = chip::packed_control::ControlAndMatIDPackedChip::eval_constraints(ev, view);
    chip::table_chips::MonotonicIncrement<50>::eval_constraints(view, next, ev);
    const auto bytes = chip::input::constraints::eval_constraints(ev, view);
    chip::blake3::constraints::eval_constraints(ev, frame, view, ctl.blake3, std::span<const V>(bytes));
    const auto acc = chip::matmul::constraints::eval_constraints(ev, frame, view);
    chip::jackpot::constraints::eval_constraints(ev, frame, view, std::span<const V>(acc), ctl.jackpot);
    // Every column must have been consumed exactly once by the chips above.
    EXPECT_EQ(view.pos(), NUM_COLUMNS);
}

// On random base-field rows: the native base evaluator, the native extension
// evaluator on the embedded values and the generic operation definitions
// (the form a circuit evaluator follows) fold to the same accumulators.
TEST(EvaluatorAgreement, BaseExtensionAndGenericFormsAgreeOnAllChips) {
    // A fixed seed makes every run see the same rows and alphas.
    std::mt19937_64 rng(21);
    auto rand_f = [&] { return F(rng() % F::ORDER); };
    const std::array<F, 3> alphas = {rand_f(), rand_f(), rand_f()};
    // The extension alphas are the base alphas embedded, so every extension accumulator should
    // equal the embedding of the matching base accumulator.
    const std::array<QE, 3> ext_alphas = {QE(alphas[0]), QE(alphas[1]), QE(alphas[2])};
    const F z_last = rand_f(), l0 = rand_f(), l_last = rand_f();
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<F> local(NUM_COLUMNS), next(NUM_COLUMNS), pi(48);
        for (auto* v : {&local, &next, &pi}) {
            for (auto& x : *v) x = rand_f();
        }
        vindra::constraint_consumer::ConstraintConsumer<F> cb(alphas, z_last, l0, l_last);
        utils::evaluator::BaseEvaluator eb(cb);
        eval_chips(eb, std::span<const F>(local), std::span<const F>(next), std::span<const F>(pi));

        // The same random rows are embedded into the extension field for the second evaluator.
        const std::vector<QE> ql(local.begin(), local.end()), qn(next.begin(), next.end()), qp(pi.begin(), pi.end());
        vindra::constraint_consumer::ConstraintConsumer<QE> ce(ext_alphas, QE(z_last), QE(l0), QE(l_last));
        utils::evaluator::ExtensionEvaluator ee(ce);
        eval_chips(ee, std::span<const QE>(ql), std::span<const QE>(qn), std::span<const QE>(qp));

        // The recording evaluator keeps each constraint value in emission order, which the manual
        // fold below relies on.
        RecordingEvaluator<F> rec(l0, l_last, z_last);
        eval_chips(rec, std::span<const F>(local), std::span<const F>(next), std::span<const F>(pi));
        // 1417 constraints in total; any chip adding or dropping a constraint changes this sum.
        EXPECT_EQ(rec.values.size(), 22u + 33 + 3 + 1264 + 23 + 72);
        for (std::size_t k = 0; k < 3; ++k) {
            F folded = F(0);
            // Horner fold, oldest value first: with values 2 then 3 and alpha 5, (0*5+2)*5+3 = 13,
            // i.e. 2*5+3.
            for (const F& c : rec.values) folded = folded * alphas[k] + c;
            EXPECT_EQ(cb.accumulator_values()[k], folded);
            EXPECT_EQ(ce.accumulator_values()[k], QE(folded));
        }
    }
}

// Each chip makes its constants first, in its fixed order (in the circuit
// they are created before any arithmetic of the chip).
TEST(EvaluatorAgreement, ChipsMakeTheirConstantsFirst) {
    // The rows are zero because only the order of logged ops is checked, not their values.
    const std::vector<F> row(NUM_COLUMNS), pi(48);
    const std::span<const F> local(row);
    using Frame = vindra::evaluation_frame::StarkFrame<F, F, NUM_COLUMNS, 48>;
    const auto frame = Frame::from_values(local, local, pi);
    // Builds the names c0 through c16 (17 entries) followed by the given extra constants.
    auto small_then = [](std::vector<std::string> more) {
        std::vector<std::string> out;
        for (int i = 0; i <= 16; ++i) out.push_back("c" + std::to_string(i));
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    // Clamping to ops.size() keeps a short log from reading past its end, so it compares unequal
    // instead.
    auto prefix = [](const std::vector<std::string>& ops, std::size_t n) {
        return std::vector<std::string>(ops.begin(), ops.begin() + static_cast<long>(std::min(n, ops.size())));
    };
    OpLog ev;
    // The cursor starts at column 11, where this test places the packed control chip's columns.
    RowView<const F> view(local, 11);
    const auto ctl = chip::packed_control::ControlAndMatIDPackedChip::eval_constraints(ev, view);
    // 19 = the 17 small constants plus c8192 and c67108864.
    EXPECT_EQ(prefix(ev.take(), 19), small_then({"c8192", "c67108864"}));
    view.set_pos(51);
    const auto bytes = chip::input::constraints::eval_constraints(ev, view);
    EXPECT_EQ(prefix(ev.take(), 2), (std::vector<std::string>{"c129", "c256"}));
    chip::blake3::constraints::eval_constraints(ev, frame, view, ctl.blake3, std::span<const F>(bytes));
    // 18 = the 17 small constants plus c256.
    EXPECT_EQ(prefix(ev.take(), 18), small_then({"c256"}));
    const auto m = chip::matmul::constraints::eval_constraints(ev, frame, view);
    auto expect = small_then({"c8192", "c67108864"});
    // The matmul chip makes c256 before the small constants, giving 1 + 17 + 2 = 20 names.
    expect.insert(expect.begin(), "c256");
    EXPECT_EQ(prefix(ev.take(), 20), expect);
    (void)m;
}

}  // namespace
