// Version-1 recursion parameters: the stage, row and degree checks in their
// order with their exact messages, and the degree-bit rule at its edges.
#include <gtest/gtest.h>

#include <string>

#include "holvex/v1/circuit/lumra_circuit_params.hpp"

namespace holvex::v1::circuit::lumra_circuit {
namespace {

using api::proof_utils::CompiledPublicParams;

CompiledPublicParams job(std::size_t instructions, std::uint64_t k, std::uint64_t rank, std::uint64_t h, std::uint64_t w) {
    CompiledPublicParams c;
    c.program.instructions.resize(instructions);
    c.k = k;
    c.rank = rank;
    c.h = h;
    c.w = w;
    return c;
}

// A small job: k 1024, rank 64, a 4 x 8 tile (8192 rows).
CompiledPublicParams small_job() { return job(10, 1024, 64, 4, 8); }

LumraCircuitParams params(std::size_t degree, std::size_t rate0, std::size_t pow0, std::size_t rate1 = 3,
                          std::size_t pow1 = 18, std::size_t rate2 = 7, std::size_t pow2 = 22) {
    return {degree, pow0, pow1, pow2, rate0, rate1, rate2};
}

std::string check(const LumraCircuitParams& p, const CompiledPublicParams& c) {
    const auto status = p.sanity_check(c);
    return status ? "ok" : status.error().message();
}

TEST(V1CircuitParams, SanityCheckOrderAndMessages) {
    const auto small = small_job();
    // 2^27 - 1 rows exactly: 73 * 7 * 1 * 262657 with rank 112 (c = 7).
    const auto at_limit = job(0, 262657u * 112, 112, 146, 2);
    ASSERT_EQ(row_estimate(at_limit), 0x7ffffffu);
    // 2^27 rows: 4096 * 8 * 4096 * 1 with rank 128.
    const auto over_limit = job(0, 128, 128, 8192, 8192);
    ASSERT_EQ(row_estimate(over_limit), 0x8000000u);

    const struct {
        LumraCircuitParams p;
        CompiledPublicParams c;
        std::string expected;
    } cases[] = {
        {params(13, 2, 18), small, "ok"},
        {params(14, 1, 18), small, "ok"},
        {params(13, 3, 18), small, "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (3, 18)"},
        // A bad stage 0 is reported even when the later stages are bad too.
        {params(13, 2, 17, 3, 17, 7, 21), small,
         "Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (2, 17)"},
        {params(13, 2, 18, 3, 17), small, "Stage 1: (rate_bits, pow_bits) must be one of [(3, 18)], got (3, 17)"},
        {params(13, 2, 18, 3, 18, 7, 21), small, "Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (7, 21)"},
        // The row limit is checked before the degree limits.
        {params(19, 1, 18), at_limit, "ok"},
        {params(25, 1, 18), over_limit, "Too many rows for RAM lookup"},
        {params(20, 1, 18), small, "Verifier supports stark degree bits <= 19, got 20"},
        {params(19, 2, 18), small, "Verifier supports rate-expanded stark degree bits <= 20, got 21"},
        {params(19, 1, 18), small, "ok"},
        // Rank 0 never reaches a division.
        {params(13, 2, 18), job(10, 1024, 0, 4, 8), "Too many rows for RAM lookup"},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.p, c.c), c.expected) << c.expected;
}

TEST(V1CircuitParams, DegreeBitRule) {
    const struct {
        CompiledPublicParams c;
        std::uint64_t rows;
        std::size_t bits;
        std::size_t rate0;
    } cases[] = {
        // max(8008, 8 * 8 * 8 * 32): rank 128 gives c = 8.
        {job(1000, 4096, 128, 16, 16), 16384, 14, 2},
        {job(1000, 8192, 128, 16, 16), 32768, 15, 1},
        // Rank 64, 80 and 95 give c = 5, rank 96 gives c = 6 (1 * c * 1 * 1).
        {job(0, 64, 64, 2, 2), 8, 13, 2},
        {job(0, 80 * 1000, 80, 2, 2), 5000, 13, 2},
        {job(0, 95 * 10000, 95, 2, 2), 50000, 16, 1},
        {job(0, 96 * 10000, 96, 2, 2), 60000, 16, 1},
        // BLAKE3 rows dominate: 8 * 2000 + 8 = 16008 -> 2^14.
        {job(2000, 1024, 64, 4, 8), 16008, 14, 2},
        // Below 8192 rows the degree is still 13.
        {job(10, 1024, 64, 4, 8), 2 * 5 * 4 * 16, 13, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_estimate(c.c), c.rows);
        const auto bits = stark_degree_bits(c.c);
        ASSERT_TRUE(bits.has_value());
        EXPECT_EQ(*bits, c.bits);
        const auto p = LumraCircuitParams::for_prover(*bits);
        EXPECT_EQ(p, params(c.bits, c.rate0, 18));
    }
    const auto zero_rank = stark_degree_bits(job(10, 1024, 0, 4, 8));
    ASSERT_FALSE(zero_rank.has_value());
    EXPECT_EQ(zero_rank.error().message(), "rank must not be zero");
}

TEST(V1CircuitParams, StageBytesInWireOrder) {
    // Bytes: pow_bits_0, pow_bits_1, pow_bits_2, rate_bits_0, rate_bits_1, rate_bits_2.
    EXPECT_EQ(LumraCircuitParams::from_stage_bytes(14, {18, 17, 22, 2, 3, 7}), params(14, 2, 18, 3, 17, 7, 22));
}

}  // namespace
}  // namespace holvex::v1::circuit::lumra_circuit
