// Prints the verifier data of both recursion circuits, for proof version 1
// and for proof versions 2/3 (one circuit pair serves both), at the smallest
// job shape (2^13 trace rows, the prover's stage parameters): per circuit one
// line with its constants-and-sigmas cap and its circuit digest, in hex.
//
//   <version> circuit<1|2> cap <32 digests, ':'-separated> digest <digest>
//
// A Poseidon digest (circuit 1) is written as the 32 little-endian bytes of
// its four canonical elements, a BLAKE3-based digest (circuit 2) as its 27
// bytes. The circuits are rebuilt from their builder calls, so the output is
// the same on every run; two builds of this program (by different compilers,
// say) that print different lines build different circuits, and nodes built
// from them could not check each other's proofs.
//
// Exit status 0 on success, 1 when a circuit cannot be built (the message on
// stderr).
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/v1/circuit/circuit_utils.hpp"
#include "holvex/v1/circuit/lumra_circuit.hpp"
#include "platform/error.hpp"
#include "platform/panic.hpp"

namespace {

namespace generic = holvex::circuit::circuit_utils;

template <class Bytes>
void append_hex(std::string& out, const Bytes& bytes) {
    for (const auto b : bytes) out += fmt::format("{:02x}", b);
}

template <class Hash>
std::string line(const char* version, int circuit, const std::vector<Hash>& cap, const Hash& digest) {
    std::string out = fmt::format("{} circuit{} cap ", version, circuit);
    for (std::size_t i = 0; i < cap.size(); ++i) {
        if (i > 0) out += ':';
        append_hex(out, cap[i].to_bytes());
    }
    out += " digest ";
    append_hex(out, digest.to_bytes());
    return out;
}

// The two lines of one version's cache, which holds exactly one circuit pair.
template <class Version>
platform::Result<std::string> cache_lines(const char* version, const generic::BasicCircuitCache<Version>& cache) {
    if (cache.first_verifiers.size() != 1 || cache.second_verifiers.size() != 1) {
        return platform::failf("{}: expected one circuit pair, the cache holds {} and {}", version,
                               cache.first_verifiers.size(), cache.second_verifiers.size());
    }
    const auto& first = cache.first_verifiers.begin()->second.verifier_only;
    const auto& second = cache.second_verifiers.begin()->second.verifier_data.verifier_only;
    return line(version, 1, first.constants_sigmas_cap.hashes, first.circuit_digest) + "\n" +
           line(version, 2, second.constants_sigmas_cap.hashes, second.circuit_digest) + "\n";
}

platform::Result<std::string> all_lines() {
    constexpr std::size_t degree_bits = generic::MIN_STARK_DEGREE_BITS;

    holvex::v1::circuit::circuit_utils::CircuitCache v1_cache;
    TRY(holvex::v1::circuit::lumra_circuit::LumraRecursion::compile_circuits(
        holvex::v1::circuit::lumra_circuit::LumraCircuitParams::for_prover(degree_bits), v1_cache, false));
    std::string out = TRY(cache_lines("v1", v1_cache));

    generic::CircuitCache cache;
    TRY(holvex::circuit::lumra_circuit::LumraRecursion::compile_circuits(
        holvex::circuit::lumra_circuit::LumraCircuitParams::defaults(degree_bits), cache, false));
    out += TRY(cache_lines("v2/v3", cache));
    return out;
}

}  // namespace

int main() {
    try {
        const auto text = all_lines();
        if (!text) {
            std::fprintf(stderr, "circuit_digests: %s\n", text.error().full_chain().c_str());
            return 1;
        }
        std::fputs(text->c_str(), stdout);
        return 0;
    } catch (const platform::Panic& e) {
        std::fprintf(stderr, "circuit_digests: internal failure: %s\n", e.what());
        return 1;
    }
}
