// Writes the seed corpora of the fuzz targets from small valid objects that
// the project itself makes: proofs mined for the fuzz job (dense, salted,
// mixture-of-experts, the legacy layout, a chunk opened twice), their base64
// text, their Merkle proof bytes and the records of their statements.
//
// Usage: make_seeds <directory>; one subdirectory per target, named after it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_job.hpp"
#include "holvex/api/proof_utils.hpp"
#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/ffi/base64.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"
#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/verify.hpp"
#include "lumra_blake3/proof_bytes.hpp"
#include "platform/panic.hpp"

namespace {

using holvex::ffi::plain_proof::PlainProof;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
}

template <class T>
T value_or_panic(platform::Result<T> r, const char* what) {
    if (!r) platform::panicf("{}: {}", what, r.error().message());
    return std::move(*r);
}

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes merkle_bytes(const lumra_blake3::merkle::MerkleProof& proof) {
    platform::ByteWriter out;
    lumra_blake3::merkle::write_merkle_proof(out, proof);
    return std::move(out).take();
}

// Selector byte of fuzz_records, then the record.
Bytes record(std::uint8_t selector, std::span<const std::uint8_t> bytes) {
    const std::uint8_t s[1] = {selector};
    return concat({s, bytes});
}

// fuzz_records' ZK proof input: u16 length of the public data, the public
// data, the 22-byte proof-data header and a few proof bytes.
Bytes zk_record(std::uint8_t selector, std::span<const std::uint8_t> public_data) {
    const std::uint8_t len[2] = {static_cast<std::uint8_t>(public_data.size()),
                                 static_cast<std::uint8_t>(public_data.size() >> 8)};
    Bytes proof_data(holvex::api::proof::ZKProof::HEADER_SIZE + 8, 0);
    proof_data[0] = 16;  // pow bits
    proof_data[3] = 3;   // rate bits
    proof_data[6] = 5;   // zeta c0
    proof_data[14] = 7;  // zeta c1
    return record(selector, concat({len, public_data, proof_data}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const auto header = lumra_fuzz::job_header();
    const auto config = lumra_fuzz::job_config();
    using lumra_fuzz::kK, lumra_fuzz::kM, lumra_fuzz::kN;

    const PlainProof dense = value_or_panic(
        holvex::ffi::mine::mine(kM, kN, kK, header, config, std::nullopt, false, false), "dense mining");
    const PlainProof salted = value_or_panic(
        holvex::ffi::mine::mine(kM, kN, kK, header, config, std::nullopt, false, true), "salted mining");
    auto moe_config = config;
    moe_config.moe = holvex::api::proof::MoEConfig{4, 2};
    const PlainProof moe = value_or_panic(
        holvex::ffi::mine::mine_moe(2 * kM, kN, kK, header, moe_config, std::nullopt, false, false), "MoE mining");
    PlainProof twice = dense;
    twice.a.proof.leaf_data.push_back({});
    twice.a.proof.leaf_indices.push_back(0);

    // The seeds reach the end of verification, or they would steer the
    // fuzzers away from its last checks.
    if (!holvex::v1::api::verify::verify_plain_proof(header, dense, false, 0) ||
        !holvex::api::verify::verify_plain_proof(header, dense, false, 0, false) ||
        !holvex::api::verify::verify_plain_proof(header, salted, false, 0, true)) {
        platform::panic("a seed proof does not verify");
    }

    std::vector<std::pair<std::string, Bytes>> proofs = {
        {"dense", dense.to_bytes()}, {"salted", salted.to_bytes()}, {"moe", moe.to_bytes()},
        {"chunk_opened_twice", twice.to_bytes()}};
    Bytes legacy = dense.to_bytes();
    legacy.pop_back();  // the legacy layout has no MoE tag
    proofs.emplace_back("legacy", legacy);
    for (const auto& [name, bytes] : proofs) {
        write(root / "fuzz_plain_proof", name, bytes);
        const std::string text = holvex::ffi::base64::encode(bytes);
        write(root / "fuzz_plain_proof_base64", name, Bytes(text.begin(), text.end()));
    }

    write(root / "fuzz_merkle_proof", "a", merkle_bytes(dense.a.proof));
    write(root / "fuzz_merkle_proof", "bt", merkle_bytes(dense.bt.proof));
    write(root / "fuzz_merkle_proof", "routing", merkle_bytes(moe.moe->routing_proof));

    const auto statement = value_or_panic(PlainProof::parse_proof(dense, header, false), "parse").first;
    const auto moe_statement = value_or_panic(PlainProof::parse_proof(moe, header, false), "parse MoE").first;
    const Bytes public_data = value_or_panic(statement.to_wire_bytes(), "public data");
    const Bytes moe_public_data = value_or_panic(moe_statement.to_wire_bytes(), "MoE public data");
    const auto v1_statement =
        value_or_panic(holvex::v1::api::plain_proof::parse_plain_proof(header, dense), "version-1 parse").first;
    const auto v1_public_data = v1_statement.to_bytes();
    const fs::path records = root / "fuzz_records";
    write(records, "header", record(0, header.to_bytes()));
    write(records, "config", record(1, config.to_bytes()));
    write(records, "config_moe", record(1, moe_config.to_bytes()));
    write(records, "config_v1", record(2, v1_statement.mining_config.to_bytes()));
    write(records, "pattern", record(3, config.rows_pattern.to_bytes()));
    write(records, "public_data", record(4, public_data));
    write(records, "public_data_moe", record(5, moe_public_data));
    write(records, "public_data_v1", record(6, v1_public_data));
    write(records, "zk_proof", zk_record(7, public_data));
    write(records, "zk_proof_moe", zk_record(8, moe_public_data));
    write(records, "zk_proof_v1", zk_record(9, v1_public_data));
    return 0;
}
