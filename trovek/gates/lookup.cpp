/*
 * Serialization and witness generation for the two lookup gates. Each gate creates one generator
 * per slot of its row, and all those generators share the gate's table. table_index resolves a
 * table to its position in the circuit's table list; every serializer writes that position, not
 * the table itself. LookupGenerator reads a slot's input wire and writes the matching table
 * output. LookupTableGenerator needs no inputs and writes the table entry that the top-down row
 * layout assigns to its slot.
 */
#include "trovek/gates/lookup.hpp"

#include "trovek/iop/builtin_generators.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::gates::lookup {

using iop::generator::detail::write_u64;

namespace {
std::uint64_t table_index(const CommonCircuitData& common, const LutRef& lut) {
    const auto i = lut::find_lut(common.luts, lut);
    // A negative position from find_lut means the table is not among common.luts, and this is a
    // panic, not a returned error.
    if (i < 0) platform::panic("The associated lookup table couldn't be found.");
    return static_cast<std::uint64_t>(i);
}
// The hash bytes are appended unchanged, in their stored order.
void write_hash(std::vector<std::uint8_t>& out, const LutHash& h) { out.insert(out.end(), h.begin(), h.end()); }
}  // namespace

LookupGate::LookupGate(LutRef lut, std::size_t num_slots)
    : lut_(std::move(lut)), num_slots_(num_slots), lut_hash_(lut::lut_hash(*lut_)) {}

LookupGate LookupGate::new_from_table(const CircuitConfig& config, LutRef lut) {
    // For example, 80 routed wires give 40 slots, which use wires 0 to 79.
    return LookupGate(std::move(lut), config.num_routed_wires / 2);
}

std::string LookupGate::id() const {
    return fmt::format("LookupGate {{num_slots: {}, lut_hash: {}}}", num_slots_, lut::format_lut_hash(lut_hash_));
}

platform::Status LookupGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const {
    // The byte layout is num_slots, table position, lut hash, each of the first two as 8
    // little-endian bytes.
    write_u64(out, num_slots_);
    write_u64(out, table_index(common, lut_));
    write_hash(out, lut_hash_);
    return {};
}

std::vector<WitnessGeneratorRef> LookupGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    for (std::size_t i = 0; i < num_slots_; ++i) out.push_back(iop::generator::adapt(LookupGenerator{row, lut_, i}));
    return out;
}

LookupTableGate::LookupTableGate(LutRef lut, std::size_t num_slots, std::size_t last_lut_row)
    : lut_(std::move(lut)), num_slots_(num_slots), lut_hash_(lut::lut_hash(*lut_)), last_lut_row_(last_lut_row) {}

LookupTableGate LookupTableGate::new_from_table(const CircuitConfig& config, LutRef lut, std::size_t last_lut_row) {
    // For example, 80 routed wires give 26 slots, which use wires 0 to 77; the remaining routed
    // wires stay unused.
    return LookupTableGate(std::move(lut), config.num_routed_wires / 3, last_lut_row);
}

std::string LookupTableGate::id() const {
    return fmt::format("LookupTableGate {{num_slots: {}, lut_hash: {}, last_lut_row: {}}}", num_slots_,
                       lut::format_lut_hash(lut_hash_), last_lut_row_);
}

platform::Status LookupTableGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const {
    write_u64(out, num_slots_);
    write_u64(out, last_lut_row_);
    write_u64(out, table_index(common, lut_));
    write_hash(out, lut_hash_);
    return {};
}

std::vector<WitnessGeneratorRef> LookupTableGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    for (std::size_t i = 0; i < num_slots_; ++i) {
        out.push_back(iop::generator::adapt(LookupTableGenerator{row, lut_, i, num_slots_, last_lut_row_}));
    }
    return out;
}

platform::Status LookupGenerator::run_once(const PartitionWitness& witness, GeneratedValues& out) const {
    const std::uint64_t v = witness.get_target(Target::wire(row, 2 * slot_nb)).canonical();
    const auto& table = *lut;
    std::optional<std::uint16_t> output;
    // Fast path: when the table is ordered by input, entry v has input v and is read directly; the
    // size check comes first so the index stays in range. Otherwise a linear scan takes the first
    // entry whose input matches.
    if (v < table.size() && table[v].first == v) {
        output = table[v].second;
    } else {
        for (const auto& [in, o] : table) {
            if (in == v) {
                output = o;
                break;
            }
        }
    }
    // A missing input is returned as a failed status, not a panic.
    if (!output) return platform::fail("Incorrect input value provided");
    out.set_target(Target::wire(row, 2 * slot_nb + 1), GoldilocksField(*output));
    return {};
}

platform::Status LookupGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const {
    write_u64(out, row);
    write_u64(out, slot_nb);
    write_u64(out, table_index(common, lut));
    return {};
}

std::string LookupGenerator::debug() const {
    return fmt::format("LookupGenerator {{ row: {}, lut: <{} entries>, slot_nb: {} }}", row, lut->size(), slot_nb);
}

platform::Status LookupTableGenerator::run_once(const PartitionWitness&, GeneratedValues& out) const {
    // The check runs before the ceiling division below.
    if (num_slots == 0) platform::panic("attempt to divide by zero");
    const auto& table = *lut;
    const std::size_t n = table.size();
    if (n == 0) platform::panic("Empty LUTs are not supported.");
    // For example, n = 10 entries with 4 slots give 3 rows.
    const std::size_t num_rows = (n + num_slots - 1) / num_slots;
    // Rows count down from the top of the block; a row above it has no entry
    // of its own and repeats entry 0, like the slots past the end.
    const std::size_t top = last_lut_row + num_rows - 1;
    // With last_lut_row 5, 4 slots and 10 entries, top is 7. Row 7 slot 1 gives k = 1, row 5 slot
    // 1 gives k = 9, and row 5 slot 2 gives k = 10, which is past the end and falls back to entry
    // 0.
    const std::size_t k = row <= top ? (top - row) * num_slots + slot_nb : n;
    const auto& [in, o] = k < n ? table[k] : table[0];
    // Only the input and output wires are written; the multiplicity wire 3 * slot_nb + 2 is left
    // for the prover.
    out.set_target(Target::wire(row, 3 * slot_nb), GoldilocksField(in));
    out.set_target(Target::wire(row, 3 * slot_nb + 1), GoldilocksField(o));
    return {};
}

platform::Status LookupTableGenerator::serialize(std::vector<std::uint8_t>& out,
                                                 const CommonCircuitData& common) const {
    // The layout is row, slot_nb, num_slots, last_lut_row, table position.
    write_u64(out, row);
    write_u64(out, slot_nb);
    write_u64(out, num_slots);
    write_u64(out, last_lut_row);
    write_u64(out, table_index(common, lut));
    return {};
}

std::string LookupTableGenerator::debug() const {
    return fmt::format(
        "LookupTableGenerator {{ row: {}, lut: <{} entries>, slot_nb: {}, num_slots: {}, last_lut_row: {} }}", row,
        lut->size(), slot_nb, num_slots, last_lut_row);
}

}  // namespace trovek::gates::lookup
