/*
 * Implements the core of the circuit builder: hashing for the arithmetic memo keys, virtual-target
 * allocation, copy constraints, constant interning, row placement, the multi-operation slot search
 * and context tracking. Virtual targets come from one counter, and constants are interned through
 * two maps kept in step. find_slot claims operation slots and calls add_gate when it needs a new
 * row, so the order of builder calls fixes every row index and virtual index. The constructor's
 * security check runs before anything can be added.
 */
#include "trovek/plonk/circuit_builder.hpp"

#include <algorithm>

#include "platform/panic.hpp"

namespace trovek::plonk::circuit_builder {

namespace {

constexpr std::size_t kMix = 0x9e3779b97f4a7c15ull;

// Shifts of h feed into each step, so the result depends on the order of the values folded in, and
// operations with swapped operands usually hash apart. The memo maps still compare keys with
// operator==, so a collision only costs lookup time.
std::size_t mix(std::size_t h, std::size_t v) { return (h ^ (v + kMix + (h << 6) + (h >> 2))); }

// The id as a quoted string, quotes and backslashes escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Escapes the character before copying it, so the id a"b comes out as "a\"b" in panic
        // messages.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::size_t BaseArithmeticOperationHash::operator()(const BaseArithmeticOperation& op) const noexcept {
    const std::hash<Target> th;
    // Constants are hashed by canonical value. The targets are then chained in field order.
    std::size_t h = std::hash<std::uint64_t>{}(op.const_0.canonical());
    h = mix(h, std::hash<std::uint64_t>{}(op.const_1.canonical()));
    h = mix(h, th(op.multiplicand_0));
    h = mix(h, th(op.multiplicand_1));
    return mix(h, th(op.addend));
}

std::size_t ExtensionArithmeticOperationHash::operator()(const ExtensionArithmeticOperation& op) const noexcept {
    const std::hash<Target> th;
    std::size_t h = std::hash<std::uint64_t>{}(op.const_0.canonical());
    h = mix(h, std::hash<std::uint64_t>{}(op.const_1.canonical()));
    // Folds both limbs of each extension target, in the order multiplicand_0, multiplicand_1,
    // addend, giving six target hashes after the two constants.
    for (const auto* e : {&op.multiplicand_0, &op.multiplicand_1, &op.addend}) {
        h = mix(h, th(e->limbs[0]));
        h = mix(h, th(e->limbs[1]));
    }
    return h;
}

CircuitBuilder::CircuitBuilder(CircuitConfig config) : config_(std::move(config)) {
    const auto& fri = config_.fri_config;
    // For example, rate_bits 3, 28 rounds and 16 proof-of-work bits give 100 query bits, so
    // security_bits 100 passes and 101 fails.
    const std::size_t query_bits = fri.rate_bits * fri.num_query_rounds + fri.proof_of_work_bits;
    // The extension field has 128-bit order, which caps the soundness.
    if (std::min<std::size_t>(query_bits, 128) < config_.security_bits) {
        platform::panic("FRI params fall short of target security");
    }
}

std::optional<GoldilocksField> CircuitBuilder::target_as_constant(const Target& t) const {
    const auto it = target_to_constant.find(t);
    // Only targets made by constant() are in this map; a target whose value is later fixed by a
    // generator still gives nothing.
    if (it == target_to_constant.end()) return std::nullopt;
    return it->second;
}

std::optional<QuadraticExtension> CircuitBuilder::target_as_constant_ext(const ExtensionTarget& t) const {
    const auto c0 = target_as_constant(t.limbs[0]);
    if (!c0) return std::nullopt;
    const auto c1 = target_as_constant(t.limbs[1]);
    if (!c1) return std::nullopt;
    return QuadraticExtension(*c0, *c1);
}

// Post-increment numbers virtual targets from 0 in call order, and virtual_target_count equals the
// number made so far; the checker sizes its virtual-value table by it.
Target CircuitBuilder::add_virtual_target() { return Target::virtual_target(virtual_target_count++); }

std::vector<Target> CircuitBuilder::add_virtual_targets(std::size_t n) {
    std::vector<Target> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(add_virtual_target());
    return out;
}

ExtensionTarget CircuitBuilder::add_virtual_extension_target() {
    // Separate statements make limb 0 take the lower virtual index.
    const Target a = add_virtual_target();
    const Target b = add_virtual_target();
    return ExtensionTarget{{a, b}};
}

std::vector<ExtensionTarget> CircuitBuilder::add_virtual_extension_targets(std::size_t n) {
    std::vector<ExtensionTarget> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(add_virtual_extension_target());
    return out;
}

hash::hash_types::HashOutTarget CircuitBuilder::add_virtual_hash() {
    return hash::hash_types::HashOutTarget{add_virtual_target_arr<4>()};
}

std::vector<Target> CircuitBuilder::add_virtual_public_inputs(std::size_t n) {
    auto ts = add_virtual_targets(n);
    // Appends after any earlier registrations, so public inputs keep their overall call order.
    register_public_inputs(ts);
    return ts;
}

void CircuitBuilder::connect(Target x, Target y) {
    // Both ends are checked before anything is recorded; virtual targets always pass. The
    // constraint is labelled with the open context text, which check_circuit puts in its failure
    // message.
    for (const Target& t : {x, y}) {
        if (t.is_wire() && t.as_wire().column >= config_.num_routed_wires) {
            platform::panic("Tried to route a wire that isn't routable");
        }
    }
    copy_constraints.push_back(CopyConstraint{{x, y}, context_text_});
}

void CircuitBuilder::connect_extension(const ExtensionTarget& x, const ExtensionTarget& y) {
    connect(x.limbs[0], y.limbs[0]);
    connect(x.limbs[1], y.limbs[1]);
}

void CircuitBuilder::connect_hashes(const hash::hash_types::HashOutTarget& x,
                                    const hash::hash_types::HashOutTarget& y) {
    for (std::size_t i = 0; i < 4; ++i) connect(x.elements[i], y.elements[i]);
}

void CircuitBuilder::assert_zero(Target x) {
    const Target z = zero();
    connect(x, z);
}

void CircuitBuilder::assert_one(Target x) {
    const Target o = one();
    connect(x, o);
}

Target CircuitBuilder::constant(GoldilocksField c) {
    // Keying by canonical value makes equal elements share one target; a second constant(5)
    // returns the first target and allocates nothing.
    const std::uint64_t key = c.canonical();
    if (const auto it = constant_to_target.find(key); it != constant_to_target.end()) return it->second;
    const Target t = add_virtual_target();
    constant_to_target.emplace(key, t);
    target_to_constant.emplace(t, GoldilocksField(key));
    return t;
}

ExtensionTarget CircuitBuilder::constant_extension(QuadraticExtension c) {
    (void)zero();
    const Target a = constant(c.c0);
    const Target b = constant(c.c1);
    return ExtensionTarget{{a, b}};
}

ExtensionTarget CircuitBuilder::convert_to_ext(Target t) {
    const Target z = zero();
    return ExtensionTarget{{t, z}};
}

std::size_t CircuitBuilder::add_gate(GateRef gate, std::vector<GoldilocksField> constants) {
    // The checks run in order wires, constants, given count; a gate reading 3 constants given {c}
    // gets {c, 0, 0}.
    const std::size_t gate_wires = gate->num_wires();
    if (gate_wires > config_.num_wires) {
        platform::panicf("{} requires {} wires, but our CircuitConfig has only {}", quoted(gate.id()), gate_wires,
                         config_.num_wires);
    }
    const std::size_t gate_constants = gate->num_constants();
    if (gate_constants > config_.num_constants) {
        platform::panicf("{} requires {} constants, but our CircuitConfig has only {}", quoted(gate.id()),
                         gate_constants, config_.num_constants);
    }
    if (constants.size() > gate_constants) platform::panic("Too many constants.");
    constants.resize(gate_constants, GoldilocksField::zero());

    // The row index is the count before the push, so rows are numbered from 0 in placement order.
    const std::size_t row = instances.size();
    for (const auto& [constant_index, wire_index] : gate->extra_constant_wires()) {
        // The constant is recorded as zero here; check_circuit fills it from the row's constants.
        constant_slots.push_back(ConstantGenerator{row, constant_index, wire_index, GoldilocksField::zero()});
    }
    gate_set.insert(gate);  // an equal gate already present stays
    instances.push_back(GateInstance{std::move(gate), std::move(constants)});
    return row;
}

std::pair<std::size_t, std::size_t> CircuitBuilder::find_slot(const GateRef& gate,
                                                              std::span<const GoldilocksField> params,
                                                              std::span<const GoldilocksField> constants) {
    const std::size_t num_ops = gate->num_ops();
    // With no operations no slot could ever be claimed, so this fails before any row is opened.
    if (num_ops == 0) {
        platform::panicf("{} has no operation slots (the configuration has too few routed wires)", gate.id());
    }
    // Rows are shared only between calls with equal parameters; `constants` is used only when a
    // new row is opened.
    std::vector<GoldilocksField> key(params.begin(), params.end());
    auto& slots = slots_by_gate[gate].current_slot;
    std::pair<std::size_t, std::size_t> claimed;
    if (const auto it = slots.find(key); it != slots.end()) {
        claimed = it->second;
    } else {
        const std::size_t row = add_gate(gate, std::vector<GoldilocksField>(constants.begin(), constants.end()));
        claimed = {row, 0};
    }
    // add_gate may have rehashed slots_by_gate; look the slot map up again.
    auto& current = slots_by_gate[gate].current_slot;
    // With num_ops 3, the first call opens row r and returns (r, 0), storing (r, 1). The next two
    // return (r, 1) and (r, 2). The third erases the key, so a fourth call opens a new row.
    if (claimed.second + 1 == num_ops) {
        current.erase(key);
    } else {
        current[key] = {claimed.first, claimed.second + 1};
    }
    return claimed;
}

void CircuitBuilder::push_context(std::string name, util::Level level) {
    // The context is marked with the current row count, so it covers the rows placed until the
    // matching pop. The text is refreshed after every push and pop.
    context_tree.push(std::move(name), level, instances.size());
    context_text_ = context_tree.open_stack();
}

void CircuitBuilder::pop_context() {
    context_tree.pop(instances.size());
    context_text_ = context_tree.open_stack();
}

}  // namespace trovek::plonk::circuit_builder
