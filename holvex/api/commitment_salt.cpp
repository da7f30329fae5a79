// The version-3 salting domain keys and salted matrix hashes.
#include "holvex/api/commitment_salt.hpp"

#include <cstring>
#include <span>
#include <string_view>

namespace holvex::api::commitment_salt {

namespace {

// Only the characters of the string_view are hashed, with no terminating zero, so the key depends
// on the text alone.
Key digest_of_text(std::string_view text) {
    return lumra_blake3::hasher::blake3_digest(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

const Key& salt_key_a() {
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe. Later calls return the same reference.
    static const Key key = digest_of_text(kDomainTextA);
    return key;
}

const Key& salt_key_b() {
    static const Key key = digest_of_text(kDomainTextB);
    return key;
}

std::array<std::uint8_t, 64> salt_block(const Digest& matrix_hash, std::uint32_t dimension) {
    std::array<std::uint8_t, 64> block{};
    std::memcpy(block.data(), matrix_hash.data(), matrix_hash.size());
    // Bytes 32..35 take the dimension low byte first; for example, 300 gives 2C 01 00 00. The
    // value-initialised block leaves bytes 36..63 zero.
    for (std::size_t i = 0; i < 4; ++i) block[32 + i] = static_cast<std::uint8_t>(dimension >> (8 * i));
    return block;
}

Digest salted_hash_a(const Digest& hash_a, std::uint32_t m) {
    return lumra_blake3::hasher::blake3_digest(salt_block(hash_a, m), salt_key_a());
}

Digest salted_hash_b(const Digest& hash_b, std::uint32_t n) {
    return lumra_blake3::hasher::blake3_digest(salt_block(hash_b, n), salt_key_b());
}

}  // namespace holvex::api::commitment_salt
