/*
 * Implements both witnesses. PartialWitness keeps input assignments in a hash map and reports a
 * conflicting second value as the set-twice error. PartitionWitness maps each Target to a
 * copy-class slot through the borrowed representative map, and keeps per-slot value and state
 * arrays. A slot's state moves from absent to writing to present at most once, through a
 * compare-exchange. The value is published by a release store of the state and read only after an
 * acquire load sees present. Reads go from target to witness index to representative slot to
 * slot_value; full_witness reads every wire cell this way and then drops the slot arrays.
 */
#include "trovek/iop/witness.hpp"

#include <fmt/format.h>

#include "platform/panic.hpp"

namespace trovek::iop::witness {

platform::Error set_twice_error(const Target& t, GoldilocksField old_value, GoldilocksField new_value) {
    return platform::Error(
        fmt::format("Target {} was set twice with different values: {} != {}", t, old_value, new_value));
}

platform::Status PartialWitness::set_target(const Target& t, GoldilocksField value) {
    // try_emplace inserts only when t is new; otherwise it returns the existing entry and leaves
    // it untouched.
    auto [it, inserted] = target_values.try_emplace(t, value);
    if (inserted) return {};
    const GoldilocksField old = it->second;
    // The new value overwrites before the comparison, so after an error the map holds the later
    // value, not the first one.
    it->second = value;
    // Field comparison is canonical: a value of P + 5 equals an earlier 5 and is no error.
    if (old != value) return std::unexpected(set_twice_error(t, old, value));
    return {};
}

platform::Status PartialWitness::set_hash_target(const hash::hash_types::HashOutTarget& ht,
                                                 const hash::hash_types::HashOut& value) {
    // Elements are set in order 0..3, and TRY leaves at the first failing one, so earlier elements
    // stay set.
    for (std::size_t i = 0; i < 4; ++i) TRY(set_target(ht.elements[i], value.elements[i]));
    return {};
}

platform::Status PartialWitness::set_cap_target(
    const hash::merkle_tree::MerkleCapTarget& ct,
    const hash::merkle_tree::MerkleCap<hash::poseidon::PoseidonHash>& value) {
    // Extra digests on either side are ignored, and an empty cap sets nothing.
    const std::size_t n = std::min(ct.hashes.size(), value.hashes.size());
    for (std::size_t i = 0; i < n; ++i) TRY(set_hash_target(ct.hashes[i], value.hashes[i]));
    return {};
}

platform::Status PartialWitness::set_extension_target(const ExtensionTarget& et, QuadraticExtension value) {
    // c0 goes to limb 0 and c1 to limb 1.
    TRY(set_target(et.limbs[0], value.c0));
    TRY(set_target(et.limbs[1], value.c1));
    return {};
}

// The map is kept as a span over the caller's storage. There is one slot per map entry, each
// starting as value 0 in state absent, so every map entry must be below the map's length.
PartitionWitness::PartitionWitness(std::span<const std::size_t> representative_map, std::size_t num_wires,
                                   std::size_t degree)
    : representative_map_(representative_map),
      num_wires_(num_wires),
      degree_(degree),
      values_(representative_map.size(), 0),
      states_(representative_map.size(), kAbsent) {}

std::size_t PartitionWitness::slot(const Target& t) const {
    // The first check catches a target outside the circuit, for example virtual target 2 with 3
    // wires and degree 2 has index 8 against a map of 8. The second catches a representative past
    // the slot arrays.
    const std::size_t w = t.witness_index(num_wires_, degree_);
    if (w >= representative_map_.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", representative_map_.size(), w);
    }
    const std::size_t s = representative_map_[w];
    if (s >= values_.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", values_.size(), s);
    }
    return s;
}

std::optional<GoldilocksField> PartitionWitness::slot_value(std::size_t s) const {
    // const_cast: atomic_ref needs a non-const object; nothing is written.
    auto& state = const_cast<std::uint8_t&>(states_[s]);
    // The acquire pairs with the release store in fill_if_absent, so seeing present guarantees the
    // value is visible. A slot still in the writing state reads as absent.
    if (std::atomic_ref<std::uint8_t>(state).load(std::memory_order_acquire) != kPresent) return std::nullopt;
    auto& value = const_cast<std::uint64_t&>(values_[s]);
    // A relaxed load is enough here because the ordering comes from the state load above.
    return GoldilocksField(std::atomic_ref<std::uint64_t>(value).load(std::memory_order_relaxed));
}

GoldilocksField PartitionWitness::get_target(const Target& t) const {
    const auto v = try_get_target(t);
    if (!v) platform::panic("called `Option::unwrap()` on a `None` value");
    return *v;
}

std::vector<GoldilocksField> PartitionWitness::get_targets(std::span<const Target> ts) const {
    std::vector<GoldilocksField> out;
    out.reserve(ts.size());
    // Any absent target panics through get_target, so no partial result is ever returned.
    for (const auto& t : ts) out.push_back(get_target(t));
    return out;
}

QuadraticExtension PartitionWitness::get_extension_target(const ExtensionTarget& et) const {
    return QuadraticExtension(get_target(et.limbs[0]), get_target(et.limbs[1]));
}

bool PartitionWitness::get_bool_target(const BoolTarget& bt) const {
    // canonical() makes a stored P + 1 count as true.
    const std::uint64_t v = get_target(bt.target).canonical();
    if (v == 0) return false;
    if (v == 1) return true;
    platform::panic("not a bool");
}

bool PartitionWitness::contains_all(std::span<const Target> ts) const {
    for (const auto& t : ts) {
        // Stops at the first absent target; an empty span gives true.
        if (!try_get_target(t)) return false;
    }
    return true;
}

WitnessMatrix PartitionWitness::full_witness() && {
    WitnessMatrix m;
    // Pre-zeroing is what leaves unset cells at 0. The layout is num_wires columns of degree rows.
    m.wire_values.assign(num_wires_, std::vector<GoldilocksField>(degree_, GoldilocksField::zero()));
    for (std::size_t r = 0; r < degree_; ++r) {
        for (std::size_t c = 0; c < num_wires_; ++c) {
            // Each cell is read through its slot, so every wire of a copy class gets the class's
            // one value.
            if (auto v = try_get_target(Target::wire(r, c))) m.wire_values[c][r] = *v;
        }
    }
    // After this, slot() panics on any target, because every slot index is at least the now-zero
    // values_ size.
    values_ = {};
    states_ = {};
    return m;
}

bool PartitionWitness::fill_if_absent(std::size_t s, GoldilocksField value) {
    std::uint8_t expected = kAbsent;
    std::atomic_ref<std::uint8_t> state(states_[s]);
    // Only one caller can move a slot from absent to writing. A slot already present or still
    // being written returns false at once, without waiting or comparing.
    if (!state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) return false;
    // A relaxed store is enough here, because the release store of kPresent below publishes it.
    std::atomic_ref<std::uint64_t>(values_[s]).store(value.value, std::memory_order_relaxed);
    state.store(kPresent, std::memory_order_release);
    return true;
}

platform::Status PartitionWitness::store_checked(std::size_t s, const Target& t, GoldilocksField value) {
    // Fast path: the slot was absent and now holds value.
    if (fill_if_absent(s, value)) return {};
    // Occupied or being written by another task: wait for its value.
    std::atomic_ref<std::uint8_t> state(states_[s]);
    while (state.load(std::memory_order_acquire) != kPresent) __builtin_ia32_pause();
    const GoldilocksField old(std::atomic_ref<std::uint64_t>(values_[s]).load(std::memory_order_relaxed));
    // The stored value stays. The error names t, the caller's target, even when another target of
    // the class wrote first.
    if (old != value) return std::unexpected(set_twice_error(t, old, value));
    return {};
}

}  // namespace trovek::iop::witness
