// The evaluation frame of one row pair: the current row, the next row and the
// public inputs, for a STARK with C columns and P public inputs.
//
// The frame is a view: it borrows the three lists from its caller (the rows of
// a committed low-degree extension in the quotient loop, the dummy opening set
// at the transcript-binding point), so the quotient loop builds one per point
// without copying or allocating. The lists must outlive the frame.
#pragma once

#include <cstddef>
#include <span>

#include "platform/panic.hpp"

namespace vindra::evaluation_frame {

template <class T, class U, std::size_t C, std::size_t P>
struct StarkFrame {
    std::span<const T, C> local_values;
    std::span<const T, C> next_values;
    std::span<const U, P> public_inputs;

    // Checks the local, next and public-input lengths in this order; the
    // first mismatch is the internal failure of the standard equality
    // assertion (left: the actual length, right: the expected one).
    static StarkFrame from_values(std::span<const T> local, std::span<const T> next, std::span<const U> public_inputs) {
        check_len(local.size(), C);
        check_len(next.size(), C);
        check_len(public_inputs.size(), P);
        return StarkFrame{std::span<const T, C>(local.data(), C), std::span<const T, C>(next.data(), C),
                          std::span<const U, P>(public_inputs.data(), P)};
    }

    std::span<const T, C> get_local_values() const { return local_values; }
    std::span<const T, C> get_next_values() const { return next_values; }
    std::span<const U, P> get_public_inputs() const { return public_inputs; }

private:
    static void check_len(std::size_t left, std::size_t right) {
        if (left != right) platform::panicf("assertion `left == right` failed\n  left: {}\n right: {}", left, right);
    }
};

}  // namespace vindra::evaluation_frame
