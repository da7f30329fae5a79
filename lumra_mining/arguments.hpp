// Argument handling shared by every function, method and constructor of the
// module, in the way CPython's own functions behave:
//
// 1. Matching. Arguments are matched to the parameters of a text signature
//    ("(m, n, k, signal_range=None, *, cert_version)") by position or keyword.
//    A missing, duplicate, surplus or unknown argument raises TypeError with
//    Python's wording ("mine() missing 1 required keyword-only argument:
//    'cert_version'").
// 2. Conversion, in parameter order. A TypeError raised by a conversion is
//    re-raised as "argument '<name>': <message>"; other exceptions (for example
//    OverflowError for a negative unsigned integer) pass unchanged.
//
// Converters raise Python exceptions (py::error_already_set) with their own
// message and know nothing about parameter names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

namespace lumra_mining {

namespace py = pybind11;

struct Parameter {
    std::string name;
    bool has_default = false;
    bool keyword_only = false;
};

// A callable's parameters, parsed from its text signature. `display` names the
// callable in messages ("mine()", "MerkleTree.get_multileaf_proof()").
struct Signature {
    std::string display;
    std::vector<Parameter> params;
    bool accepts_nothing = false;  // "()": no positional and no keyword arguments

    // `text` is the parenthesised signature; a leading "$self" is skipped.
    static Signature parse(std::string display, std::string_view text);
};

// The arguments of one call, matched to the parameters.
class BoundArguments {
public:
    BoundArguments(const Signature& signature, std::vector<py::handle> values)
        : signature_(&signature), values_(std::move(values)) {}

    // The argument of parameter i; a null handle when it was omitted.
    py::handle raw(std::size_t i) const { return values_.at(i); }
    // Omitted or None.
    bool is_none(std::size_t i) const { return !raw(i) || raw(i).is_none(); }

    // Converts argument i with `convert` (a function of py::handle), adding the
    // parameter name to a TypeError. The argument must have been given.
    template <class Convert>
    auto get(std::size_t i, Convert&& convert) const -> decltype(convert(py::handle())) {
        try {
            return convert(raw(i));
        } catch (py::error_already_set& e) {
            rethrow_with_name(i, e);
        }
    }

    // As get, but nullopt when the argument is omitted or None.
    template <class Convert>
    auto optional(std::size_t i, Convert&& convert) const
        -> std::optional<decltype(convert(py::handle()))> {
        if (is_none(i)) return std::nullopt;
        return get(i, std::forward<Convert>(convert));
    }

private:
    [[noreturn]] void rethrow_with_name(std::size_t i, py::error_already_set& e) const;

    const Signature* signature_;
    std::vector<py::handle> values_;
};

// Matches a call's arguments to the signature (step 1 above).
BoundArguments bind_arguments(const Signature& signature, const py::args& args, const py::kwargs& kwargs);

// Converters. Each raises the Python exception that describes the failure.
namespace convert {

std::uint64_t u64(py::handle value);
std::uint32_t u32(py::handle value);
std::uint16_t u16(py::handle value);
std::uint8_t u8(py::handle value);
std::int8_t i8(py::handle value);
// Exactly a bool (True or False).
bool boolean(py::handle value);
// Exactly a str.
std::string str(py::handle value);
// Exactly a bytes object (bytearray and other buffers are refused).
std::vector<std::uint8_t> bytes(py::handle value);
// The same without a copy: a view of the bytes object's buffer, valid while
// the object lives (for an argument: until the call returns).
std::span<const std::uint8_t> bytes_view(py::handle value);
// A byte string given as any sequence of ints 0..255 (bytes, bytearray, list,
// tuple); a str is refused.
std::vector<std::uint8_t> byte_vector(py::handle value);
// Sequences (a str is refused) of unsigned integers or of byte strings.
std::vector<std::uint64_t> u64_list(py::handle value);
std::vector<std::uint32_t> u32_list(py::handle value);
std::vector<std::vector<std::uint8_t>> byte_vector_list(py::handle value);
// A tuple of exactly two elements, converted by `first` and `second`.
template <class First, class Second>
auto pair(py::handle value, First&& first, Second&& second) -> std::pair<decltype(first(value)), decltype(second(value))>;

// An instance of the module class holding a T (registered with pybind11),
// referenced in place; `class_name` names the class in the message. An
// instance made by __new__ alone holds no value and is refused as well.
template <class T>
T& instance(py::handle value, const char* class_name);

// The items of a sequence (a str is refused), each converted by `convert`.
template <class Convert>
auto list(py::handle value, Convert&& convert) -> std::vector<decltype(convert(value))>;

// Raises TypeError "'<type>' object cannot be converted to '<target>'".
[[noreturn]] void type_mismatch(py::handle value, std::string_view target);
// Checks that value is a sequence but not a str; returns its length.
std::size_t sequence_length(py::handle value);

}  // namespace convert

// ---------------------------------------------------------------------------

namespace convert {

[[noreturn]] void uninitialised(py::handle value);

template <class T>
T& instance(py::handle value, const char* class_name) {
    if (!value || !py::isinstance<T>(value)) type_mismatch(value, class_name);
    // Read the instance's slot directly: pybind11's own casters would give an
    // instance without a value (made by __new__ alone) fresh uninitialised
    // memory instead of refusing it.
    auto* inst = reinterpret_cast<py::detail::instance*>(value.ptr());
    const auto v_h = inst->get_value_and_holder(py::detail::get_type_info(typeid(T)));
    if (!v_h.holder_constructed() || v_h.value_ptr() == nullptr) uninitialised(value);
    return *v_h.template value_ptr<T>();
}

template <class Convert>
auto list(py::handle value, Convert&& convert) -> std::vector<decltype(convert(value))> {
    const std::size_t n = sequence_length(value);
    std::vector<decltype(convert(value))> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(value.ptr(), static_cast<Py_ssize_t>(i)));
        if (!item) throw py::error_already_set();
        out.push_back(convert(item));
    }
    return out;
}

void expect_tuple_of(py::handle value, std::size_t length);

template <class First, class Second>
auto pair(py::handle value, First&& first, Second&& second)
    -> std::pair<decltype(first(value)), decltype(second(value))> {
    expect_tuple_of(value, 2);
    auto a = first(PyTuple_GET_ITEM(value.ptr(), 0));
    auto b = second(PyTuple_GET_ITEM(value.ptr(), 1));
    return {std::move(a), std::move(b)};
}

}  // namespace convert

}  // namespace lumra_mining
