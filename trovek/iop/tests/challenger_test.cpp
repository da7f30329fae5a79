// The native transcript: first challenges of an empty Poseidon transcript,
// duplexing points, output order and the BLAKE3 configuration.
#include "trovek/iop/challenger.hpp"

#include <gtest/gtest.h>

#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using trovek::iop::challenger::Challenger;
using namespace trovek::hash;
using PH = poseidon::PoseidonHash;
using BH = blake3_perm::Blake3Hash<27>;

// Applies the raw Poseidon permutation to build the states the challenger is expected to reach.
poseidon::State perm(poseidon::State s) { return poseidon::Poseidon::poseidon(s); }

TEST(ChallengerTest, EmptyPoseidonTranscript) {
    Challenger<PH> c;
    // Two fixed values for a fresh transcript; any change to the permutation or the output order
    // alters them.
    EXPECT_EQ(c.get_challenge().canonical(), 0x1c687363b207df62ull);
    EXPECT_EQ(c.get_challenge().canonical(), 0xd032648251ee0b3cull);
}

TEST(ChallengerTest, OutputOrderAndRepermute) {
    Challenger<PH> c;
    const auto s1 = perm(poseidon::State{});
    // Outputs come from the permuted state in reverse, element 7 first down to element 0.
    for (int i = 7; i >= 0; --i) EXPECT_EQ(c.get_challenge(), s1[static_cast<std::size_t>(i)]);
    const auto s2 = perm(s1);  // nothing overwritten
    EXPECT_EQ(c.get_challenge(), s2[7]);
}

TEST(ChallengerTest, EightObservationsPermuteOnce) {
    Challenger<PH> c;
    poseidon::State s{};
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Each observation also goes into the matching element of the model state, so after eight
        // the model is exactly what the challenger absorbs.
        c.observe_element(GoldilocksField(i + 1));
        s[i] = GoldilocksField(i + 1);
    }
    s = perm(s);
    EXPECT_EQ(c.input_buffer().size(), 0u);
    // The eighth observation permutes at once and leaves the input buffer empty; an extension
    // challenge takes s[7] as c0 and s[6] as c1.
    EXPECT_EQ(c.get_extension_challenge(), QuadraticExtension(s[7], s[6]));
}

TEST(ChallengerTest, SevenObservationsOverwriteSeven) {
    Challenger<PH> c;
    (void)c.get_challenge();  // state = perm(0)
    poseidon::State s = perm(poseidon::State{});
    for (std::uint64_t i = 0; i < 7; ++i) {
        // Seven observations overwrite elements 0–6 of the existing state perm(0) and leave
        // element 7 as it was.
        c.observe_element(GoldilocksField(100 + i));
        s[i] = GoldilocksField(100 + i);
    }
    s = perm(s);  // element 7 kept its previous value before permuting
    EXPECT_EQ(c.get_challenge(), s[7]);
}

TEST(ChallengerTest, ObservingDropsPendingOutputs) {
    Challenger<PH> c;
    for (int i = 0; i < 3; ++i) (void)c.get_challenge();
    // Three of the eight outputs were used; the new observation discards the other five.
    c.observe_element(GoldilocksField(42));
    EXPECT_EQ(c.output_buffer().size(), 0u);
    poseidon::State s = perm(poseidon::State{});
    s[0] = GoldilocksField(42);
    s = perm(s);
    // After the observation the state is perm(0) with element 0 replaced by 42, permuted again,
    // and outputs resume from element 7.
    EXPECT_EQ(c.get_n_challenges(2), (std::vector<GoldilocksField>{s[7], s[6]}));
}

TEST(ChallengerTest, Blake3TranscriptAndCaps) {
    Challenger<BH> c;
    merkle_tree::MerkleCap<BH> cap;
    BH::Hash h;
    for (std::size_t i = 0; i < 27; ++i) h.bytes[i] = static_cast<std::uint8_t>(i + 1);
    cap.hashes = {h, h};
    c.observe_cap(cap);  // 8 elements: one duplex step
    blake3_perm::Blake3Permutation p;
    const auto v = h.to_vec();
    // The cap of two identical hashes gives 8 elements, element i taking v[i % 4], which fill the
    // state once.
    for (std::size_t i = 0; i < 8; ++i) p.state[i] = v[i % 4];
    p.permute();
    EXPECT_EQ(c.get_challenge(), p.state[7]);
    // A copy continues identically.
    Challenger<BH> copy = c;
    // The copy starts from the same state, so both sides yield the same next three challenges
    // whichever is evaluated first.
    EXPECT_EQ(copy.get_n_challenges(3), c.get_n_challenges(3));
}

}  // namespace
