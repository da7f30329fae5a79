// PartialWitness setters and PartitionWitness reads.
#include "trovek/iop/witness.hpp"

#include <gtest/gtest.h>

namespace {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using namespace trovek::iop::witness;
using trovek::hash::hash_types::HashOut;
using trovek::hash::hash_types::HashOutTarget;
namespace mt = trovek::hash::merkle_tree;

// P + 5 is the element 5 in non-canonical form.
constexpr std::uint64_t P = GoldilocksField::ORDER;

TEST(PartialWitnessTest, SetTwice) {
    PartialWitness pw;
    const Target t = Target::wire(1, 2);
    EXPECT_TRUE(pw.set_target(t, GoldilocksField(5)).has_value());
    EXPECT_TRUE(pw.set_target(t, GoldilocksField(5)).has_value());
    EXPECT_TRUE(pw.set_target(t, GoldilocksField(P + 5)).has_value());  // same element, non-canonical
    const auto r = pw.set_target(t, GoldilocksField(7));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Target Wire(Wire { row: 1, column: 2 }) was set twice with different values: 5 != 7");
    // The failing set still overwrote the entry, so the map holds 7, not 5.
    EXPECT_EQ(pw.try_get_target(t), GoldilocksField(7));
}

TEST(PartialWitnessTest, CompositeSetters) {
    PartialWitness pw;
    mt::MerkleCapTarget ct;
    // Builds 32 digests over virtual targets 0..127, four per digest.
    for (std::size_t i = 0; i < 32; ++i) {
        HashOutTarget h;
        for (std::size_t k = 0; k < 4; ++k) h.elements[k] = Target::virtual_target(4 * i + k);
        ct.hashes.push_back(h);
    }
    mt::MerkleCap<trovek::hash::poseidon::PoseidonHash> cap;
    // Only 16 value digests are made, so 16 * 4 = 64 targets get set.
    for (std::size_t i = 0; i < 16; ++i) {
        cap.hashes.push_back(HashOut{{GoldilocksField(i), GoldilocksField(1), GoldilocksField(2), GoldilocksField(3)}});
    }
    ASSERT_TRUE(pw.set_cap_target(ct, cap).has_value());
    EXPECT_EQ(pw.target_values.size(), 64u);  // the shorter cap decides

    const auto et = trovek::iop::ext_target::ExtensionTarget::from_range(0, 0, 2);
    ASSERT_TRUE(pw.set_extension_target(et, QuadraticExtension(GoldilocksField(3), GoldilocksField(4))).has_value());
    // Limb 1, wire (0, 1), takes c1 = 4.
    EXPECT_EQ(pw.try_get_target(Target::wire(0, 1)), GoldilocksField(4));
}

// Two wires in one copy class (slot 0), everything else its own slot.
struct Fixture {
    std::size_t num_wires = 3, degree = 2;
    std::vector<std::size_t> reps;
    Fixture() {
        // With 3 wires and degree 2, wire cells are indices 0..5 and the virtual targets are 6 and
        // 7, giving 8 slots.
        const std::size_t cells = num_wires * degree + 2;  // 2 virtual targets
        for (std::size_t i = 0; i < cells; ++i) reps.push_back(i);
        // Wire (1, 2) has index 1 * 3 + 2 = 5.
        reps[Target::wire(1, 2).witness_index(num_wires, degree)] = 0;  // joined with wire (0, 0)
    }
};

TEST(PartitionWitnessTest, Reads) {
    Fixture f;
    PartitionWitness w(f.reps, f.num_wires, f.degree);
    // An empty list is contained trivially.
    EXPECT_TRUE(w.contains_all({}));
    // Every slot starts absent.
    EXPECT_FALSE(w.try_get_target(Target::wire(0, 0)).has_value());
    try {
        (void)w.get_target(Target::wire(0, 0));
        FAIL();
    } catch (const platform::Panic& e) {
        EXPECT_STREQ(e.what(), "called `Option::unwrap()` on a `None` value");
    }
    // Stores P + 1 in slot 0; it reads back canonically as 1.
    ASSERT_TRUE(w.fill_if_absent(w.slot(Target::wire(0, 0)), GoldilocksField(P + 1)));
    EXPECT_FALSE(w.fill_if_absent(w.slot(Target::wire(1, 2)), GoldilocksField(9)));  // same class, kept
    // Wire (1, 2) reads slot 0, which holds 1, so the result is true.
    EXPECT_TRUE(w.get_bool_target(trovek::iop::target::BoolTarget{Target::wire(1, 2)}));
    ASSERT_TRUE(w.fill_if_absent(w.slot(Target::virtual_target(1)), GoldilocksField(2)));
    try {
        (void)w.get_bool_target(trovek::iop::target::BoolTarget{Target::virtual_target(1)});
        FAIL();
    } catch (const platform::Panic& e) {
        EXPECT_STREQ(e.what(), "not a bool");
    }
    const std::vector<Target> both = {Target::wire(0, 0), Target::virtual_target(1)};
    EXPECT_TRUE(w.contains_all(both));
    EXPECT_EQ(w.get_targets(both), (std::vector<GoldilocksField>{GoldilocksField(1), GoldilocksField(2)}));
    // Virtual target 2 has index 8, equal to the map's length.
    EXPECT_THROW((void)w.slot(Target::virtual_target(2)), platform::Panic);  // outside the circuit

    // The stored 1 differs from 3; the error names the target passed here.
    const auto r = w.store_checked(w.slot(Target::wire(1, 2)), Target::wire(1, 2), GoldilocksField(3));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Target Wire(Wire { row: 1, column: 2 }) was set twice with different values: 1 != 3");

    // full_witness works only on an rvalue, hence std::move.
    const auto m = std::move(w).full_witness();
    ASSERT_EQ(m.wire_values.size(), 3u);
    EXPECT_EQ(m.wire_values[0][0], GoldilocksField(1));
    // Cell [2][1] is wire (1, 2), which reads slot 0's value.
    EXPECT_EQ(m.wire_values[2][1], GoldilocksField(1));  // shares the slot
    // Cell [1][1] is index 4, a slot of its own that was never filled.
    EXPECT_EQ(m.wire_values[1][1], GoldilocksField(0));  // never set
}

TEST(PartitionWitnessTest, EmptyFullWitnessIsZeros) {
    Fixture f;
    PartitionWitness w(f.reps, f.num_wires, f.degree);
    // With no slot filled, every cell comes out as zero.
    const auto m = std::move(w).full_witness();
    ASSERT_EQ(m.wire_values.size(), 3u);
    for (const auto& col : m.wire_values) EXPECT_EQ(col, std::vector<GoldilocksField>(2, GoldilocksField(0)));
}

}  // namespace
