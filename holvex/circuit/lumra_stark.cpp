/*
 * Builds the mining STARK's fixed lookup list, its per-job configuration and its preprocessed
 * columns. lumra_lookups assembles fifteen logUp lookups from column indices, pairing each group
 * of looking columns with one table column and one frequency column. The RAM lookups fold an
 * address column into the value through indexed_column. create compiles the public parameters, and
 * from_compiled checks the accumulator bound, builds the row program and splits each row into
 * per-chip lists that sit beside the full rows. preprocessed_columns regenerates the verifier's
 * columns and checks that they come back in the expected index order.
 */
#include "holvex/circuit/lumra_stark.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "holvex/circuit/lumra_preprocess.hpp"

namespace holvex::circuit::lumra_stark {

using vindra::lookup::Column;
using vindra::lookup::Filter;
using vindra::lookup::Lookup;
using F = GoldilocksField;

namespace {

// The largest |product| of two operand values in -128..127.
constexpr std::uint64_t MAX_PRODUCT = 128 * 128;

// The one filter is repeated once per looking column, so every looking column of a lookup is gated
// by the same filter.
Lookup make_lookup(std::vector<Column> looking, const Filter& filter, Column table, Column frequencies) {
    const std::size_t n = looking.size();
    return Lookup{std::move(looking), std::move(table), std::move(frequencies), Filter::from_elem(filter, n)};
}

// Ranges are half-open: {59, 67} yields columns 59 through 66, which is eight looking columns.
std::vector<Column> singles(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    std::vector<Column> out;
    for (const auto& [begin, end] : ranges) {
        for (std::size_t c = begin; c < end; ++c) out.push_back(Column::single(c));
    }
    return out;
}

std::string bracket_list(const std::vector<std::size_t>& xs) {
    std::string out = "[";
    for (std::size_t i = 0; i < xs.size(); ++i) out += (i ? ", " : "") + std::to_string(xs[i]);
    return out + "]";
}

}  // namespace

// The address sits above the value: with scale 2^34, value 5, index 3 and offset 1, the result is
// 5 + 3·2^34 + 2^34 = 5 + 4·2^34.
Column indexed_column(std::size_t value, std::size_t index, std::uint64_t scale, std::uint64_t offset) {
    return Column::linear_combination_with_constant({{value, F::one()}, {index, F(scale)}}, F(scale * offset));
}

std::vector<Lookup> lumra_lookups() {
    std::vector<Lookup> out;
    const Filter always = Filter::always();
    // Eight message-byte columns, checked against table column 0, which write_table_columns fills
    // with 0..255.
    out.push_back(make_lookup(singles({{59, 67}}), always, Column::single(0), Column::single(1)));
    // Ten columns (2 + 4 + 2 + 2), checked against column 2, which holds 0..8191.
    out.push_back(make_lookup(singles({{42, 44}, {1194, 1198}, {46, 48}, {48, 50}}), always, Column::single(2),
                              Column::single(3)));
    // Sixteen columns, checked against column 4 (-64..64). The next lookup checks 64 columns
    // against column 6 (-128..127).
    out.push_back(make_lookup(singles({{51, 59}, {68, 76}}), always, Column::single(4), Column::single(5)));
    out.push_back(make_lookup(singles({{1208, 1240}, {1248, 1280}}), always, Column::single(6), Column::single(7)));
    std::vector<Column> pairs;
    // Each looking value is byte column 59+j plus 256 times signed column 51+j. The table (column
    // 8) holds 256x + (x mod 256), so a signed -1 must pair with byte 255, giving -256 + 255 = -1.
    for (std::size_t j = 0; j < 8; ++j) pairs.push_back(indexed_column(59 + j, 51 + j, 256, 0));
    out.push_back(make_lookup(std::move(pairs), Filter::new_simple(Column::single(23)), Column::single(8),
                              Column::single(10)));
    // Per k there are eight looking columns. For each (i, j) in {0,1}², one column is keyed by
    // address 1198 and one by 1199, each with offset 2i+j. They are matched against column 76+k
    // keyed by column 44.
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<Column> looking;
        for (std::size_t i = 0; i < 2; ++i) {
            for (std::size_t j = 0; j < 2; ++j) {
                looking.push_back(indexed_column(1200 + k + 2 * i + 4 * j, 1198, RAM_KEY_SCALE, 2 * i + j));
                looking.push_back(indexed_column(1240 + k + 2 * i + 4 * j, 1199, RAM_KEY_SCALE, 2 * i + j));
            }
        }
        out.push_back(make_lookup(std::move(looking), Filter::new_simple(Column::single(13)),
                                  indexed_column(76 + k, 44, RAM_KEY_SCALE, 0), Column::single(78)));
    }
    // One lookup per word j: column 96+j, keyed by column 95, is matched against output column
    // 1184+j, keyed by the row index in column 50.
    for (std::size_t j = 0; j < 8; ++j) {
        out.push_back(make_lookup({indexed_column(96 + j, 95, RAM_KEY_SCALE, 0)},
                                  Filter::new_simple(Column::single(20)),
                                  indexed_column(1184 + j, 50, RAM_KEY_SCALE, 0), Column::single(1192)));
    }
    // In all, the looking columns number 8 + 10 + 16 + 64 + 8 + 16 + 8 = 130.
    return out;
}

platform::Result<LumraStarkConfig> LumraStarkConfig::from_compiled(api::proof_utils::CompiledPublicParams compiled) {
    // Rank is checked before k % rank, which would otherwise divide by zero.
    if (compiled.rank == 0) return platform::fail("rank must not be zero");
    // span is k rounded down to a multiple of rank. Each product is at most 128·128 = 16384 in
    // magnitude, and 2147483647 / 16384 = 131071. So a span of 131072 is rejected.
    const std::uint64_t span = compiled.k - compiled.k % compiled.rank;
    if (span > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) / MAX_PRODUCT) {
        return platform::failf(
            "k = {} is too large to prove: the matmul accumulators of {} positions can leave 32 bits", compiled.k, span);
    }
    LumraStarkConfig out;
    out.rows = TRY(lumra_program::structure_proof(compiled));
    out.compiled = std::move(compiled);
    // The three per-chip lists stay index-aligned with rows, one entry per trace row.
    out.blake_rows.reserve(out.rows.size());
    out.jackpot_rows.reserve(out.rows.size());
    out.matmul_rows.reserve(out.rows.size());
    for (const auto& r : out.rows) {
        out.blake_rows.push_back(r.blake);
        out.jackpot_rows.push_back(r.jackpot);
        out.matmul_rows.push_back(r.matmul);
    }
    return out;
}

platform::Result<LumraStarkConfig> LumraStarkConfig::create(const api::proof::PublicProofParams& params) {
    // The rank is rejected before compile() runs. from_compiled repeats the check for callers that
    // arrive with parameters already compiled.
    if (params.mining_config.rank == 0) return platform::fail("rank must not be zero");
    return from_compiled(params.compile());
}

std::vector<std::size_t> LumraStark::preprocessed_indices() {
    return {lumra_preprocess::PREPROCESSED_INDICES.begin(), lumra_preprocess::PREPROCESSED_INDICES.end()};
}

platform::Result<std::vector<PolynomialValues<F>>> LumraStark::preprocessed_columns(
    const api::proof_utils::CompiledPublicParams& compiled) {
    auto pre = TRY(lumra_preprocess::generate_preprocessed(compiled));
    // Sorting makes the comparison independent of the generator's output order. A missing, extra
    // or duplicated index still makes the lists differ and returns the error.
    std::sort(pre.columns.begin(), pre.columns.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    std::vector<std::size_t> got;
    for (const auto& c : pre.columns) got.push_back(c.index);
    if (got != preprocessed_indices()) {
        return platform::failf("generate_preprocessed returned columns {} but preprocessed_indices() expects {}",
                               bracket_list(got), bracket_list(preprocessed_indices()));
    }
    std::vector<PolynomialValues<F>> out;
    // Values are moved out one polynomial per column, in ascending column index.
    for (auto& c : pre.columns) out.push_back(PolynomialValues<F>(std::move(c.values)));
    return out;
}

}  // namespace holvex::circuit::lumra_stark
