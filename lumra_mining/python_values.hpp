// Small conversions from C++ values to new Python objects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

namespace lumra_mining {

namespace py = pybind11;

inline py::bytes to_bytes(std::span<const std::uint8_t> data) {
    return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// A new list of ints.
template <class T>
py::list to_int_list(const std::vector<T>& values) {
    py::list out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = py::int_(values[i]);
    return out;
}

// A new list of bytes objects.
template <class Range>
py::list to_bytes_list(const Range& values) {
    py::list out;
    for (const auto& v : values) out.append(to_bytes(v));
    return out;
}

// A new Python object of the module class registered for T, owning `value`.
template <class T>
py::object new_object(T value) {
    return py::cast(std::move(value), py::return_value_policy::move);
}

// size_t <-> u64 in the argument converters (the platform is 64-bit).
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
inline std::vector<std::size_t> to_sizes(std::vector<std::uint64_t> values) {
    return std::vector<std::size_t>(values.begin(), values.end());
}

}  // namespace lumra_mining
