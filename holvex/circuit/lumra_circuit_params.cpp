// Recursion parameters and the job's trace size.
#include "holvex/circuit/lumra_circuit_params.hpp"

#include <algorithm>
#include <bit>

#include "holvex/api/compiled_params.hpp"
#include "holvex/circuit/stage_checks.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::lumra_program {

// Returns the larger of the program's rows (8 per instruction plus 8) and a matmul estimate. For
// example, k = 4096, rank = 128, h = w = 4 and 100 instructions give f = 32, c = 8 and m = 4; each
// l is 5, not above c, so e = 0, matmul = 1024 and the result is max(808, 1024) = 1024.
std::uint64_t row_estimate(std::size_t instructions, std::size_t k, std::size_t rank, std::size_t h, std::size_t w) {
    if (rank == 0) platform::panic("attempt to divide by zero");
    const std::uint64_t f = k / rank;
    const std::uint64_t c = rank / 16 >= 6 ? rank / 16 : 5;
    const std::uint64_t m = static_cast<std::uint64_t>(h / 2) * (w / 2);
    std::uint64_t e = 0;
    if (rank <= k) {
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(f, 16); ++i) {
            const std::uint64_t l = ((f / 16 + (i < f % 16 ? 1 : 0)) % 32) / 3 + 5;
            e += l > c ? l - c : 0;
        }
    }
    // m >= 1 whenever the tile is non-empty; an empty tile has no matmul rows.
    const std::uint64_t matmul = m == 0 ? 0 : c * f * m + e * (m - 1);
    return std::max<std::uint64_t>(8 * static_cast<std::uint64_t>(instructions) + 8, matmul);
}

platform::Result<std::size_t> degree_bits(const api::proof_utils::CompiledPublicParams& compiled) {
    if (compiled.rank == 0) return platform::fail("rank must not be zero");
    const std::uint64_t rows =
        row_estimate(compiled.program.instructions.size(), compiled.k, compiled.rank, compiled.h, compiled.w);
    // Rounds up to a power of two with a floor of 8192 and returns its exponent: 1024 gives 13,
    // and 10000 rounds to 16384 and gives 14.
    return static_cast<std::size_t>(std::countr_zero(std::max<std::uint64_t>(std::bit_ceil(rows), 8192)));
}

}  // namespace holvex::circuit::lumra_program

namespace holvex::circuit::lumra_circuit {

LumraCircuitParams LumraCircuitParams::defaults(std::size_t stark_degree_bits) {
    LumraCircuitParams p;
    p.stark_degree_bits = stark_degree_bits;
    // Traces below 2^15 rows get rate bits 2, larger ones 1.
    p.rate_bits_0 = stark_degree_bits < 15 ? 2 : 1;
    return p;
}

platform::Status LumraCircuitParams::sanity_check(const api::proof_utils::CompiledPublicParams& compiled) const {
    TRY(stage_checks::check_stage_pairs(*this));
    // Zero rank is refused here, before row_estimate would panic on the division; it reuses the
    // too-many-rows message.
    if (compiled.rank == 0) return platform::fail("Too many rows for RAM lookup");
    const std::uint64_t rows = lumra_program::row_estimate(compiled.program.instructions.size(), compiled.k,
                                                           compiled.rank, compiled.h, compiled.w);
    // Estimates up to 2^26 - 1 rows pass; the stage-pair check comes first and the degree limits
    // last.
    if (rows > 67108863) return platform::fail("Too many rows for RAM lookup");
    TRY(stage_checks::check_degree_limits(*this));
    return {};
}

}  // namespace holvex::circuit::lumra_circuit
