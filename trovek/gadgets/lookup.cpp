// Lookup tables in the builder: the test-only registration of tables and
// lookups, and add_all_lookups, which the build runs once to turn them into
// LookupGate rows (the looked-up pairs), LookupTableGate rows (the table,
// top row first) and a NoopGate row per table, recording where each table's
// rows lie. With no table registered it changes nothing.
#include "trovek/gates/lookup.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gates::lookup::LookupGate;
using gates::lookup::LookupTableGate;

std::size_t CircuitBuilder::add_lookup_table(gates::lut::LutRef table) {
    if (!table || table->empty()) platform::panic("Empty LUTs are not supported.");
    luts.push_back(std::move(table));
    lookup_pairs.emplace_back();
    return luts.size() - 1;
}

Target CircuitBuilder::add_lookup_from_index(Target looking_in, std::size_t lut_index) {
    if (lut_index >= luts.size()) {
        platform::panicf("index idx: {} greater than the total number of created LUTS: {}", lut_index, luts.size());
    }
    const Target looking_out = add_virtual_target();
    lookup_pairs[lut_index].emplace_back(looking_in, looking_out);
    return looking_out;
}

void CircuitBuilder::add_all_lookups() {
    const auto& cfg = config();
    for (std::size_t j = 0; j < lookup_pairs.size(); ++j) {
        const auto lookups = lookup_pairs[j];  // copy: connect() may not touch it, but rows are appended
        if (lookups.empty()) platform::panicf("LUT number {} is unused", j);
        const std::size_t last_lookup_row = num_gates();
        if (j >= luts.size()) {
            platform::panicf("index idx: {} greater than the total number of created LUTS: {}", j, luts.size());
        }
        const auto table = luts[j];
        if (table->empty()) platform::panic("Empty LUTs are not supported.");
        const GateRef gate = GateRef::make<LookupGate>(LookupGate::new_from_table(cfg, table));
        const std::size_t slots = cfg.num_routed_wires / 2;
        if (slots == 0) platform::panic("chunk size must be non-zero");

        const std::size_t full = lookups.size() / slots * slots;
        for (std::size_t start = 0; start < full; start += slots) {
            const std::size_t row = add_gate(gate, {});
            for (std::size_t i = 0; i < slots; ++i) {
                connect(Target::wire(row, 2 * i), lookups[start + i].first);
                connect(Target::wire(row, 2 * i + 1), lookups[start + i].second);
            }
        }
        const std::vector<GoldilocksField> params{GoldilocksField(j)};
        for (std::size_t k = full; k < lookups.size(); ++k) {
            // A row opened here carries no constants (the gate reads none).
            const auto [row, i] = find_slot(gate, params, {});
            connect(Target::wire(row, 2 * i), lookups[k].first);
            connect(Target::wire(row, 2 * i + 1), lookups[k].second);
        }

        const std::size_t last_table_row = num_gates();
        if (cfg.num_routed_wires < 3) platform::panic("attempt to divide by zero");
        const std::size_t table_slots = cfg.num_routed_wires / 3;
        const std::size_t num_rows = (table->size() - 1) / table_slots + 1;
        const GateRef table_gate =
            GateRef::make<LookupTableGate>(LookupTableGate::new_from_table(cfg, table, last_table_row));
        for (std::size_t r = 0; r < num_rows; ++r) add_gate(table_gate, {});
        add_gate(gates::noop::NoopGate{}, {});
        lookup_wires.push_back(gates::selectors::LookupWire{last_lookup_row, last_table_row,
                                                            last_table_row + num_rows - 1});
    }
}

}  // namespace trovek::plonk::circuit_builder
