/*
 * Defines the STARK's logUp lookups over fixed column indices and recomputes its preprocessed
 * columns from the public parameters. It also builds a job's STARK, which keeps the compiled
 * statement and row program and splits the rows into per-chip lists for the trace fillers. The
 * preprocessed columns are checked against lumra_layout::preprocessed_indices before they are
 * turned into field values, so the generator and the layout must agree.
 */
#include "holvex/v1/circuit/lumra_stark.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"

namespace holvex::v1::circuit::lumra_stark {
namespace {

using vindra::lookup::Column;
using vindra::lookup::Filter;
using vindra::lookup::Lookup;

// Every looking column is checked, with no filter, against one table column and its frequency
// column.
Lookup always_lookup(std::vector<Column> looking, std::size_t table, std::size_t frequencies) {
    const std::size_t n = looking.size();
    return Lookup{std::move(looking), Column::single(table), Column::single(frequencies),
                  Filter::from_elem(Filter::always(), n)};
}

// Concatenates half-open ranges. For example, {{41, 43}, {1188, 1192}} gives columns 41, 42 and
// 1188 to 1191.
std::vector<Column> chain(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    std::vector<Column> out;
    for (const auto& [b, e] : ranges) {
        for (std::size_t c = b; c < e; ++c) out.push_back(Column::single(c));
    }
    return out;
}

}  // namespace

// Example: scale 256 with offset 0 gives value + 256·index, and scale 2^32 with offset 3 gives
// value + 2^32·(index + 3).
Column indexed_column(std::size_t value_col, std::size_t index_col, std::uint64_t scale, std::uint64_t offset) {
    return Column::linear_combination_with_constant({{value_col, F::one()}, {index_col, F(scale)}},
                                                    F(scale) * F(offset));
}

std::vector<Lookup> LumraStark::lookups() const {
    std::vector<Lookup> out;
    out.reserve(NUM_LOOKUPS);
    out.push_back(always_lookup(chain({{53, 61}}), 0, 1));
    out.push_back(always_lookup(chain({{41, 43}, {1188, 1192}}), 2, 3));
    out.push_back(always_lookup(chain({{45, 53}, {62, 70}}), 4, 5));
    // 64 columns, taken from two 32-column ranges, are looked up in table column 6.
    out.push_back(always_lookup(chain({{1202, 1234}, {1242, 1274}}), 6, 7));
    {
        std::vector<Column> pairs;
        // Byte columns 53 to 60 are paired with columns 45 to 52 as value + 256·index. They are
        // looked up in table column 8, only on rows where column 22 filters them in.
        for (std::size_t i = 0; i < 8; ++i) pairs.push_back(indexed_column(53 + i, 45 + i, 256, 0));
        out.push_back(Lookup{std::move(pairs), Column::single(8), Column::single(10),
                             Filter::from_elem(Filter::new_simple(Column::single(22)), 8)});
    }
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<Column> looking;
        for (std::size_t i = 0; i < 2; ++i) {
            for (std::size_t j = 0; j < 2; ++j) {
                // Each RAM key combines a value column with 2^32 times the row's base index plus
                // 2i + j. The table side uses column 70 + k keyed by column 43, and column 13 is
                // the filter.
                looking.push_back(indexed_column(1194 + k + 2 * i + 4 * j, 1192, RAM_KEY_SCALE, 2 * i + j));
                looking.push_back(indexed_column(1234 + k + 2 * i + 4 * j, 1193, RAM_KEY_SCALE, 2 * i + j));
            }
        }
        out.push_back(Lookup{std::move(looking), indexed_column(70 + k, 43, RAM_KEY_SCALE, 0), Column::single(72),
                             Filter::from_elem(Filter::new_simple(Column::single(13)), 8)});
    }
    for (std::size_t j = 0; j < 8; ++j) {
        // Each of the eight chaining-value words is keyed by the row's address column. It is
        // looked up against the output words keyed by the counter column, with column 19 as the
        // filter.
        out.push_back(Lookup{{indexed_column(90 + j, lumra_layout::COL_CV_ADDRESS, RAM_KEY_SCALE, 0)},
                             indexed_column(lumra_layout::COL_OUTPUT_CV + j, lumra_layout::COL_COUNTER, RAM_KEY_SCALE, 0),
                             Column::single(1186),
                             Filter::from_elem(Filter::new_simple(Column::single(19)), 1)});
    }
    return out;
}

platform::Result<std::vector<trovek::field::PolynomialValues<F>>> LumraStark::preprocessed_columns(
    const api::proof_utils::CompiledPublicParams& compiled) {
    auto generated = lumra_preprocess::generate_preprocessed(compiled);
    if (!generated) return std::unexpected(generated.error());
    auto cols = std::move(generated->first);
    // Stable-sorting by column index makes the check independent of the order the generator
    // returns columns in.
    std::ranges::stable_sort(cols, {}, [](const auto& c) { return c.first; });
    std::vector<std::size_t> indices;
    for (const auto& c : cols) indices.push_back(c.first);
    const auto expected = lumra_layout::preprocessed_indices();
    if (!std::ranges::equal(indices, expected)) {
        return platform::failf("generate_preprocessed returned columns {} but preprocessed_indices() expects {}",
                               indices, expected);
    }
    std::vector<trovek::field::PolynomialValues<F>> out;
    for (const auto& [c, values] : cols) {
        std::vector<F> v(values.size());
        for (std::size_t r = 0; r < values.size(); ++r) v[r] = F(values[r]);
        out.emplace_back(std::move(v));
    }
    return out;
}

// The row program is built before anything is moved out of the statement. The rows are then copied
// into the three per-chip lists, and accumulator_seed stays at its zero default.
platform::Result<LumraStark> new_lumra_stark(api::proof_utils::CompiledStatement statement) {
    auto rows = lumra_program::structure_proof(statement.compiled);
    if (!rows) return std::unexpected(rows.error());
    LumraStark stark;
    stark.compiled = std::move(statement.compiled);
    stark.cv_locations = std::move(statement.cv_locations);
    stark.msg_locations = std::move(statement.msg_locations);
    stark.rows = std::move(*rows);
    const std::size_t n = stark.rows.size();
    stark.blake_logic.resize(n);
    stark.jackpot_logic.resize(n);
    stark.matmul_logic.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        stark.blake_logic[r] = stark.rows[r].blake;
        stark.jackpot_logic[r] = stark.rows[r].jackpot;
        stark.matmul_logic[r] = stark.rows[r].matmul;
    }
    return stark;
}

}  // namespace holvex::v1::circuit::lumra_stark
