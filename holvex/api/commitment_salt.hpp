// Salting of the matrix commitments (certificate version 3).
//
// A salted commitment re-hashes each matrix hash together with the matrix's
// outer dimension, so that the noise seeds of a job bind m and n too:
//   A side: keyed BLAKE3 under salt_key_a() of  hash_a || m (u32 LE) || 28 zero bytes
//   B side: keyed BLAKE3 under salt_key_b() of  hash_b || n (u32 LE) || 28 zero bytes
// The two domain keys are protocol constants that the miner and every
// verifier must share: the BLAKE3 digests of the ASCII texts
// "holvex v3 commitment salt A" and "holvex v3 commitment salt B". This is
// the one place that defines them.
#pragma once

#include <array>
#include <cstdint>

#include "lumra_blake3/digest.hpp"

namespace holvex::api::commitment_salt {

using lumra_blake3::hasher::Digest;
using lumra_blake3::hasher::Key;

inline constexpr const char* kDomainTextA = "holvex v3 commitment salt A";
inline constexpr const char* kDomainTextB = "holvex v3 commitment salt B";

// The A-side and B-side domain keys (computed once, thread-safe).
const Key& salt_key_a();
const Key& salt_key_b();

// The 64-byte salt block: the matrix hash, the dimension as u32 little-endian, zeros.
std::array<std::uint8_t, 64> salt_block(const Digest& matrix_hash, std::uint32_t dimension);

// The salted A-side hash of hash_a with m, and the B-side hash of hash_b with n.
Digest salted_hash_a(const Digest& hash_a, std::uint32_t m);
Digest salted_hash_b(const Digest& hash_b, std::uint32_t n);

}  // namespace holvex::api::commitment_salt
