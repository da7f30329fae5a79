// CircuitBuilder: a PLONK circuit under construction.
//
// Every circuit-side function writes into a circuit through these
// operations: it makes targets, places gate rows, copies targets onto each
// other, names constants, registers witness generators and opens contexts.
// Circuits are rebuilt by replaying the same calls, so the numbering of rows,
// virtual targets and constant slots, the memo hits and the slot search are
// part of the protocol: the same calls must give the same circuit.
//
// Every failure here is an internal failure (Panic): the builder is not used
// after one. One thread at a time; the generators it collects run later, on
// witness-generation threads.
//
// The core (targets, rows, constants, copy constraints, contexts) is in
// circuit_builder.cpp; the arithmetic, bit and exponentiation gadgets are
// defined in trovek/gadgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "trovek/field/extension_algebra.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/gates/gate.hpp"
#include "trovek/gates/selectors.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/iop/builtin_generators.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "trovek/plonk/permutation_argument.hpp"
#include "trovek/util/context_tree.hpp"
#include "trovek/util/level.hpp"

namespace trovek::plonk::circuit_builder {

using circuit_data::CircuitConfig;
using field::ExtensionAlgebra;
using field::GoldilocksField;
using field::QuadraticExtension;
using gates::gate::CurrentSlot;
using gates::gate::GateInstance;
using gates::gate::GateRef;
using gates::gate::GateRefHash;
using gates::selectors::LookupWire;
using iop::ext_target::ExtensionAlgebraTarget;
using iop::ext_target::ExtensionTarget;
using iop::generator::ConstantGenerator;
using iop::generator::WitnessGeneratorRef;
using iop::target::BoolTarget;
using iop::target::Target;

// One copy constraint, with the contexts open when it was made.
struct CopyConstraint {
    std::pair<Target, Target> pair;
    std::string name;
};

struct BaseArithmeticOperation {
    GoldilocksField const_0;
    GoldilocksField const_1;
    Target multiplicand_0;
    Target multiplicand_1;
    Target addend;
    friend bool operator==(const BaseArithmeticOperation&, const BaseArithmeticOperation&) = default;
};

struct ExtensionArithmeticOperation {
    GoldilocksField const_0;
    GoldilocksField const_1;
    ExtensionTarget multiplicand_0;
    ExtensionTarget multiplicand_1;
    ExtensionTarget addend;
    friend bool operator==(const ExtensionArithmeticOperation&, const ExtensionArithmeticOperation&) = default;
};

struct BaseArithmeticOperationHash {
    std::size_t operator()(const BaseArithmeticOperation& op) const noexcept;
};
struct ExtensionArithmeticOperationHash {
    std::size_t operator()(const ExtensionArithmeticOperation& op) const noexcept;
};

class CircuitBuilder {
public:
    // Fails with "FRI params fall short of target security" when
    // min(rate_bits * num_query_rounds + proof_of_work_bits, 128) is below
    // security_bits.
    explicit CircuitBuilder(CircuitConfig config);

    CircuitBuilder(CircuitBuilder&&) = default;
    CircuitBuilder& operator=(CircuitBuilder&&) = default;

    // ---- Queries ----
    const CircuitConfig& config() const { return config_; }
    std::size_t num_gates() const { return instances.size(); }
    bool is_constant(const Target& t) const { return target_to_constant.contains(t); }
    std::optional<GoldilocksField> target_as_constant(const Target& t) const;
    // Both limbs known constants, else nothing.
    std::optional<QuadraticExtension> target_as_constant_ext(const ExtensionTarget& t) const;

    // ---- Virtual targets and public inputs ----
    Target add_virtual_target();
    std::vector<Target> add_virtual_targets(std::size_t n);
    template <std::size_t N>
    std::array<Target, N> add_virtual_target_arr() {
        std::array<Target, N> out;
        for (auto& t : out) t = add_virtual_target();
        return out;
    }
    ExtensionTarget add_virtual_extension_target();
    std::vector<ExtensionTarget> add_virtual_extension_targets(std::size_t n);
    hash::hash_types::HashOutTarget add_virtual_hash();
    // Fresh targets registered as public inputs, in order.
    std::vector<Target> add_virtual_public_inputs(std::size_t n);
    template <std::size_t N>
    std::array<Target, N> add_virtual_public_input_arr() {
        std::array<Target, N> out = add_virtual_target_arr<N>();
        for (const auto& t : out) public_input_targets.push_back(t);
        return out;
    }
    void register_public_input(Target t) { public_input_targets.push_back(t); }
    void register_public_inputs(std::span<const Target> ts) {
        public_input_targets.insert(public_input_targets.end(), ts.begin(), ts.end());
    }

    // ---- Copy constraints ----
    // Fails with "Tried to route a wire that isn't routable" for a wire at or
    // beyond num_routed_wires (x checked first).
    void connect(Target x, Target y);
    void connect_extension(const ExtensionTarget& x, const ExtensionTarget& y);
    void connect_hashes(const hash::hash_types::HashOutTarget& x, const hash::hash_types::HashOutTarget& y);
    void assert_zero(Target x);
    void assert_one(Target x);

    // ---- Constants ----
    // One virtual target per distinct canonical value, made on first use.
    Target constant(GoldilocksField c);
    Target zero() { return constant(GoldilocksField::zero()); }
    Target one() { return constant(GoldilocksField::one()); }
    Target two() { return constant(GoldilocksField::two()); }
    Target neg_one() { return constant(GoldilocksField::neg_one()); }
    BoolTarget constant_bool(bool b) { return BoolTarget::new_unsafe(b ? one() : zero()); }
    BoolTarget false_target() { return constant_bool(false); }
    BoolTarget true_target() { return constant_bool(true); }
    // Calls constant(0), then constant(c.c0) and constant(c.c1).
    ExtensionTarget constant_extension(QuadraticExtension c);
    ExtensionTarget zero_extension() { return constant_extension(QuadraticExtension::zero()); }
    ExtensionTarget one_extension() { return constant_extension(QuadraticExtension::one()); }
    ExtensionTarget two_extension() { return constant_extension(QuadraticExtension::two()); }
    ExtensionTarget neg_one_extension() { return constant_extension(QuadraticExtension::neg_one()); }
    // (t, zero()).
    ExtensionTarget convert_to_ext(Target t);

    // ---- Generators ----
    void add_generator(WitnessGeneratorRef g) { generators.push_back(std::move(g)); }
    template <class G>
    void add_simple_generator(G g) {
        generators.push_back(iop::generator::adapt(std::move(g)));
    }

    // ---- Rows ----
    // Places one row of `gate` with `constants` (padded with zeros) and
    // returns its row index. Fails when the gate needs more wires or
    // constants than the configuration has ("{} requires {} wires, but our
    // CircuitConfig has only {}", the same with constants) or when more
    // constants are given than the gate reads ("Too many constants.").
    std::size_t add_gate(GateRef gate, std::vector<GoldilocksField> constants);
    template <class G>
    std::size_t add_gate(G gate, std::vector<GoldilocksField> constants) {
        return add_gate(GateRef(std::make_shared<const G>(std::move(gate))), std::move(constants));
    }
    // The slot search of multi-operation gates: (row, operation index) of the
    // next free operation of `gate` among rows with these parameters,
    // opening a new row (with the parameters as constants) when none is
    // partly filled.
    std::pair<std::size_t, std::size_t> find_slot(const GateRef& gate, std::span<const GoldilocksField> params,
                                                  std::span<const GoldilocksField> constants);
    std::pair<std::size_t, std::size_t> next_operation_slot(const GateRef& gate,
                                                            std::span<const GoldilocksField> params) {
        return find_slot(gate, params, params);
    }

    // ---- Contexts ----
    // Open and close contexts through these (not on context_tree directly):
    // they keep the text that copy constraints are labelled with.
    void push_context(std::string name, util::Level level);
    void pop_context();
    const std::string& context_text() const { return context_text_; }

    // ---- Arithmetic gadgets (trovek/gadgets/arithmetic.cpp) ----
    // const_0 * m0 * m1 + const_1 * addend, folded, memoised or placed in an
    // ArithmeticGate operation.
    Target arithmetic(GoldilocksField const_0, GoldilocksField const_1, Target multiplicand_0, Target multiplicand_1,
                      Target addend);
    Target add(Target x, Target y);
    Target sub(Target x, Target y);
    Target mul(Target x, Target y);
    Target mul_add(Target x, Target y, Target z);
    Target square(Target x);
    Target mul_const(GoldilocksField c, Target x);
    Target add_const(Target x, GoldilocksField c);
    Target neg(Target x);
    Target add_many(std::span<const Target> terms);
    Target mul_many(std::span<const Target> terms);
    // 1 / x; a zero x makes witness generation fail.
    Target inverse(Target x);
    // x / y.
    Target div(Target x, Target y);

    // ---- Extension arithmetic gadgets (trovek/gadgets/arithmetic_extension.cpp) ----
    ExtensionTarget arithmetic_extension(GoldilocksField const_0, GoldilocksField const_1,
                                         ExtensionTarget multiplicand_0, ExtensionTarget multiplicand_1,
                                         ExtensionTarget addend);
    ExtensionTarget add_extension(ExtensionTarget a, ExtensionTarget b);
    ExtensionTarget sub_extension(ExtensionTarget a, ExtensionTarget b);
    ExtensionTarget mul_extension(ExtensionTarget a, ExtensionTarget b);
    ExtensionTarget mul_add_extension(ExtensionTarget a, ExtensionTarget b, ExtensionTarget c);
    ExtensionTarget mul_sub_extension(ExtensionTarget a, ExtensionTarget b, ExtensionTarget c);
    ExtensionTarget square_extension(ExtensionTarget a);
    ExtensionTarget scalar_mul_ext(Target s, ExtensionTarget a);
    ExtensionTarget add_many_extension(std::span<const ExtensionTarget> terms);
    ExtensionTarget mul_many_extension(std::span<const ExtensionTarget> terms);
    ExtensionAlgebraTarget sub_ext_algebra(const ExtensionAlgebraTarget& a, const ExtensionAlgebraTarget& b);
    ExtensionAlgebraTarget mul_add_ext_algebra(const ExtensionAlgebraTarget& a, const ExtensionAlgebraTarget& b,
                                               const ExtensionAlgebraTarget& c);
    ExtensionAlgebraTarget constant_ext_algebra(ExtensionAlgebra c);
    // x / y + z; a zero y makes witness generation fail.
    ExtensionTarget div_add_extension(ExtensionTarget x, ExtensionTarget y, ExtensionTarget z);
    ExtensionTarget div_extension(ExtensionTarget x, ExtensionTarget y);
    ExtensionTarget inverse_extension(ExtensionTarget x);

    // ---- Bit and exponentiation gadgets (trovek/gadgets/split_join.cpp, exp.cpp) ----
    std::vector<BoolTarget> split_le(Target x, std::size_t num_bits);
    // Fails with "{} bits may overflow the field" beyond 63 bits.
    Target le_sum(std::span<const BoolTarget> bits);
    // Fails (naming both counts) with more bits than one exponentiation row
    // has power bits.
    Target exp_from_bits(Target base, std::span<const BoolTarget> bits);
    Target exp_from_bits_const_base(GoldilocksField base, std::span<const BoolTarget> bits);
    Target exp_power_of_2(Target x, std::size_t k);
    Target exp(Target base, Target exponent, std::size_t num_bits);
    ExtensionTarget exp_u64_extension(ExtensionTarget base, std::uint64_t e);
    ExtensionTarget exp_extension_from_bits(ExtensionTarget base, std::span<const BoolTarget> bits);

    // ---- Permutation argument (trovek/plonk/permutation_argument.cpp) ----
    // The partition of the copy constraints over the current rows (the
    // caller has padded them) and the sigma polynomials of the routed wires.
    std::pair<std::vector<field::PolynomialValues<GoldilocksField>>, permutation_argument::Forest> sigma_vecs(
        std::span<const GoldilocksField> k_is, std::span<const GoldilocksField> subgroup) const;

    // ---- State (read by the build pipeline) ----
    std::vector<GateInstance> instances;
    std::unordered_set<GateRef, GateRefHash> gate_set;
    std::vector<Target> public_input_targets;
    std::size_t virtual_target_count = 0;
    std::vector<CopyConstraint> copy_constraints;
    util::context_tree::ContextTree context_tree;
    std::vector<WitnessGeneratorRef> generators;
    std::unordered_map<std::uint64_t, Target> constant_to_target;  // canonical value -> target
    std::unordered_map<Target, GoldilocksField> target_to_constant;
    std::unordered_map<BaseArithmeticOperation, Target, BaseArithmeticOperationHash> base_arithmetic_memo;
    std::unordered_map<ExtensionArithmeticOperation, ExtensionTarget, ExtensionArithmeticOperationHash>
        extension_arithmetic_memo;
    std::unordered_map<GateRef, CurrentSlot, GateRefHash> slots_by_gate;
    std::vector<ConstantGenerator> constant_slots;
    std::vector<LookupWire> lookup_wires;
    std::vector<std::vector<std::pair<Target, Target>>> lookup_pairs;

private:
    CircuitConfig config_;
    std::string context_text_ = "root";  // context_tree.open_stack(), kept current

    // Gates of the arithmetic gadgets, made once per builder.
    GateRef arithmetic_gate_;
    GateRef arithmetic_extension_gate_;
    GateRef mul_extension_gate_;
    const GateRef& arithmetic_gate();
    const GateRef& arithmetic_extension_gate();
    const GateRef& mul_extension_gate();
    Target add_base_arithmetic_operation(const BaseArithmeticOperation& op);
    ExtensionTarget add_extension_arithmetic_operation(const ExtensionArithmeticOperation& op);
    ExtensionTarget add_mul_extension_operation(const ExtensionArithmeticOperation& op);
};

}  // namespace trovek::plonk::circuit_builder
