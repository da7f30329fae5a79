// blake3_digest against the published BLAKE3 test vectors (plain and keyed
// hash; input bytes i mod 251, key "whats the Elvish word for friend").
#include "lumra_blake3/digest.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "lumra_blake3/tests/test_support.hpp"

namespace lumra_blake3::hasher {
namespace {

using testing::hex;
using testing::pattern_bytes;

// One published case: the input length, then the expected plain and keyed hashes as hex of the
// first 32 output bytes.
struct Vector {
    std::size_t input_len;
    const char* hash;
    const char* keyed_hash;
};

// A selection of the official cases, first 32 output bytes.
constexpr Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262",
     "92b2b75604ed3c761f9d6f62392c8a9227ad0ea3f09573e783f1498a4ed60d26"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213",
     "6d7878dfff2f485635d39013278ae14f1454b8c0a3a2d34bc1ab38228a80c95b"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11",
     "c951ecdf03288d0fcc96ee3413563d8a6d3589547f2c2fb36d9786470f1b9d6e"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7",
     "75c46f6f3d9eb4f55ecaaee480db732e6c2105546f1e675003687c31719c7ba4"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444",
     "357dc55de0c7e382c900fd6e320acc04146be01db6a8ce7210b7189bd664ea69"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030",
     "9f29700902f7c86e514ddc4df1e3049f258b2472b6dd5267f61bf13983b78dd5"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b",
     "954a2a75420c8d6547e3ba5b98d963e6fa6491addc8c023189cc519821b4a1f5"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47",
     "efa53b389ab67c593dba624d898d0f7353ab99e4ac9d42302ee64cbf9939a419"},
    {100000, "d93c23eedaf165a7e0be908ba86f1a7a520d568d2d13cde787c8580c5c72cc54",
     "74c836d008247adebbc032d1bced2e71d19050b5c39fa03c43d4160ad8d17073"},
};

// Copies exactly the 32 characters of the literal and leaves out its terminating NUL, so the key
// is the text's bytes.
Key vector_key() {
    Key k;
    std::memcpy(k.data(), "whats the Elvish word for friend", 32);
    return k;
}

// The lengths straddle the 1024-byte chunk boundary (1023, 1024, 1025) and reach multi-chunk
// trees, so single-chunk and parent-merging paths are both checked against the library's results.
TEST(Blake3Digest, PublishedVectors) {
    for (const auto& v : kVectors) {
        // Labels any failure with the input length, since one loop covers every case.
        SCOPED_TRACE(v.input_len);
        const auto input = pattern_bytes(v.input_len);
        EXPECT_EQ(hex(blake3_digest(input)), v.hash);
        // Passing std::nullopt as the key must give the same plain hash as the overload without a
        // key.
        EXPECT_EQ(hex(blake3_digest(input, std::nullopt)), v.hash);
        EXPECT_EQ(hex(blake3_digest(input, vector_key())), v.keyed_hash);
    }
}

}  // namespace
}  // namespace lumra_blake3::hasher
