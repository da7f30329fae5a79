// Constraint evaluation of the mining STARK's chips, one row at a time on one
// thread, with the base-field evaluator (the quotient's inner loop) and the
// extension evaluator (the transcript-binding point). Each iteration builds a
// fresh consumer with three challenges, as the quotient does per point, and
// evaluates one row pair taken round-robin from 64 random rows. The baseline
// is the consumer alone absorbing as many precomputed constraints as all
// chips emit per row (1417), so the ratio shows what the chip arithmetic
// costs on top of the fold that no evaluator can avoid.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <span>
#include <vector>

#include "holvex/circuit/chip/blake3/constraints.hpp"
#include "holvex/circuit/chip/input/constraints.hpp"
#include "holvex/circuit/chip/jackpot/constraints.hpp"
#include "holvex/circuit/chip/matmul/constraints.hpp"
#include "holvex/circuit/chip/packed_control.hpp"
#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/circuit/utils/native_evaluator.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/evaluation_frame.hpp"

namespace {

using namespace holvex::circuit;
using F = trovek::field::GoldilocksField;
using QE = trovek::field::QuadraticExtension;
using utils::row_view::NUM_COLUMNS;
using utils::row_view::RowView;

constexpr std::size_t ROWS = 64;
// Tables 22, packed control 33, input 3, BLAKE3 1264, matmul 23, jackpot 72.
constexpr std::size_t ALL_CONSTRAINTS = 22 + 33 + 3 + 1264 + 23 + 72;

template <class P>
P random_value(std::mt19937_64& rng) {
    if constexpr (std::is_same_v<P, F>) {
        return F(rng() % F::ORDER);
    } else {
        return QE(F(rng() % F::ORDER), F(rng() % F::ORDER));
    }
}

template <class P>
struct Rows {
    std::vector<std::vector<P>> rows;
    std::vector<P> pi;
    std::array<P, 3> alphas;
    Rows() {
        std::mt19937_64 rng(1);
        rows.assign(ROWS, std::vector<P>(NUM_COLUMNS));
        for (auto& r : rows) {
            for (auto& v : r) v = random_value<P>(rng);
        }
        pi.resize(48);
        for (auto& v : pi) v = random_value<P>(rng);
        for (auto& a : alphas) a = random_value<P>(rng);
    }
};

enum class Chip { Tables, Control, Input, Blake3, Matmul, Jackpot, All };

template <class P>
void eval_row(Chip which, utils::evaluator::NativeEvaluator<P>& ev, std::span<const P> local, std::span<const P> next,
              std::span<const P> pi) {
    using Frame = vindra::evaluation_frame::StarkFrame<P, P, NUM_COLUMNS, 48>;
    const auto frame = Frame::from_values(local, next, pi);
    const bool all = which == Chip::All;
    RowView<const P> view(local);
    if (all || which == Chip::Tables) {
        chip::table_chips::RangeTableChip<0, 0, 255>::eval_constraints(view, next, ev);
        chip::table_chips::RangeTableChip<2, 0, 8191>::eval_constraints(view, next, ev);
        chip::table_chips::RangeTableChip<4, -64, 64>::eval_constraints(view, next, ev);
        chip::table_chips::RangeTableChip<6, -128, 127>::eval_constraints(view, next, ev);
        chip::table_chips::I8U8Chip::eval_constraints(view, next, ev);
    }
    view.set_pos(11);
    const auto ctl = chip::packed_control::ControlAndMatIDPackedChip::eval_constraints(ev, view);
    if (all || which == Chip::Tables) chip::table_chips::MonotonicIncrement<50>::eval_constraints(view, next, ev);
    view.set_pos(51);
    const auto bytes = chip::input::constraints::eval_constraints(ev, view);
    if (all || which == Chip::Blake3) {
        chip::blake3::constraints::eval_constraints(ev, frame, view, ctl.blake3, std::span<const P>(bytes));
    }
    view.set_pos(1193);
    const auto acc = chip::matmul::constraints::eval_constraints(ev, frame, view);
    if (all || which == Chip::Jackpot) {
        chip::jackpot::constraints::eval_constraints(ev, frame, view, std::span<const P>(acc), ctl.jackpot);
    }
}

// Control, input and matmul run on every iteration because the later chips
// take their results; their own figures give the share to subtract.
template <class P>
void BM_Chip(benchmark::State& state, Chip which) {
    static const Rows<P> data;
    std::size_t r = 0;
    for (auto _ : state) {
        vindra::constraint_consumer::ConstraintConsumer<P> consumer(data.alphas, data.alphas[0], data.alphas[1],
                                                                    data.alphas[2]);
        utils::evaluator::NativeEvaluator<P> ev(consumer);
        eval_row<P>(which, ev, data.rows[r], data.rows[(r + 1) % ROWS], data.pi);
        benchmark::DoNotOptimize(consumer.accumulator_values()[0]);
        r = (r + 1) % ROWS;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <class P>
void BM_ConsumerOnly(benchmark::State& state) {
    static const Rows<P> data;
    for (auto _ : state) {
        vindra::constraint_consumer::ConstraintConsumer<P> consumer(data.alphas, data.alphas[0], data.alphas[1],
                                                                    data.alphas[2]);
        const auto& row = data.rows[0];
        for (std::size_t i = 0; i < ALL_CONSTRAINTS; ++i) consumer.constraint(row[i % NUM_COLUMNS]);
        benchmark::DoNotOptimize(consumer.accumulator_values()[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_ConsumerOnly<F>)->Name("baseline/consumer_only_1417/base");
BENCHMARK(BM_ConsumerOnly<QE>)->Name("baseline/consumer_only_1417/ext");
void BM_Base(benchmark::State& state, Chip which) { BM_Chip<F>(state, which); }
void BM_Ext(benchmark::State& state, Chip which) { BM_Chip<QE>(state, which); }

BENCHMARK_CAPTURE(BM_Base, control_input_matmul, Chip::Control);
BENCHMARK_CAPTURE(BM_Base, plus_tables, Chip::Tables);
BENCHMARK_CAPTURE(BM_Base, plus_blake3, Chip::Blake3);
BENCHMARK_CAPTURE(BM_Base, plus_jackpot, Chip::Jackpot);
BENCHMARK_CAPTURE(BM_Base, all_chips, Chip::All);
BENCHMARK_CAPTURE(BM_Ext, control_input_matmul, Chip::Control);
BENCHMARK_CAPTURE(BM_Ext, plus_tables, Chip::Tables);
BENCHMARK_CAPTURE(BM_Ext, plus_blake3, Chip::Blake3);
BENCHMARK_CAPTURE(BM_Ext, plus_jackpot, Chip::Jackpot);
BENCHMARK_CAPTURE(BM_Ext, all_chips, Chip::All);

}  // namespace

BENCHMARK_MAIN();
