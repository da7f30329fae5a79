/*
 * Wraps the reference library's incremental hasher: plain or keyed init, a single update over all
 * data, then a 32-byte finalize.
 */
#include "lumra_blake3/digest.hpp"

#include <blake3.h>

namespace lumra_blake3::hasher {

Digest blake3_digest(std::span<const std::uint8_t> data, const std::optional<Key>& key) {
    blake3_hasher h;
    if (key) {
        blake3_hasher_init_keyed(&h, key->data());
    } else {
        blake3_hasher_init(&h);
    }
    blake3_hasher_update(&h, data.data(), data.size());
    Digest out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

}  // namespace lumra_blake3::hasher
