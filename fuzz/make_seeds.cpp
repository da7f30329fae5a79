// Writes the seed corpora of the fuzz targets from small valid objects that
// the project itself makes: proofs mined for the fuzz job (dense, salted,
// mixture-of-experts, the legacy layout, a chunk opened twice), their base64
// text, their Merkle proof bytes and the records of their statements; the
// zero-knowledge statements of those jobs with proof-data headers the
// verifier admits; proofs of the small recursion circuits of
// fuzz/fuzz_circuits.hpp.
//
// Usage: make_seeds <directory>; one subdirectory per target, named after it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_circuits.hpp"
#include "fuzz/fuzz_job.hpp"
#include "holvex/api/proof_utils.hpp"
#include "holvex/api/verify/verify_block.hpp"
#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/ffi/base64.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"
#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/verify.hpp"
#include "holvex/v1/api/verify_block.hpp"
#include "holvex/v1/circuit/lumra_circuit_params.hpp"
#include "lumra_blake3/proof_bytes.hpp"
#include "platform/panic.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/serialization.hpp"
#include "trovek/plonk/verifier.hpp"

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

void ok_or_panic(const platform::Status& s, const char* what) {
    if (!s) platform::panicf("{}: {}", what, s.error().message());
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

// The prover's proof-data record for the stage parameters, with a zeta off
// the base field (5 + 7 X) and a few proof bytes.
template <class Params>
Bytes zk_proof_data(const Params& stages) {
    using trovek::field::GoldilocksField;
    holvex::circuit::circuit_utils::ChainProof chain{Bytes(8, 0), {GoldilocksField(5), GoldilocksField(7)}};
    return holvex::circuit::circuit_utils::to_zk_proof(stages, std::move(chain)).to_bytes();
}

// fuzz_zk_statement's input: the version selector (top bit: nbits
// override), the override, u16 length of the public data, the public data,
// the proof data.
Bytes statement_input(std::uint8_t version, std::optional<std::uint32_t> nbits,
                      std::span<const std::uint8_t> public_data, std::span<const std::uint8_t> proof_data) {
    const std::uint32_t bits = nbits.value_or(0);
    const std::uint8_t head[7] = {static_cast<std::uint8_t>((version - 1) | (nbits ? 0x80 : 0)),
                                  static_cast<std::uint8_t>(bits),
                                  static_cast<std::uint8_t>(bits >> 8),
                                  static_cast<std::uint8_t>(bits >> 16),
                                  static_cast<std::uint8_t>(bits >> 24),
                                  static_cast<std::uint8_t>(public_data.size()),
                                  static_cast<std::uint8_t>(public_data.size() >> 8)};
    return concat({head, public_data, proof_data});
}

// A version-2 or -3 statement with the prover's stage parameters for its
// degree; the pair passes prepare_verification.
Bytes current_statement(const holvex::api::proof::PublicProofParams& statement,
                        std::optional<std::uint32_t> nbits = std::nullopt) {
    const auto degree = value_or_panic(holvex::circuit::lumra_program::degree_bits(statement.compile()), "degree");
    const Bytes proof_data = zk_proof_data(holvex::circuit::lumra_circuit::LumraCircuitParams::defaults(degree));
    const Bytes public_data = value_or_panic(statement.to_wire_bytes(), "public data");
    const auto zk = value_or_panic(holvex::api::proof::ZKProof::from_proof_data(proof_data), "proof data");
    (void)value_or_panic(holvex::api::verify::prepare_verification(statement, zk, nbits), "prepare");
    return statement_input(statement.salted ? 3 : 2, nbits, public_data, proof_data);
}

Bytes v1_statement_input(const holvex::v1::api::proof::PublicProofParams& statement,
                         std::optional<std::uint32_t> nbits = std::nullopt) {
    namespace v1 = holvex::v1::circuit::lumra_circuit;
    const auto degree = value_or_panic(v1::stark_degree_bits(statement.compile().compiled), "version-1 degree");
    const Bytes proof_data = zk_proof_data(v1::LumraCircuitParams::for_prover(degree));
    const holvex::v1::api::proof::ZKProof zk{
        value_or_panic(holvex::api::proof::ZKProof::from_proof_data(proof_data), "proof data")};
    (void)value_or_panic(holvex::v1::api::verify::prepare_verification(statement, zk, nbits.has_value(), nbits.value_or(0)),
                         "version-1 prepare");
    return statement_input(1, nbits, statement.to_bytes(), proof_data);
}

// A proof of the circuit, its bytes (compact for the BLAKE3 circuit, full
// for the Poseidon one) after fuzz_compact_proof's form byte; the proof
// must verify as the target reads it.
template <class C>
Bytes circuit_proof(lumra_fuzz::FuzzCircuit<C> circuit, std::uint8_t form) {
    using trovek::plonk::proof::CompactProofWithPublicInputs;
    trovek::util::timing::TimingTree timing;
    auto& data = circuit.data;
    auto proved = value_or_panic(
        trovek::plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(circuit.inputs), timing),
        "proving");
    if (proved.public_inputs.size() != circuit.public_inputs.size()) platform::panic("public input count");
    for (std::size_t i = 0; i < proved.public_inputs.size(); ++i) {
        if (proved.public_inputs[i].canonical() != circuit.public_inputs[i].canonical()) {
            platform::panic("the circuit's public inputs differ from the expected ones");
        }
    }
    Bytes bytes = {form};
    if constexpr (std::is_same_v<C, CompactProofWithPublicInputs::C>) {
        const auto compact = CompactProofWithPublicInputs{proved.proof, proved.public_inputs}.to_proof_bytes();
        auto read = value_or_panic(CompactProofWithPublicInputs::from_bytes(compact, circuit.public_inputs, data.common),
                                   "compact read");
        ok_or_panic(std::move(read).verify(data.verifier_only, data.common,
                                           data.prover_only.constants_sigmas_batch.polynomials),
                    "compact verify");
        bytes.insert(bytes.end(), compact.begin(), compact.end());
    } else {
        trovek::plonk::serialization::write_proof<C>(bytes, proved.proof, {});
        ok_or_panic(trovek::plonk::verifier::verify_proof<C>(std::move(proved), data.verifier_only, data.common),
                    "full verify");
    }
    return bytes;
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

    const auto salted_statement = value_or_panic(PlainProof::parse_proof(salted, header, true), "parse salted").first;
    const fs::path statements = root / "fuzz_zk_statement";
    write(statements, "v1", v1_statement_input(v1_statement));
    write(statements, "v2", current_statement(statement));
    write(statements, "v2_moe", current_statement(moe_statement));
    write(statements, "v3", current_statement(salted_statement));
    write(statements, "v1_nbits", v1_statement_input(v1_statement, lumra_fuzz::kEasyNbits));
    write(statements, "v3_nbits", current_statement(salted_statement, lumra_fuzz::kEasyNbits));

    write(root / "fuzz_compact_proof", "zk_blake3", circuit_proof(lumra_fuzz::zk_blake3_circuit(), 0));
    write(root / "fuzz_compact_proof", "poseidon", circuit_proof(lumra_fuzz::poseidon_circuit(), 1));
    return 0;
}
