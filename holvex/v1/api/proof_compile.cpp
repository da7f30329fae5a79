// The compiled form of a version-1 statement, and the two steps that bind
// private data to a statement: the check and the dummy filling.
#include "holvex/api/check_messages.hpp"
#include "holvex/v1/api/proof.hpp"

namespace holvex::v1::api::proof {

namespace {

using holvex::api::check_messages::ensure_eq_failed;
namespace program = circuit::chip::blake3::program;

// The pattern's indices plus the offset, 32-bit wrapping addition.
std::vector<std::uint32_t> hot_list(const PeriodicPattern& pattern, std::uint32_t offset) {
    // to_list yields the pattern's relative indices, and adding the tile offset turns them into
    // absolute row (or column) numbers. For example, the list {0, 1, 4, 5} with offset 8 becomes
    // {8, 9, 12, 13}.
    std::vector<std::uint32_t> list = pattern.to_list();
    for (std::uint32_t& index : list) index += offset;
    return list;
}

}  // namespace

proof_utils::CompiledStatement PublicProofParams::compile() const {
    program::ProgramShape shape{
        .m = m,
        .n = n,
        .k = mining_config.common_dim,
        .rank = mining_config.rank,
        .hot_rows = hot_list(mining_config.rows_pattern, t_rows),
        .hot_cols = hot_list(mining_config.cols_pattern, t_cols),
    };
    // The compiled program's two location lists fix how many external blocks and chaining values
    // any private data for this statement must carry.
    program::CompiledBlakeProgram compiled_program = program::compile_program(shape);

    proof_utils::CompiledStatement out;
    proof_utils::CompiledPublicParams& c = out.compiled;
    c.program = std::move(compiled_program.program);
    // The hot lists are copied from the shape the program was compiled with, so the compiled lists
    // always match the program exactly.
    c.hot_rows.assign(shape.hot_rows.begin(), shape.hot_rows.end());
    c.hot_cols.assign(shape.hot_cols.begin(), shape.hot_cols.end());
    c.job_key = job_key();
    c.k = mining_config.common_dim;
    // h and w are the pattern sizes, which are also the numbers of hot rows and hot columns.
    c.h = mining_config.hash_tile_h();
    c.w = mining_config.hash_tile_w();
    c.rank = mining_config.rank;
    // This needs c.job_key, which is set above: the noise seeds are the (d1, d2) chain keyed by
    // the job key.
    c.noise_seeds = commitment_hash(c.job_key);
    out.msg_locations = std::move(compiled_program.msg_locations);
    out.cv_locations = std::move(compiled_program.cv_locations);
    return out;
}

// The statement is recompiled on every call. Both length checks run before evaluation, so
// evaluation only ever sees external lists whose lengths match the program's locations.
platform::Status PublicProofParams::sanity_check_private_params(const PrivateProofParams& private_params) const {
    const proof_utils::CompiledStatement statement = compile();
    const std::size_t msgs_expected = statement.msg_locations.size();
    const std::size_t msgs_found = private_params.external_msgs.size();
    if (msgs_expected != msgs_found) {
        return ensure_eq_failed(
            fmt::format("external_msgs length mismatch expected={}, found={}", msgs_expected, msgs_found),
            msgs_expected, msgs_found);
    }
    const std::size_t cvs_expected = statement.cv_locations.size();
    const std::size_t cvs_found = private_params.external_cvs.size();
    if (cvs_expected != cvs_found) {
        return ensure_eq_failed(
            fmt::format("external_cvs length mismatch expected={}, found={}", cvs_expected, cvs_found), cvs_expected,
            cvs_found);
    }
    const auto& compiled = statement.compiled;
    // An evaluation error is returned as is, before any hash is compared.
    const auto [computed_a, computed_b] =
        TRY(compiled.program.evaluate_blake(compiled.job_key, private_params.witness()));
    // hash_a is compared first, so a witness that is wrong for both matrices reports only hash_a.
    if (hash_a != computed_a) return ensure_eq_failed("hash_a mismatch", hash_a, computed_a);
    if (hash_b != computed_b) return ensure_eq_failed("hash_b mismatch", hash_b, computed_b);
    return {};
}

platform::Result<PrivateProofParams> PublicProofParams::fill_dummy_merkle_proof(PrivateProofParams private_params) {
    const proof_utils::CompiledStatement statement = compile();
    // assign discards whatever external entries the caller supplied. The counts come from the
    // program's locations, so the result passes the length checks of sanity_check_private_params.
    // The strips are kept untouched.
    private_params.external_msgs.assign(statement.msg_locations.size(), program::Block{});
    private_params.external_cvs.assign(statement.cv_locations.size(), program::ChainingValue{});
    const auto [computed_a, computed_b] =
        TRY(statement.compiled.program.evaluate_blake(job_key(), private_params.witness()));
    hash_a = computed_a;
    hash_b = computed_b;
    return private_params;
}

}  // namespace holvex::v1::api::proof

namespace holvex::v1::api::proof_utils {

// The whole statement is compiled, and only the compiled parameters are kept; the two location
// lists are dropped.
CompiledPublicParams CompiledPublicParams::from(const proof::PublicProofParams& params) {
    return params.compile().compiled;
}

}  // namespace holvex::v1::api::proof_utils
