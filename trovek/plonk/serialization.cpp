/*
 * Reads and writes proofs in a fixed byte layout: three Merkle caps, the opening set, the FRI
 * commit caps, each query round's oracle leaves and fold steps, the final polynomial and the
 * proof-of-work element. Buffer reads advance a cursor and return IoError on short or
 * non-canonical input. The writers append to a byte vector in the same order. Oracles listed as
 * omitted are skipped on both sides; the reader refills zeroed constants and sigmas and empty
 * round entries so indices stay aligned. compact_proof_len predicts the size of the form that
 * omits the constants-sigmas oracle.
 */
#include "trovek/plonk/serialization.hpp"

#include <algorithm>
#include <type_traits>

#include "platform/panic.hpp"
#include "trovek/hash/hash_types.hpp"

namespace trovek::plonk::serialization {

using circuit_data::CommonCircuitData;
using hash::hash_types::HashOut;

// Every read failure in this file returns this one error, so callers cannot tell a short buffer
// from a bad value.
platform::Error io_error() { return platform::Error("IoError"); }

namespace {

std::unexpected<platform::Error> io_fail() { return std::unexpected(io_error()); }

// Linear search over the omitted oracle indices.
bool omitted(std::span<const std::size_t> list, std::size_t oracle) {
    return std::find(list.begin(), list.end(), oracle) != list.end();
}

// Leaf lengths of the four oracles (salt included).
std::array<std::size_t, 4> leaf_lengths(const CommonCircuitData& common) {
    // Oracle 0 (constants and sigmas) gets no salt; the other three get SALT_SIZE extra elements
    // when FRI hiding is on. Oracle 3 holds the quotient chunks plus, under zero knowledge, the
    // random polynomial.
    const std::size_t salt = common.fri_params.hiding ? fri::oracle::SALT_SIZE : 0;
    const std::size_t nc = common.config.num_challenges;
    const std::size_t zk = common.config.zero_knowledge ? 1 : 0;
    return {common.num_constants + common.config.num_routed_wires, common.config.num_wires + salt,
            nc * (common.num_partial_products + common.num_lookup_polys + 1) + salt,
            common.num_quotient_polys() + zk + salt};
}

}  // namespace

platform::Result<std::uint8_t> Buffer::read_u8() {
    // Each read checks the bytes left first and advances pos_ only on success.
    if (remaining() < 1) return io_fail();
    return bytes_[pos_++];
}

platform::Result<GoldilocksField> Buffer::read_field() {
    if (remaining() < 8) return io_fail();
    // Eight bytes per element, decoded by from_canonical_bytes; a non-canonical encoding fails
    // without moving the cursor.
    const auto v = GoldilocksField::from_canonical_bytes(std::span<const std::uint8_t, 8>(bytes_.data() + pos_, 8));
    if (!v) return io_fail();
    pos_ += 8;
    return *v;
}

platform::Result<std::vector<GoldilocksField>> Buffer::read_field_vec(std::size_t n) {
    // Dividing avoids overflow in n * 8, and a count larger than the bytes left fails before the
    // reserve allocates.
    if (remaining() / 8 < n) return io_fail();
    std::vector<GoldilocksField> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(TRY(read_field()));
    return out;
}

platform::Result<QuadraticExtension> Buffer::read_field_ext() {
    const GoldilocksField c0 = TRY(read_field());
    const GoldilocksField c1 = TRY(read_field());
    return QuadraticExtension(c0, c1);
}

platform::Result<std::vector<QuadraticExtension>> Buffer::read_field_ext_vec(std::size_t n) {
    // Same bound, with 16 bytes per extension element (two base elements).
    if (remaining() / 16 < n) return io_fail();
    std::vector<QuadraticExtension> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(TRY(read_field_ext()));
    return out;
}

template <class H>
platform::Result<typename H::Hash> Buffer::read_hash() {
    using Hash = typename H::Hash;
    // A HashOut is read as field elements, each checked for a canonical encoding; other hash types
    // are read as SIZE raw bytes.
    if constexpr (std::is_same_v<Hash, HashOut>) {
        HashOut h;
        for (auto& e : h.elements) e = TRY(read_field());
        return h;
    } else {
        constexpr std::size_t N = Hash::SIZE;
        if (remaining() < N) return io_fail();
        const Hash h = Hash::from_bytes(bytes_.subspan(pos_, N));
        pos_ += N;
        return h;
    }
}

template <config::PlonkConfig C>
platform::Result<proof::Proof<C>> Buffer::read_proof(const CommonCircuitData& common,
                                                     std::span<const std::size_t> omitted_oracles) {
    using H = typename C::Hasher;
    // Caps hold 2^cap_height hashes; for example, cap_height 4 gives 16.
    const std::size_t cap_len = std::size_t{1} << common.config.fri_config.cap_height;
    auto read_cap = [&]() -> platform::Result<hash::merkle_tree::MerkleCap<H>> {
        hash::merkle_tree::MerkleCap<H> cap;
        cap.hashes.reserve(cap_len);
        for (std::size_t i = 0; i < cap_len; ++i) cap.hashes.push_back(TRY(read_hash<H>()));
        return cap;
    };
    auto read_merkle_proof = [&]() -> platform::Result<hash::merkle_proofs::MerkleProof<H>> {
        // Merkle proofs start with a one-byte sibling count, so they can hold at most 255
        // siblings.
        const std::size_t k = TRY(read_u8());
        hash::merkle_proofs::MerkleProof<H> p;
        p.siblings.reserve(k);
        for (std::size_t i = 0; i < k; ++i) p.siblings.push_back(TRY(read_hash<H>()));
        return p;
    };

    const std::size_t nc = common.config.num_challenges;
    const std::size_t nlp = common.num_lookup_polys;
    proof::Proof<C> p;
    p.wires_cap = TRY(read_cap());
    p.zs_partial_products_cap = TRY(read_cap());
    p.quotient_polys_cap = TRY(read_cap());

    auto& o = p.openings;
    // An omitted constants-sigmas oracle has no openings in the bytes; zeros of the right lengths
    // keep the opening set's shape.
    if (omitted(omitted_oracles, circuit_data::CONSTANTS_SIGMAS)) {
        o.constants.assign(common.num_constants, QuadraticExtension::zero());
        o.plonk_sigmas.assign(common.config.num_routed_wires, QuadraticExtension::zero());
    } else {
        o.constants = TRY(read_field_ext_vec(common.num_constants));
        o.plonk_sigmas = TRY(read_field_ext_vec(common.config.num_routed_wires));
    }
    // The read order matches write_opening_set field for field.
    o.wires = TRY(read_field_ext_vec(common.config.num_wires));
    o.plonk_zs = TRY(read_field_ext_vec(nc));
    o.plonk_zs_next = TRY(read_field_ext_vec(nc));
    o.lookup_zs = TRY(read_field_ext_vec(nc * nlp));
    o.lookup_zs_next = TRY(read_field_ext_vec(nc * nlp));
    o.partial_products = TRY(read_field_ext_vec(nc * common.num_partial_products));
    o.quotient_polys = TRY(read_field_ext_vec(common.num_quotient_polys()));
    o.random_polys = TRY(read_field_ext_vec(common.config.zero_knowledge ? 1 : 0));

    auto& fp = p.opening_proof;
    const auto& arities = common.fri_params.reduction_arity_bits;
    // One commit-phase cap per folding step.
    for (std::size_t i = 0; i < arities.size(); ++i) fp.commit_phase_merkle_caps.push_back(TRY(read_cap()));
    const auto leaf_len = leaf_lengths(common);
    for (std::size_t r = 0; r < common.config.fri_config.num_query_rounds; ++r) {
        fri::proof::FriQueryRound<H> round;
        for (std::size_t oracle = 0; oracle < 4; ++oracle) {
            // An omitted oracle still gets an empty entry, so entry indices equal oracle indices.
            if (omitted(omitted_oracles, oracle)) {
                round.initial_trees_proof.evals_proofs.emplace_back();
                continue;
            }
            auto leaf = TRY(read_field_vec(leaf_len[oracle]));
            auto mp = TRY(read_merkle_proof());
            round.initial_trees_proof.evals_proofs.emplace_back(std::move(leaf), std::move(mp));
        }
        for (const auto a : arities) {
            // Arity bits of 32 or more are rejected before the shift 1 << a.
            if (a >= 32) return io_fail();
            fri::proof::FriQueryStep<H> step;
            step.evals = TRY(read_field_ext_vec(std::size_t{1} << a));
            step.merkle_proof = TRY(read_merkle_proof());
            round.steps.push_back(std::move(step));
        }
        fp.query_round_proofs.push_back(std::move(round));
    }
    std::uint64_t total = 0;
    for (const auto a : arities) total += a;
    // The folds may not sum past degree_bits; this is checked before the final polynomial's length
    // is used.
    if (total > common.fri_params.degree_bits) return io_fail();
    fp.final_poly.coeffs = TRY(read_field_ext_vec(common.fri_params.final_poly_len()));
    fp.pow_witness = TRY(read_field());
    return p;
}

void write_field(std::vector<std::uint8_t>& out, GoldilocksField x) {
    // Writes the canonical value little-endian, the inverse of read_field.
    const std::uint64_t v = x.canonical();
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void write_field_ext(std::vector<std::uint8_t>& out, QuadraticExtension x) {
    write_field(out, x.c0);
    write_field(out, x.c1);
}

template <class H>
void write_hash(std::vector<std::uint8_t>& out, const typename H::Hash& h) {
    if constexpr (std::is_same_v<typename H::Hash, HashOut>) {
        for (const auto e : h.elements) write_field(out, e);
    } else {
        // Non-HashOut hashes are written with to_bytes, giving the SIZE bytes that read_hash
        // consumes.
        const auto b = h.to_bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
}

namespace {
void write_ext_vec(std::vector<std::uint8_t>& out, std::span<const QuadraticExtension> v) {
    for (const auto& x : v) write_field_ext(out, x);
}
template <class H>
void write_cap(std::vector<std::uint8_t>& out, const hash::merkle_tree::MerkleCap<H>& cap) {
    for (const auto& h : cap.hashes) write_hash<H>(out, h);
}
template <class H>
void write_merkle_proof(std::vector<std::uint8_t>& out, const hash::merkle_proofs::MerkleProof<H>& p) {
    // The one-byte count read by read_merkle_proof limits siblings to 255, so longer proofs panic.
    if (p.siblings.size() > 255) platform::panic("Merkle proof length must fit in u8.");
    out.push_back(static_cast<std::uint8_t>(p.siblings.size()));
    for (const auto& h : p.siblings) write_hash<H>(out, h);
}
}  // namespace

void write_opening_set(std::vector<std::uint8_t>& out, const proof::OpeningSet& o,
                       std::span<const std::size_t> omitted_oracles) {
    // Order must match read_proof: constants and sigmas (unless omitted), then wires, Z's, next
    // Z's, lookup Z's and their next values, partial products, quotient values and
    // random-polynomial values.
    if (!omitted(omitted_oracles, circuit_data::CONSTANTS_SIGMAS)) {
        write_ext_vec(out, o.constants);
        write_ext_vec(out, o.plonk_sigmas);
    }
    for (const auto* v : {&o.wires, &o.plonk_zs, &o.plonk_zs_next, &o.lookup_zs, &o.lookup_zs_next,
                          &o.partial_products, &o.quotient_polys, &o.random_polys}) {
        write_ext_vec(out, *v);
    }
}

template <config::PlonkConfig C>
void write_proof(std::vector<std::uint8_t>& out, const proof::Proof<C>& p,
                 std::span<const std::size_t> omitted_oracles) {
    using H = typename C::Hasher;
    write_cap(out, p.wires_cap);
    write_cap(out, p.zs_partial_products_cap);
    write_cap(out, p.quotient_polys_cap);
    write_opening_set(out, p.openings, omitted_oracles);
    const auto& fp = p.opening_proof;
    for (const auto& cap : fp.commit_phase_merkle_caps) write_cap(out, cap);
    for (const auto& round : fp.query_round_proofs) {
        const auto& entries = round.initial_trees_proof.evals_proofs;
        // Leaves are written without a length, because read_proof recomputes each length from
        // leaf_lengths; a leaf of any other length shifts everything after it.
        for (std::size_t oracle = 0; oracle < entries.size(); ++oracle) {
            if (omitted(omitted_oracles, oracle)) continue;
            for (const auto e : entries[oracle].first) write_field(out, e);
            write_merkle_proof<H>(out, entries[oracle].second);
        }
        for (const auto& step : round.steps) {
            write_ext_vec(out, step.evals);
            write_merkle_proof<H>(out, step.merkle_proof);
        }
    }
    write_ext_vec(out, fp.final_poly.coeffs);
    write_field(out, fp.pow_witness);
}

void write_target_ext(std::vector<std::uint8_t>& out, const iop::ext_target::ExtensionTarget& t) {
    for (const auto& limb : t.limbs) limb.write_bytes(out);
}

// Sums the byte sizes of the compact layout, counting each hash as DIGEST bytes. Constants and
// sigmas are left out of the openings, and oracle 0 out of each round.
std::size_t compact_proof_len(const CommonCircuitData& common) {
    constexpr std::size_t DIGEST = 27;
    const auto& fc = common.config.fri_config;
    const std::size_t cap = std::size_t{1} << fc.cap_height;
    const auto& arities = common.fri_params.reduction_arity_bits;
    const std::size_t nc = common.config.num_challenges;
    const std::size_t nlp = common.num_lookup_polys;
    const std::size_t zk = common.config.zero_knowledge ? 1 : 0;
    const std::size_t lde_bits = common.fri_params.degree_bits + fc.rate_bits;
    // Caps: the three oracle caps plus one per folding step.
    std::size_t len = DIGEST * cap * (3 + arities.size());
    len += 16 * (common.config.num_wires + 2 * nc + 2 * nc * nlp + nc * common.num_partial_products +
                 common.num_quotient_polys() + zk);
    const auto leaf = leaf_lengths(common);
    std::size_t round = 0;
    // Each opened leaf of oracles 1 to 3 costs 8 bytes per element, one count byte, and one
    // sibling per tree level below the cap. For example, lde_bits 20 and cap_height 4 give 16
    // siblings.
    for (std::size_t o = 1; o < 4; ++o) round += 8 * leaf[o] + 1 + DIGEST * (lde_bits - fc.cap_height);
    std::size_t b = lde_bits;
    for (const auto a : arities) {
        // Each step lowers the tree height by its arity. With arities {4, 4} in that example, the
        // steps carry 12 and then 8 siblings, plus 2^a extension values each.
        b -= a;
        round += 16 * (std::size_t{1} << a) + 1 + DIGEST * (b - fc.cap_height);
    }
    len += fc.num_query_rounds * round;
    // Final polynomial in extension elements, plus 8 bytes of proof-of-work witness.
    len += 16 * common.fri_params.final_poly_len() + 8;
    return len;
}

template platform::Result<proof::Proof<config::PoseidonGoldilocksConfig>> Buffer::read_proof(
    const CommonCircuitData&, std::span<const std::size_t>);
template platform::Result<proof::Proof<config::Blake3GoldilocksConfig>> Buffer::read_proof(
    const CommonCircuitData&, std::span<const std::size_t>);
template void write_proof(std::vector<std::uint8_t>&, const proof::Proof<config::PoseidonGoldilocksConfig>&,
                          std::span<const std::size_t>);
template void write_proof(std::vector<std::uint8_t>&, const proof::Proof<config::Blake3GoldilocksConfig>&,
                          std::span<const std::size_t>);

}  // namespace trovek::plonk::serialization

namespace trovek::plonk::proof {

std::vector<std::uint8_t> CompactProofWithPublicInputs::to_proof_bytes() const {
    std::vector<std::uint8_t> out;
    // The compact form omits the constants-sigmas oracle, whose openings the reader refills with
    // zeros.
    const std::size_t omit[] = {circuit_data::CONSTANTS_SIGMAS};
    serialization::write_proof(out, proof, omit);
    return out;
}

platform::Result<CompactProofWithPublicInputs> CompactProofWithPublicInputs::from_bytes(
    std::span<const std::uint8_t> bytes, std::vector<GoldilocksField> public_inputs, const CommonCircuitData& common) {
    serialization::Buffer buffer(bytes);
    const std::size_t omit[] = {circuit_data::CONSTANTS_SIGMAS};
    auto p = TRY(buffer.read_proof<C>(common, omit));
    // Trailing bytes are rejected, so only an exact encoding is accepted.
    if (buffer.remaining() != 0) return std::unexpected(serialization::io_error());
    return CompactProofWithPublicInputs{std::move(p), std::move(public_inputs)};
}

}  // namespace trovek::plonk::proof
