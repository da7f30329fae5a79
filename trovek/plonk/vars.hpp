// Evaluation views: what a gate reads when its constraints are evaluated.
//
//  - EvaluationVars: one point over the extension (the native verifier).
//  - EvaluationVarsBaseBatch: n points over the base field, column-major
//    with stride n (column j of point k at j * n + k), one shared
//    public-inputs hash (the prover's quotient loop).
//  - EvaluationVarsBase: the strided view of one point of a batch.
//  - EvaluationTargets: the circuit twin of EvaluationVars.
//
// Views borrow: they never own the values they point into and must not
// outlive them. Every read is bounds-checked (an out-of-range read is an
// internal failure), which the prover's hot loop pays as one predictable
// branch per read.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/extension_algebra.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/iop/ext_target.hpp"

namespace trovek::plonk::vars {

using field::ExtensionAlgebra;
using field::GoldilocksField;
using field::QuadraticExtension;
using hash::hash_types::HashOut;
using hash::hash_types::HashOutTarget;
using iop::ext_target::ExtensionAlgebraTarget;
using iop::ext_target::ExtensionTarget;

namespace detail {
[[noreturn]] inline void index_failure(std::size_t index, std::size_t len) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}
}  // namespace detail

struct EvaluationVars {
    std::span<const QuadraticExtension> local_constants;
    std::span<const QuadraticExtension> local_wires;
    const HashOut* public_inputs_hash = nullptr;

    QuadraticExtension wire(std::size_t j) const {
        if (j >= local_wires.size()) detail::index_failure(j, local_wires.size());
        return local_wires[j];
    }
    QuadraticExtension constant(std::size_t j) const {
        if (j >= local_constants.size()) detail::index_failure(j, local_constants.size());
        return local_constants[j];
    }
    // Wires j and j + 1 as one algebra element (wire j first).
    ExtensionAlgebra wire_algebra(std::size_t j) const { return ExtensionAlgebra(wire(j), wire(j + 1)); }

    // The same point without its first n constants (the selector columns).
    EvaluationVars remove_prefix(std::size_t n) const {
        if (n > local_constants.size()) {
            platform::panicf("range start index {} out of range for slice of length {}", n, local_constants.size());
        }
        return EvaluationVars{local_constants.subspan(n), local_wires, public_inputs_hash};
    }
};

// Read-only view of every stride-th element of a sequence, starting at an
// offset: element j is data[offset + j * stride].
template <class T>
class StridedView {
public:
    StridedView() = default;
    StridedView(const T* start, std::size_t stride, std::size_t length)
        : start_(start), stride_(stride), length_(length) {}

    std::size_t size() const { return length_; }
    T operator[](std::size_t j) const {
        if (j >= length_) platform::panic("invalid memory access in PackedStridedView");
        return start_[j * stride_];
    }
    // Elements [begin, end) as a view of their own.
    StridedView sub(std::size_t begin, std::size_t end) const {
        if (begin > end || end > length_) platform::panic("Invalid access");
        return StridedView(start_ + begin * stride_, stride_, end - begin);
    }

private:
    const T* start_ = nullptr;
    std::size_t stride_ = 1;
    std::size_t length_ = 0;
};

// One point of a base-field batch.
struct EvaluationVarsBase {
    StridedView<GoldilocksField> local_constants;
    StridedView<GoldilocksField> local_wires;
    const HashOut* public_inputs_hash = nullptr;

    GoldilocksField wire(std::size_t j) const { return local_wires[j]; }
    GoldilocksField constant(std::size_t j) const { return local_constants[j]; }
    // Wires j and j + 1 as one extension element (limb 0 first).
    QuadraticExtension wire_ext(std::size_t j) const {
        const auto v = local_wires.sub(j, j + 2);
        return QuadraticExtension(v[0], v[1]);
    }
};

struct EvaluationVarsBaseBatch {
    std::size_t batch_size = 0;
    std::span<const GoldilocksField> local_constants;  // column-major, stride batch_size
    std::span<const GoldilocksField> local_wires;      // column-major, stride batch_size
    const HashOut* public_inputs_hash = nullptr;

    std::size_t len() const { return batch_size; }

    // The view of point k.
    EvaluationVarsBase view(std::size_t k) const {
        if (k >= batch_size) platform::panic("assertion failed: index < self.len()");
        return EvaluationVarsBase{strided(local_constants, k), strided(local_wires, k), public_inputs_hash};
    }

    // The same batch without its first n constant columns.
    EvaluationVarsBaseBatch remove_prefix(std::size_t n) const {
        const std::size_t skip = n * batch_size;
        if (skip > local_constants.size()) {
            platform::panicf("range start index {} out of range for slice of length {}", skip, local_constants.size());
        }
        return EvaluationVarsBaseBatch{batch_size, local_constants.subspan(skip), local_wires, public_inputs_hash};
    }

private:
    StridedView<GoldilocksField> strided(std::span<const GoldilocksField> data, std::size_t k) const {
        if (data.size() % batch_size != 0) {
            platform::panicf("data.len() ({}) must be a multiple of stride (got {})", data.size(), batch_size);
        }
        // An empty column set (a gate without constants) may have no storage.
        const GoldilocksField* first = data.empty() ? data.data() : data.data() + k;
        return StridedView<GoldilocksField>(first, batch_size, data.size() / batch_size);
    }
};

// Iterates a batch one point at a time (the base field's packing width is
// 1), in point order.
class EvaluationVarsBaseBatchIterPacked {
public:
    explicit EvaluationVarsBaseBatchIterPacked(const EvaluationVarsBaseBatch& batch) : batch_(batch) {}
    bool done() const { return next_ >= batch_.len(); }
    // Precondition: !done().
    EvaluationVarsBase next() { return batch_.view(next_++); }

private:
    const EvaluationVarsBaseBatch& batch_;
    std::size_t next_ = 0;
};

struct EvaluationTargets {
    std::span<const ExtensionTarget> local_constants;
    std::span<const ExtensionTarget> local_wires;
    HashOutTarget public_inputs_hash;

    ExtensionTarget wire(std::size_t j) const {
        if (j >= local_wires.size()) detail::index_failure(j, local_wires.size());
        return local_wires[j];
    }
    ExtensionTarget constant(std::size_t j) const {
        if (j >= local_constants.size()) detail::index_failure(j, local_constants.size());
        return local_constants[j];
    }
    ExtensionAlgebraTarget wire_algebra(std::size_t j) const { return ExtensionAlgebraTarget{{wire(j), wire(j + 1)}}; }

    EvaluationTargets remove_prefix(std::size_t n) const {
        if (n > local_constants.size()) {
            platform::panicf("range start index {} out of range for slice of length {}", n, local_constants.size());
        }
        return EvaluationTargets{local_constants.subspan(n), local_wires, public_inputs_hash};
    }
};

// sum_i terms[i] * alpha^i by Horner's rule from the last term; 0 when empty.
inline QuadraticExtension reduce_with_powers(std::span<const QuadraticExtension> terms, QuadraticExtension alpha) {
    QuadraticExtension acc = QuadraticExtension::zero();
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) acc = acc * alpha + *it;
    return acc;
}

}  // namespace trovek::plonk::vars
