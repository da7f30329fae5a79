/*
 * Matches and converts the arguments of Python calls. Signature::parse turns a parenthesised text
 * signature into parameters, and bind_arguments matches a call's positional and keyword arguments
 * to them, raising TypeError in CPython's wording. The convert functions then turn each bound
 * handle into a C++ value. BoundArguments::rethrow_with_name adds the parameter name to a
 * converter's TypeError. Every failure sets the Python error indicator and throws
 * py::error_already_set, so pybind11 passes the exception on as it is.
 */
#include "lumra_mining/arguments.hpp"

#include <limits>

#include <fmt/format.h>

namespace lumra_mining {
namespace {

// The error is set before the throw, so error_already_set captures this type and message rather
// than an earlier error.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// Strips only spaces, not tabs or newlines: "  n=1 " gives "n=1", and an empty or all-space view
// gives an empty string.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'" as CPython lists missing names.
std::string name_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With two names the only separator is " and "; with three, i=1 adds ", " and i=2 adds ",
        // and ".
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

const char* type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// The integer value of an object with __index__, as CPython reads integer
// arguments ("'str' object cannot be interpreted as an integer").
py::int_ index(py::handle value) {
    // PyNumber_Index returns a new reference (stolen below), or null with TypeError set for
    // objects without __index__.
    PyObject* i = PyNumber_Index(value.ptr());
    if (i == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::int_>(i);
}

[[noreturn]] void out_of_range() {
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
}

template <class T>
T unsigned_value(py::handle value) {
    py::int_ i = index(value);
    // A negative value makes this return -1 with OverflowError set; -1 is also a valid result, so
    // the error indicator decides.
    const unsigned long long v = PyLong_AsUnsignedLongLong(i.ptr());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::error_already_set();
    // A value that fits unsigned long long but not T gets its own OverflowError: 256 for u8 fails
    // here.
    if (v > std::numeric_limits<T>::max()) out_of_range();
    return static_cast<T>(v);
}

}  // namespace

Signature Signature::parse(std::string display, std::string_view text) {
    Signature sig;
    sig.display = std::move(display);
    // A malformed signature is an error in the module's own registration, so it throws a C++
    // logic_error, not a Python exception.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        throw std::logic_error("malformed text signature");
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    // "()" and "( )" both mark a callable that refuses every argument.
    if (trim(inner).empty()) {
        sig.accepts_nothing = true;
        return sig;
    }
    bool keyword_only = false;
    while (!inner.empty()) {
        // Items are split at each comma; the last item has no comma, which empties inner and ends
        // the loop. "(m, n=1, *, v)" gives required m, defaulted n and keyword-only required v.
        const auto comma = inner.find(',');
        std::string item = trim(inner.substr(0, comma));
        inner = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1);
        if (item == "$self") continue;
        if (item == "*") {
            keyword_only = true;
            continue;
        }
        Parameter p;
        const auto eq = item.find('=');
        p.has_default = eq != std::string::npos;
        // Only the text before '=' is kept; the default's text itself is discarded.
        p.name = trim(std::string_view(item).substr(0, eq));
        p.keyword_only = keyword_only;
        sig.params.push_back(std::move(p));
    }
    return sig;
}

void BoundArguments::rethrow_with_name(std::size_t i, py::error_already_set& e) const {
    // A bare throw rethrows the exception being handled, so this must run inside the catch block
    // in get.
    if (!e.matches(PyExc_TypeError)) throw;
    const std::string message = py::str(e.value());
    raise(PyExc_TypeError, fmt::format("argument '{}': {}", signature_->params.at(i).name, message));
}

BoundArguments bind_arguments(const Signature& sig, const py::args& args, const py::kwargs& kwargs) {
    const std::size_t given = args.size();
    if (sig.accepts_nothing) {
        if (given > 0) raise(PyExc_TypeError, fmt::format("{} takes no arguments ({} given)", sig.display, given));
        if (kwargs.size() > 0) raise(PyExc_TypeError, fmt::format("{} takes no keyword arguments", sig.display));
        return BoundArguments(sig, {});
    }

    // min_positional ends at the position of the last positional parameter without a default: "(m,
    // n, k, signal_range=None, *, cert_version)" gives max 4 and min 3.
    std::size_t max_positional = 0;
    std::size_t min_positional = 0;
    for (const auto& p : sig.params) {
        if (p.keyword_only) continue;
        ++max_positional;
        if (!p.has_default) min_positional = max_positional;
    }
    // In that example, 5 positional arguments give "takes from 3 to 4 positional arguments but 5
    // were given".
    if (given > max_positional) {
        const std::string takes = min_positional == max_positional
                                      ? fmt::format("{} positional argument{}", max_positional,
                                                    max_positional == 1 ? "" : "s")
                                      : fmt::format("from {} to {} positional arguments", min_positional,
                                                    max_positional);
        raise(PyExc_TypeError, fmt::format("{} takes {} but {} {} given", sig.display, takes, given,
                                           given == 1 ? "was" : "were"));
    }

    std::vector<py::handle> values(sig.params.size());
    // Positional parameters come before "*" in params, and given never exceeds their count, so the
    // first `given` slots are all positional.
    for (std::size_t i = 0; i < given; ++i) values[i] = PyTuple_GET_ITEM(args.ptr(), static_cast<Py_ssize_t>(i));

    // A positional parameter may also be given by keyword; a slot already filled by position or
    // keyword raises "multiple values".
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        std::size_t index = sig.params.size();
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            if (sig.params[i].name == name) index = i;
        }
        if (index == sig.params.size()) {
            raise(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'", sig.display, name));
        }
        if (values[index]) {
            raise(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'", sig.display, name));
        }
        values[index] = value;
    }

    // Missing positional parameters are reported before keyword-only ones, so only one group
    // appears per error.
    for (const bool keyword_only : {false, true}) {
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            const auto& p = sig.params[i];
            if (p.keyword_only == keyword_only && !p.has_default && !values[i]) missing.push_back(p.name);
        }
        if (!missing.empty()) {
            raise(PyExc_TypeError,
                  fmt::format("{} missing {} required {} argument{}: {}", sig.display, missing.size(),
                              keyword_only ? "keyword-only" : "positional", missing.size() == 1 ? "" : "s",
                              name_list(missing)));
        }
    }
    // Slots still null stand for omitted parameters that have defaults.
    return BoundArguments(sig, std::move(values));
}

namespace convert {

// A null handle (an omitted argument) is named NoneType in the message.
void type_mismatch(py::handle value, std::string_view target) {
    raise(PyExc_TypeError, fmt::format("'{}' object cannot be converted to '{}'",
                                       value ? type_name(value) : "NoneType", target));
}

void uninitialised(py::handle value) {
    raise(PyExc_TypeError, fmt::format("'{}' object is not initialised", type_name(value)));
}

std::uint64_t u64(py::handle value) { return unsigned_value<std::uint64_t>(value); }
std::uint32_t u32(py::handle value) { return unsigned_value<std::uint32_t>(value); }
std::uint16_t u16(py::handle value) { return unsigned_value<std::uint16_t>(value); }
std::uint8_t u8(py::handle value) { return unsigned_value<std::uint8_t>(value); }

std::int8_t i8(py::handle value) {
    py::int_ i = index(value);
    const long long v = PyLong_AsLongLong(i.ptr());
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (v < std::numeric_limits<std::int8_t>::min() || v > std::numeric_limits<std::int8_t>::max()) out_of_range();
    return static_cast<std::int8_t>(v);
}

bool boolean(py::handle value) {
    // Only True and False pass; the int 1 is refused.
    if (!PyBool_Check(value.ptr())) type_mismatch(value, "bool");
    return value.ptr() == Py_True;
}

std::string str(py::handle value) {
    if (!PyUnicode_Check(value.ptr())) type_mismatch(value, "str");
    Py_ssize_t size = 0;
    // The returned size excludes the terminating NUL, so embedded NULs are kept; a str that cannot
    // be encoded to UTF-8 returns null with the error set.
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return std::string(data, static_cast<std::size_t>(size));
}

std::span<const std::uint8_t> bytes_view(py::handle value) {
    if (!PyBytes_Check(value.ptr())) type_mismatch(value, "bytes");
    // The span points into the bytes object's buffer without copying it.
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(value.ptr()));
    return {data, static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr()))};
}

std::vector<std::uint8_t> bytes(py::handle value) {
    const auto view = bytes_view(value);
    return std::vector<std::uint8_t>(view.begin(), view.end());
}

std::size_t sequence_length(py::handle value) {
    // str is checked first because PySequence_Check accepts it.
    if (PyUnicode_Check(value.ptr())) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
    if (!PySequence_Check(value.ptr())) type_mismatch(value, "Sequence");
    const Py_ssize_t n = PySequence_Size(value.ptr());
    if (n < 0) throw py::error_already_set();
    return static_cast<std::size_t>(n);
}

std::vector<std::uint8_t> byte_vector(py::handle value) {
    // bytes and bytearray hold their values directly.
    if (PyBytes_Check(value.ptr())) return bytes(value);
    if (PyByteArray_Check(value.ptr())) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(value.ptr()));
        return std::vector<std::uint8_t>(data, data + PyByteArray_GET_SIZE(value.ptr()));
    }
    return list(value, u8);
}

std::vector<std::uint64_t> u64_list(py::handle value) { return list(value, u64); }
std::vector<std::uint32_t> u32_list(py::handle value) { return list(value, u32); }
std::vector<std::vector<std::uint8_t>> byte_vector_list(py::handle value) { return list(value, byte_vector); }

// Checks type and length only; the caller converts the items.
void expect_tuple_of(py::handle value, std::size_t length) {
    if (!PyTuple_Check(value.ptr())) type_mismatch(value, "tuple");
    const auto n = static_cast<std::size_t>(PyTuple_GET_SIZE(value.ptr()));
    if (n != length) {
        raise(PyExc_ValueError, fmt::format("expected tuple of length {}, but got tuple of length {}", length, n));
    }
}

}  // namespace convert
}  // namespace lumra_mining
