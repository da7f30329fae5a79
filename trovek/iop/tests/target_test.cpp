// Target handles: text forms, witness indices, byte forms and ranges.
#include <gtest/gtest.h>

#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace {

using trovek::iop::ext_target::ExtensionAlgebraTarget;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::ext_target::flatten_target;
using trovek::iop::target::BoolTarget;
using trovek::iop::target::Target;

// The expected strings fix each handle's exact text, including BoolTarget's `_private: ()` field.
TEST(TargetTest, TextForms) {
    EXPECT_EQ(fmt::format("{}", Target::wire(1, 2)), "Wire(Wire { row: 1, column: 2 })");
    EXPECT_EQ(fmt::format("{}", Target::virtual_target(7)), "VirtualTarget { index: 7 }");
    EXPECT_EQ(fmt::format("{}", BoolTarget::new_unsafe(Target::virtual_target(3))),
              "BoolTarget { target: VirtualTarget { index: 3 }, _private: () }");
    // Columns 4 and 5 of row 7 make exactly the two limbs of an extension target.
    const auto e = ExtensionTarget::from_range(7, 4, 6);
    EXPECT_EQ(fmt::format("{}", e), "ExtensionTarget([Wire(Wire { row: 7, column: 4 }), Wire(Wire { row: 7, column: 5 })])");
    EXPECT_EQ(fmt::format("{}", ExtensionAlgebraTarget{{e, e}}), fmt::format("ExtensionAlgebraTarget([{}, {}])", e, e));
}

TEST(TargetTest, RangesAndIndices) {
    // Both an empty range (start equals end) and a reversed one give no wires rather than a panic.
    EXPECT_TRUE(Target::wires_from_range(5, 3, 3).empty());
    EXPECT_TRUE(Target::wires_from_range(5, 4, 2).empty());
    EXPECT_EQ(Target::wires_from_range(0, 2, 4), (std::vector<Target>{Target::wire(0, 2), Target::wire(0, 3)}));
    // Three columns cannot fill two limbs, so from_range panics.
    EXPECT_THROW(ExtensionTarget::from_range(7, 4, 7), platform::Panic);
    // A wire's index is row * num_wires + column: 2 * 135 + 10 = 280.
    EXPECT_EQ(Target::wire(2, 10).witness_index(135, 4096), 280u);
    // Virtual targets follow all wire cells: 135 * 4096 + 0 = 552960.
    EXPECT_EQ(Target::virtual_target(0).witness_index(135, 4096), 552960u);
    EXPECT_TRUE(flatten_target({}).empty());
    const std::vector<ExtensionTarget> two = {ExtensionTarget::from_range(1, 0, 2), ExtensionTarget::from_range(2, 4, 6)};
    EXPECT_EQ(flatten_target(two), (std::vector<Target>{Target::wire(1, 0), Target::wire(1, 1), Target::wire(2, 4),
                                                        Target::wire(2, 5)}));
    // The same number in a different variant compares unequal.
    EXPECT_NE(Target::wire(0, 5), Target::virtual_target(5));
}

TEST(TargetTest, ByteForms) {
    std::vector<std::uint8_t> v, w;
    Target::virtual_target(5).write_bytes(v);
    // Virtual form: tag byte 0, then the index as 8 little-endian bytes.
    EXPECT_EQ(v, (std::vector<std::uint8_t>{0, 5, 0, 0, 0, 0, 0, 0, 0}));
    Target::wire(1, 2).write_bytes(w);
    // Wire form: tag byte 1, then row and column, each as 8 little-endian bytes.
    EXPECT_EQ(w, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
