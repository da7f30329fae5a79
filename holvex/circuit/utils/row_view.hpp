// The column cursor over one trace row, and the BLAKE3 state record.
//
// The mining trace has one fixed layout and no table of column numbers: each
// chip takes its columns in order from a RowView, so the order in which the
// chips consume columns is the layout. Constraint functions read a row of
// evaluator values (T = const V); trace fillers write a row of field elements
// (T = GoldilocksField). Views never own the row.
//
// Every access is bounds-checked; running past the row is an internal failure.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace holvex::circuit::utils::row_view {

// Columns of a mining-trace row.
inline constexpr std::size_t NUM_COLUMNS = 1336;
using TraceRow = std::array<trovek::field::GoldilocksField, NUM_COLUMNS>;

// Columns of one BLAKE3 state in a row: a0..a3 packed, 4 x 32 bits of b,
// c0..c3 packed, 4 x 32 bits of d.
inline constexpr std::size_t BLAKE3_STATE_COLUMNS = 264;

// One BLAKE3 state as it sits in a row: the rows a and c of the 4 x 4 state
// matrix as packed words, b and d as bit runs (least significant bit first)
// referring to the row.
template <class V>
struct Blake3StateColumns {
    std::array<V, 4> a;
    std::array<std::span<const V>, 4> b;
    std::array<V, 4> c;
    std::array<std::span<const V>, 4> d;
};

template <class T>
class RowView {
public:
    using Value = std::remove_const_t<T>;

    explicit RowView(std::span<T> row, std::size_t pos = 0) : row_(row), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    void set_pos(std::size_t pos) { pos_ = pos; }
    std::span<T> row() const { return row_; }

    // The value at pos; pos + 1.
    Value consume() {
        check(pos_ + 1);
        return row_[pos_++];
    }
    // The k values at pos .. pos + k - 1 as a view into the row; pos + k.
    std::span<T> consume_n(std::size_t k) {
        check(pos_ + k);
        std::span<T> out = row_.subspan(pos_, k);
        pos_ += k;
        return out;
    }
    // Reads one state record: 4 single, 4 x 32, 4 single, 4 x 32 columns.
    Blake3StateColumns<Value> consume_blake3_state() {
        Blake3StateColumns<Value> s;
        for (auto& a : s.a) a = consume();
        for (auto& b : s.b) b = consume_n(32);
        for (auto& c : s.c) c = consume();
        for (auto& d : s.d) d = consume_n(32);
        return s;
    }
    // row[pos] = v; pos + 1 (filler side).
    void write(const Value& v)
        requires(!std::is_const_v<T>)
    {
        check(pos_ + 1);
        row_[pos_++] = v;
    }

private:
    void check(std::size_t end) const {
        if (end > row_.size()) {
            platform::panicf("range end index {} out of range for slice of length {}", end, row_.size());
        }
    }

    std::span<T> row_;
    std::size_t pos_;
};

}  // namespace holvex::circuit::utils::row_view
