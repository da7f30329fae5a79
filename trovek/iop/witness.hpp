// Witnesses of a PLONK circuit.
//
//  - PartialWitness: the caller's input assignments, a hash map from Target
//    to field value, filled through the setters (the WitnessWrite
//    operations). A second, different value for a target is an error.
//  - PartitionWitness: the working witness of witness generation, one value
//    slot per copy-constraint class (targets joined by copy constraints
//    share a slot through the representative map), read by generators
//    through the Witness operations and turned into the wire matrix at the
//    end.
//
// PartitionWitness borrows the representative map of the prover data: it
// must not outlive it. Every slot is accessed through atomic references, so
// the parallel replay may write slots while other tasks read other slots
// (and two tasks may write one slot) without data races; on x86-64 these are
// plain loads and stores.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::iop::witness {

using ext_target::ExtensionTarget;
using field::GoldilocksField;
using field::QuadraticExtension;
using target::BoolTarget;
using target::Target;

// "Target {:?} was set twice with different values: {} != {}" (target text,
// old value, new value; values canonical decimal).
platform::Error set_twice_error(const Target& t, GoldilocksField old_value, GoldilocksField new_value);

class PartialWitness {
public:
    std::unordered_map<Target, GoldilocksField> target_values;

    // Stores value under t. A previous different value (compared
    // canonically) is an error; the map then holds the new value.
    [[nodiscard]] platform::Status set_target(const Target& t, GoldilocksField value);
    [[nodiscard]] platform::Status set_hash_target(const hash::hash_types::HashOutTarget& ht,
                                                   const hash::hash_types::HashOut& value);
    // Pairs the caps' digests in order, up to the shorter cap.
    [[nodiscard]] platform::Status set_cap_target(
        const hash::merkle_tree::MerkleCapTarget& ct,
        const hash::merkle_tree::MerkleCap<hash::poseidon::PoseidonHash>& value);
    [[nodiscard]] platform::Status set_extension_target(const ExtensionTarget& et, QuadraticExtension value);
    [[nodiscard]] platform::Status set_bool_target(const BoolTarget& bt, bool value) {
        return set_target(bt.target, value ? GoldilocksField::one() : GoldilocksField::zero());
    }

    std::optional<GoldilocksField> try_get_target(const Target& t) const {
        const auto it = target_values.find(t);
        if (it == target_values.end()) return std::nullopt;
        return it->second;
    }
};

// The full witness: num_wires columns of degree values; cell [column][row].
struct WitnessMatrix {
    std::vector<std::vector<GoldilocksField>> wire_values;
};

class PartitionWitness {
public:
    // All slots absent. `representative_map[w]` is the slot of the target of
    // witness index w; slots are numbered 0 .. representative_map.size() - 1.
    PartitionWitness(std::span<const std::size_t> representative_map, std::size_t num_wires, std::size_t degree);

    PartitionWitness(PartitionWitness&&) noexcept = default;
    PartitionWitness& operator=(PartitionWitness&&) noexcept = default;

    std::size_t num_wires() const { return num_wires_; }
    std::size_t degree() const { return degree_; }
    std::size_t num_slots() const { return values_.size(); }

    // The slot of t; a target outside the circuit panics (index out of range).
    std::size_t slot(const Target& t) const;

    // --- Witness (read) operations; safe while the replay writes. ---
    std::optional<GoldilocksField> try_get_target(const Target& t) const { return slot_value(slot(t)); }
    // Absent value: panic "called `Option::unwrap()` on a `None` value".
    GoldilocksField get_target(const Target& t) const;
    std::vector<GoldilocksField> get_targets(std::span<const Target> ts) const;
    QuadraticExtension get_extension_target(const ExtensionTarget& et) const;
    // 0 -> false, 1 -> true (canonically); anything else panics "not a bool".
    bool get_bool_target(const BoolTarget& bt) const;
    bool contains_all(std::span<const Target> ts) const;

    // Consumes the witness: every cell whose slot holds a value gets it,
    // the others are 0.
    WitnessMatrix full_witness() &&;

    // --- Slot access for the generation drivers. ---
    std::optional<GoldilocksField> slot_value(std::size_t s) const;
    // Stores value in an absent slot and returns true; an occupied slot keeps
    // its value and false is returned (no comparison).
    bool fill_if_absent(std::size_t s, GoldilocksField value);
    // Stores value in slot s of target t. An occupied slot holding a
    // different value (canonically) is the set-twice error naming t; an equal
    // value is no error. Safe to call concurrently for the same or different
    // slots: of two racing different values, one is stored and the other
    // reported.
    [[nodiscard]] platform::Status store_checked(std::size_t s, const Target& t, GoldilocksField value);

private:
    static constexpr std::uint8_t kAbsent = 0, kWriting = 1, kPresent = 2;

    std::span<const std::size_t> representative_map_;
    std::size_t num_wires_;
    std::size_t degree_;
    std::vector<std::uint64_t> values_;
    std::vector<std::uint8_t> states_;
};

}  // namespace trovek::iop::witness
