// CircuitBuilder::random_access and random_access_extension: select list[index]
// for a target index with one copy of a RandomAccessGate row per selection.
// Lists are padded to a power of two with their last element; selections of
// the same size fill the copies of one row in order before a new row opens.
#include "trovek/gates/random_access.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::plonk::circuit_builder {

using gates::random_access::RandomAccessGate;
using gates::random_access::RandomAccessShape;

namespace {
template <class T>
void pad_to_power_of_two(std::vector<T>& v) {
    if (v.empty()) return;
    std::size_t n = 1;
    while (n < v.size()) n <<= 1;
    v.resize(n, v.back());
}
}  // namespace

Target CircuitBuilder::random_access(Target access_index, std::vector<Target> v) {
    pad_to_power_of_two(v);
    const std::size_t bits = util::log2_strict(v.size());
    if (v.size() == 1) return v[0];
    const Target claimed = add_virtual_target();
    auto [it, fresh] = random_access_gates.try_emplace(bits);
    if (fresh) {
        const auto& c = config();
        it->second = GateRef::make<RandomAccessGate>(
            RandomAccessShape::for_config(bits, c.num_wires, c.num_routed_wires, c.num_constants));
    }
    const GateRef gate = it->second;
    const RandomAccessShape& shape = static_cast<const RandomAccessGate&>(*gate).shape();
    const auto [row, copy] = find_slot(gate, {}, {});
    for (std::size_t i = 0; i < v.size(); ++i) connect(v[i], Target::wire(row, shape.wire_list_item(i, copy)));
    connect(access_index, Target::wire(row, shape.wire_access_index(copy)));
    connect(claimed, Target::wire(row, shape.wire_claimed_element(copy)));
    return claimed;
}

ExtensionTarget CircuitBuilder::random_access_extension(Target access_index, std::vector<ExtensionTarget> v) {
    pad_to_power_of_two(v);
    std::vector<Target> limb0, limb1;
    limb0.reserve(v.size());
    limb1.reserve(v.size());
    for (const auto& e : v) {
        limb0.push_back(e.limbs[0]);
        limb1.push_back(e.limbs[1]);
    }
    const Target a = random_access(access_index, std::move(limb0));
    const Target b = random_access(access_index, std::move(limb1));
    return ExtensionTarget{{a, b}};
}

}  // namespace trovek::plonk::circuit_builder
