// Compiling a statement: its BLAKE3 program, job key, tile rows and
// commitment seeds, and the two checks that tie a private witness to it.
//
// The program is built from the shapes of the committed strings: A has m rows
// of k bytes, B^T has E * n rows of k bytes (E = e for a mixture-of-experts
// configuration, else 1), the routing table m * top_k entries of 4 bytes. The
// hot rows are the tile's global rows; for a mixture-of-experts statement the
// A rows are the outer indices and the routing entries those of the tile's
// inner rows, counted from the expert's routing base.
//
// These members of PublicProofParams are declared with the records
// (holvex/api/public_params.hpp) and defined here, beside the program
// compiler they use, so that the records library needs nothing from this one.
#include <algorithm>

#include "holvex/api/check_messages.hpp"
#include "holvex/api/public_params.hpp"
#include "platform/panic.hpp"

namespace holvex::api::proof {
namespace {

using circuit::chip::blake3::program::BlakeProgram;
using circuit::chip::blake3::program::Block;
using circuit::chip::blake3::program::ChainingValue;
using circuit::chip::blake3::program::ProgramLayout;

// rows pattern listed plus t_rows, in 32-bit arithmetic.
std::vector<std::uint32_t> inner_rows(const PublicProofParams& p) {
    std::vector<std::uint32_t> rows = p.mining_config.rows_pattern.to_list();
    for (std::uint32_t& r : rows) r += p.t_rows;
    return rows;
}

std::uint32_t routing_base(const MoEParams& moe) {
    if (moe.expert_idx == 0) return 0;
    const std::size_t i = moe.expert_idx - 1u;
    if (i >= moe.routing_offsets.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", moe.routing_offsets.size(), i);
    }
    return moe.routing_offsets[i];
}

ProgramLayout program_layout(const PublicProofParams& p) {
    const MiningConfiguration& config = p.mining_config;
    ProgramLayout l;
    l.m = p.m;
    l.n = p.n;
    l.k = config.common_dim;
    l.rank = config.rank;
    l.num_experts = config.moe ? config.moe->e : 1;
    l.a_hot_rows = p.moe ? p.moe->outer_indices : inner_rows(p);
    l.b_hot_rows = p.b_cols_indices();
    l.num_a_strips = config.rows_pattern.size();
    l.num_b_strips = config.cols_pattern.size();
    if (p.moe) {
        if (!config.moe) platform::panic("MoE params present");
        l.routing = ProgramLayout::Routing{
            .top_k = config.moe->top_k, .base = routing_base(*p.moe), .inner_rows = inner_rows(p)};
    }
    return l;
}

std::optional<lumra_blake3::hasher::Digest> expected_routing(const PublicProofParams& p) {
    if (!p.moe) return std::nullopt;
    return p.moe->hash_routing;
}

}  // namespace

std::vector<std::uint32_t> PublicProofParams::b_cols_indices() const {
    std::vector<std::uint32_t> cols = mining_config.cols_pattern.to_list();
    const std::uint32_t shift = t_cols + (moe ? std::uint32_t{moe->expert_idx} * n : 0u);
    for (std::uint32_t& c : cols) c += shift;
    return cols;
}

proof_utils::CompiledPublicParams PublicProofParams::compile() const {
    proof_utils::CompiledPublicParams c;
    c.program = BlakeProgram::compile(program_layout(*this));
    c.job_key = job_key();
    if (moe) c.moe_hotspots = proof_utils::MoeHotspots{inner_rows(*this), routing_base(*moe)};
    c.h = mining_config.rows_pattern.size();
    c.w = mining_config.cols_pattern.size();
    c.k = mining_config.common_dim;
    c.rank = mining_config.rank;
    const std::vector<std::uint32_t> a = moe ? moe->outer_indices : inner_rows(*this);
    c.a_rows.assign(a.begin(), a.end());
    const std::vector<std::uint32_t> b = b_cols_indices();
    c.b_cols.assign(b.begin(), b.end());
    c.seeds = commitment_hash(c.job_key);
    return c;
}

platform::Status PublicProofParams::sanity_check_private_params(const PrivateProofParams& private_params) const {
    using check_messages::ensure_eq_failed;
    const proof_utils::CompiledPublicParams compiled = compile();
    const std::size_t msgs = compiled.program.num_external_msgs();
    const std::size_t cvs = compiled.program.num_external_cvs();
    if (private_params.external_msgs.size() != msgs) {
        return ensure_eq_failed(fmt::format("external_msgs length mismatch expected={}, found={}", msgs,
                                            private_params.external_msgs.size()),
                                msgs, private_params.external_msgs.size());
    }
    if (private_params.external_cvs.size() != cvs) {
        return ensure_eq_failed(fmt::format("external_cvs length mismatch expected={}, found={}", cvs,
                                            private_params.external_cvs.size()),
                                cvs, private_params.external_cvs.size());
    }
    const auto [a, b] =
        TRY(compiled.program.evaluate_blake(compiled.job_key, private_params.witness(), expected_routing(*this)));
    if (hash_a != a) return ensure_eq_failed("hash_a mismatch", hash_a, a);
    if (hash_b != b) return ensure_eq_failed("hash_b mismatch", hash_b, b);
    return {};
}

platform::Result<PrivateProofParams> PublicProofParams::fill_dummy_merkle_proof(PrivateProofParams private_params) {
    const proof_utils::CompiledPublicParams compiled = compile();
    private_params.external_msgs.assign(compiled.program.num_external_msgs(), Block{});
    private_params.external_cvs.assign(compiled.program.num_external_cvs(), ChainingValue{});
    const auto [a, b] =
        TRY(compiled.program.evaluate_blake(compiled.job_key, private_params.witness(), expected_routing(*this)));
    hash_a = a;
    hash_b = b;
    return private_params;
}

}  // namespace holvex::api::proof
