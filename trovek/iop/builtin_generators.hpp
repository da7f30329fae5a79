// The general-purpose simple generators that the circuit builder creates:
// constants (ConstantGenerator), copies (CopyGenerator) and random filler /
// blinding values (RandomValueGenerator). Wrap them with adapt() to get a
// WitnessGenerator.
//
// RandomValueGenerator draws from a per-thread buffer of 64 field elements,
// refilled with one 512-byte request to the operating system's random source
// (each word mapped by the field's per-word sampling rule). Each thread draws
// only from its own buffer; nothing is locked. Tests may replace the source
// (set_random_value_source) to make witnesses reproducible; the replacement
// is called under a lock, so it sees one draw at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::iop::generator {

namespace detail {
inline void write_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace detail

// Writes `constant` to wire (row, wire_index); `constant_index` is carried
// for the byte form only.
struct ConstantGenerator {
    std::size_t row = 0;
    std::size_t constant_index = 0;
    std::size_t wire_index = 0;
    GoldilocksField constant;

    std::string id() const { return "ConstantGenerator"; }
    std::vector<Target> dependencies() const { return {}; }
    platform::Status run_once(const PartitionWitness&, GeneratedValues& out) const {
        out.set_target(Target::wire(row, wire_index), constant);
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
        detail::write_u64(out, row);
        detail::write_u64(out, constant_index);
        detail::write_u64(out, wire_index);
        detail::write_u64(out, constant.canonical());
        return {};
    }
    std::string debug() const {
        return fmt::format("ConstantGenerator {{ row: {}, constant_index: {}, wire_index: {}, constant: {} }}", row,
                           constant_index, wire_index, constant);
    }
};

// Copies the value of src to dst.
struct CopyGenerator {
    Target src;
    Target dst;

    std::string id() const { return "CopyGenerator"; }
    std::vector<Target> dependencies() const { return {src}; }
    platform::Status run_once(const PartitionWitness& w, GeneratedValues& out) const {
        out.set_target(dst, w.get_target(src));
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
        src.write_bytes(out);
        dst.write_bytes(out);
        return {};
    }
    std::string debug() const { return fmt::format("CopyGenerator {{ src: {}, dst: {} }}", src, dst); }
};

// Writes a fresh uniformly random element to target.
struct RandomValueGenerator {
    Target target;

    std::string id() const { return "RandomValueGenerator"; }
    std::vector<Target> dependencies() const { return {}; }
    platform::Status run_once(const PartitionWitness&, GeneratedValues& out) const {
        out.set_target(target, next_random_element());
        return {};
    }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
        target.write_bytes(out);
        return {};
    }
    std::string debug() const { return fmt::format("RandomValueGenerator {{ target: {} }}", target); }

    // The next element of this thread's buffer (refilled every 64 draws).
    static GoldilocksField next_random_element();
    // This thread's buffer position (64 on a fresh thread); for tests.
    static std::size_t thread_buffer_counter();
};

// Replaces the operating-system source of RandomValueGenerator by `source`
// for the whole process (an empty function restores it). For tests only.
void set_random_value_source(std::function<GoldilocksField()> source);

// Installs a source for the lifetime of the guard.
class ScopedRandomValueSource {
public:
    explicit ScopedRandomValueSource(std::function<GoldilocksField()> source) {
        set_random_value_source(std::move(source));
    }
    ~ScopedRandomValueSource() { set_random_value_source({}); }
    ScopedRandomValueSource(const ScopedRandomValueSource&) = delete;
    ScopedRandomValueSource& operator=(const ScopedRandomValueSource&) = delete;
};

}  // namespace trovek::iop::generator
