// The layers of a tree over pattern bytes against the layer-by-layer
// reference (hash_chunks, then combine_layer up to the 2-node layer), and its
// root against the BLAKE3 library.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/tests/test_support.hpp"

namespace lumra_blake3::testing {

inline void expect_reference_layers(std::size_t bytes) {
    SCOPED_TRACE(bytes);
    const hasher::Key key = test_key(43);
    const auto data = pattern_bytes(bytes);
    const merkle::MerkleTree tree(data, key);
    const hasher::Blake3Hasher h(key);
    std::vector<std::vector<hasher::Cv>> expected{h.hash_chunks(data)};
    while (expected.back().size() >= 3) expected.push_back(h.combine_layer(expected.back()));
    ASSERT_EQ(tree.layers().size(), expected.size() + 1);
    for (std::size_t l = 0; l < expected.size(); ++l) {
        ASSERT_TRUE(std::equal(tree.layers()[l].begin(), tree.layers()[l].end(), expected[l].begin(),
                               expected[l].end()))
            << "layer " << l;
    }
    EXPECT_EQ(tree.root(), hasher::blake3_digest(data, key));
}

}  // namespace lumra_blake3::testing
