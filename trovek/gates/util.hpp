// StridedConstraintConsumer: writes one point's constraint values into a
// constraint-major batch buffer (constraint j of point k at j * n + k), so
// the base-field gate bodies write straight into the batch result without
// per-point lists.
#pragma once

#include <cstddef>
#include <span>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace trovek::gates::util {

using field::GoldilocksField;

class StridedConstraintConsumer {
public:
    // The point at `offset` of a batch of `stride` points; buffer.size() must
    // be a multiple of stride.
    StridedConstraintConsumer(std::span<GoldilocksField> buffer, std::size_t stride, std::size_t offset)
        : data_(buffer.data()), next_(offset), end_(buffer.size() + offset), stride_(stride) {
        if (stride < 1) platform::panic("assertion failed: stride >= P::WIDTH");
        if (offset >= stride) platform::panic("assertion failed: offset < stride");
        if (buffer.size() % stride != 0) {
            platform::panicf("assertion `left == right` failed\n  left: {}\n right: 0", buffer.size() % stride);
        }
    }

    void one(GoldilocksField value) {
        if (next_ == end_) platform::panic("gate produced too many constraints");
        data_[next_] = value;
        next_ += stride_;
    }

private:
    GoldilocksField* data_;
    std::size_t next_;
    std::size_t end_;
    std::size_t stride_;
};

}  // namespace trovek::gates::util
