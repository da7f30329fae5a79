// The gate interface and the shared handle through which circuits hold gates.
//
// A gate type fixes a row's wires and constants, its polynomial constraints
// and the witness generators that fill the row. Gate values are immutable and
// shared read-only across threads (the prover evaluates the same gates from
// several worker tasks at once); the only shared mutable state is GateRef's
// atomic reference count.
//
// A gate is identified by its id text: two gates with equal ids are the same
// gate everywhere (gate set, slot map, sort order). GateRef formats the id
// once, when the handle is made, and keeps it with its hash, so comparisons
// and map lookups never format it again.
//
// Evaluation forms, which must agree on every constraint and its order:
//  - eval_unfiltered: one point over the extension;
//  - eval_unfiltered_base_one / eval_unfiltered_base_batch: base-field points
//    through strided views, written constraint-major into the batch buffer;
//    the virtual call is per gate and batch, never per point;
//  - eval_unfiltered_circuit: the same constraints as circuit targets, by a
//    fixed sequence of builder calls (the sequence decides the circuit).
// The filtered forms multiply by the selector filter; every gate keeps their
// common bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/gates/util.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/generator.hpp"
#include "trovek/plonk/vars.hpp"

namespace trovek::plonk::circuit_builder {
class CircuitBuilder;
}

namespace trovek::gates::gate {

using field::GoldilocksField;
using field::QuadraticExtension;
using iop::ext_target::ExtensionTarget;
using iop::generator::WitnessGeneratorRef;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CommonCircuitData;
using plonk::vars::EvaluationTargets;
using plonk::vars::EvaluationVars;
using plonk::vars::EvaluationVarsBase;
using plonk::vars::EvaluationVarsBaseBatch;
using util::StridedConstraintConsumer;

// A half-open range [start, end) of gate indices (a selector group).
struct IndexRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

// (constant index, wire column): the wire carries the row's constant.
using ConstantWire = std::pair<std::size_t, std::size_t>;

class Gate {
public:
    virtual ~Gate() = default;

    virtual std::string id() const = 0;
    // Appends the gate's parameters; never fails in this system.
    virtual platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const = 0;

    virtual std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const = 0;
    // Default: lifts the point into the extension, evaluates
    // eval_unfiltered and writes limb 0 of each constraint.
    virtual void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;
    // num_constraints() * n values, constraint j of point k at j * n + k.
    // Default: eval_unfiltered_base_one for every point.
    virtual std::vector<GoldilocksField> eval_unfiltered_base_batch(const EvaluationVarsBaseBatch& batch) const;
    virtual std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                 const EvaluationTargets& vars) const = 0;

    // The constraints times the selector filter of this gate, after the
    // first num_selectors + num_lookup_selectors constants are removed.
    virtual std::vector<QuadraticExtension> eval_filtered(const EvaluationVars& vars, std::size_t gate_index,
                                                          std::size_t selector_index, IndexRange group,
                                                          std::size_t num_selectors,
                                                          std::size_t num_lookup_selectors) const;
    // An empty batch is an internal failure ("chunk size must be non-zero").
    virtual std::vector<GoldilocksField> eval_filtered_base_batch(const EvaluationVarsBaseBatch& batch,
                                                                  std::size_t gate_index, std::size_t selector_index,
                                                                  IndexRange group, std::size_t num_selectors,
                                                                  std::size_t num_lookup_selectors) const;
    // Adds filter * constraint k into combined[k] (the filter's rows are
    // built first, also for a gate without constraints). A constraint beyond
    // combined is an internal failure: dropping it would make the circuit
    // check less than the native verifier does.
    virtual void eval_filtered_circuit(CircuitBuilder& builder, const EvaluationTargets& vars, std::size_t gate_index,
                                       std::size_t selector_index, IndexRange group, std::size_t num_selectors,
                                       std::size_t num_lookup_selectors, std::vector<ExtensionTarget>& combined) const;

    // The generators of the row, one per operation in operation order.
    virtual std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                        std::span<const GoldilocksField> local_constants) const = 0;

    virtual std::size_t num_wires() const = 0;
    virtual std::size_t num_constants() const = 0;
    virtual std::size_t degree() const = 0;
    virtual std::size_t num_constraints() const = 0;
    // Default: the number of generators of a row with zero constants.
    virtual std::size_t num_ops() const;
    // Default: none.
    virtual std::vector<ConstantWire> extra_constant_wires() const { return {}; }
};

// Gates whose base-field batch form is the packed loop: Derived supplies a
// non-virtual
//   void eval_unfiltered_base_packed(const EvaluationVarsBase&, StridedConstraintConsumer&) const;
// which the loop calls (inlined) for every point.
template <class Derived>
class PackedEvaluableBase : public Gate {
public:
    void eval_unfiltered_base_one(const EvaluationVarsBase&, StridedConstraintConsumer&) const override {
        platform::panic("use eval_unfiltered_base_packed instead");
    }
    std::vector<GoldilocksField> eval_unfiltered_base_batch(const EvaluationVarsBaseBatch& batch) const override {
        const std::size_t n = batch.len();
        std::vector<GoldilocksField> res(this->num_constraints() * n);
        const auto& self = static_cast<const Derived&>(*this);
        for (std::size_t k = 0; k < n; ++k) {
            StridedConstraintConsumer out(res, n, k);
            self.eval_unfiltered_base_packed(batch.view(k), out);
        }
        return res;
    }
};

// Gates that keep the per-point batch loop: the loop calls Derived's
// eval_unfiltered_base_one without a virtual call per point (Derived is
// final, so the call binds statically and inlines).
template <class Derived>
class PerPointBaseBatch : public Gate {
public:
    std::vector<GoldilocksField> eval_unfiltered_base_batch(const EvaluationVarsBaseBatch& batch) const override {
        const std::size_t n = batch.len();
        std::vector<GoldilocksField> res(this->num_constraints() * n);
        const auto& self = static_cast<const Derived&>(*this);
        for (std::size_t k = 0; k < n; ++k) {
            StridedConstraintConsumer out(res, n, k);
            self.Derived::eval_unfiltered_base_one(batch.view(k), out);
        }
        return res;
    }
};

// Shared handle of one gate, compared and hashed by id text.
class GateRef {
public:
    GateRef() = default;
    explicit GateRef(std::shared_ptr<const Gate> gate);

    template <class G, class... Args>
    static GateRef make(Args&&... args) {
        return GateRef(std::make_shared<const G>(std::forward<Args>(args)...));
    }

    const Gate& operator*() const { return *holder_->gate; }
    const Gate* operator->() const { return holder_->gate.get(); }
    const Gate* get() const { return holder_ ? holder_->gate.get() : nullptr; }
    explicit operator bool() const { return holder_ != nullptr; }

    // The id text and its hash, computed when the handle was made.
    const std::string& id() const { return holder_->id; }
    std::size_t hash() const { return holder_->hash; }

    // The gate as its concrete type, or null for another type.
    template <class G>
    const G* as() const {
        return dynamic_cast<const G*>(get());
    }

    friend bool operator==(const GateRef& a, const GateRef& b) {
        if (a.holder_ == b.holder_) return true;
        if (!a.holder_ || !b.holder_) return false;
        return a.holder_->hash == b.holder_->hash && a.holder_->id == b.holder_->id;
    }

private:
    struct Holder {
        std::shared_ptr<const Gate> gate;
        std::string id;
        std::size_t hash;
    };
    std::shared_ptr<const Holder> holder_;
};

struct GateRefHash {
    std::size_t operator()(const GateRef& g) const noexcept { return g.hash(); }
};

// One placed row: its gate and its constants (padded to num_constants).
struct GateInstance {
    GateRef gate;
    std::vector<GoldilocksField> constants;
};

// Hash of a parameter vector by canonical values (equality is the vector's
// element-wise field equality).
struct FieldVecHash {
    std::size_t operator()(const std::vector<GoldilocksField>& v) const noexcept {
        std::size_t h = v.size();
        for (const auto& x : v) h = (h ^ std::hash<std::uint64_t>{}(x.canonical())) * 0x100000001b3ull;
        return h;
    }
};

// Partly filled rows of one multi-operation gate: parameter vector ->
// (row, next free operation index).
struct CurrentSlot {
    std::unordered_map<std::vector<GoldilocksField>, std::pair<std::size_t, std::size_t>, FieldVecHash> current_slot;
};

// The selector filter: prod over i in group, i != gate_index, of (i - s),
// times (2^32 - 1 - s) when `many`. F is GoldilocksField or
// QuadraticExtension.
template <class F>
F compute_filter(std::size_t gate_index, IndexRange group, F s, bool many) {
    F p = F::one();
    for (std::size_t i = group.start; i < group.end; ++i) {
        if (i == gate_index) continue;
        p = p * (F(GoldilocksField(i)) - s);
    }
    if (many) p = p * (F(GoldilocksField(0xFFFFFFFFull)) - s);
    return p;
}

// Its circuit form, built by the builder calls of the filter's rows.
ExtensionTarget compute_filter_circuit(CircuitBuilder& builder, std::size_t gate_index, IndexRange group,
                                       ExtensionTarget s, bool many);

}  // namespace trovek::gates::gate

template <>
struct std::hash<trovek::gates::gate::GateRef> {
    std::size_t operator()(const trovek::gates::gate::GateRef& g) const noexcept { return g.hash(); }
};

// The debug form of a gate reference is its id text.
template <>
struct fmt::formatter<trovek::gates::gate::GateRef> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::gates::gate::GateRef& g, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{}", g.id());
    }
};
