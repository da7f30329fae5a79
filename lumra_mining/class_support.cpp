#include "lumra_mining/class_support.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/panic.hpp"

namespace lumra_mining {

namespace {

// The module's functions are built-in functions of the module itself, as a
// C extension's own functions are: __self__ is the module, __module__ its
// name and __qualname__ the bare name, so that pickle stores a function by
// reference (a host can hand one to a process pool) and help() lists them as
// functions. pybind11 binds a function to a capsule instead (its call
// dispatcher finds the function's record through it), so each function
// keeps its pybind11 form for the call (argument matching, conversion and
// the translation of C++ exceptions, as for every other callable of the
// module), and what the module holds is a PyCFunction bound to the module
// whose call is forwarded to it. CPython hands a PyCFunction nothing but
// its self and the arguments, so every function needs a C entry point of
// its own: entry<I> serves slot I.
struct ModuleFunction {
    std::string name;
    std::string doc;
    PyMethodDef def{};
    PyObject* call = nullptr;  // the pybind11 form (a strong reference)
};

// More than the module's 21 functions; registering more is an internal failure.
constexpr std::size_t kFunctionSlots = 32;
// Filled once at import and kept for the life of the process, like the
// module (which can be loaded only once per process): the method records
// must outlive every function object that points to them.
std::array<ModuleFunction*, kFunctionSlots> g_functions{};
std::size_t g_function_count = 0;

template <std::size_t I>
PyObject* entry(PyObject* /*module*/, PyObject* args, PyObject* kwargs) {
    return PyObject_Call(g_functions[I]->call, args, kwargs);
}

template <std::size_t... I>
constexpr std::array<PyCFunctionWithKeywords, sizeof...(I)> entries(std::index_sequence<I...>) {
    return {&entry<I>...};
}

constexpr auto kEntries = entries(std::make_index_sequence<kFunctionSlots>{});

}  // namespace

std::string internal_doc(std::string_view name, const char* text_signature, const char* doc) {
    std::string out;
    if (text_signature != nullptr) {
        out += name;
        out += text_signature;
        out += "\n--\n\n";
    }
    if (doc != nullptr) out += doc;
    return out;
}

void def_function(py::module_& m, const char* name, const char* text_signature, const char* doc, Body body) {
    if (g_function_count == kFunctionSlots) {
        platform::panicf("more than {} module functions (registering {})", kFunctionSlots, name);
    }
    auto sig = std::make_shared<Signature>(Signature::parse(std::string(name) + "()", text_signature));
    py::cpp_function call(
        [sig, body = std::move(body)](py::args args, py::kwargs kwargs) {
            return body(bind_arguments(*sig, args, kwargs));
        },
        py::name(name));

    const std::size_t slot = g_function_count;
    auto* f = new ModuleFunction{name, internal_doc(name, text_signature, doc), {}, call.release().ptr()};
    // ml_doc in CPython's internal form gives __text_signature__ and __doc__.
    f->def = PyMethodDef{f->name.c_str(), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kEntries[slot])),
                         METH_VARARGS | METH_KEYWORDS, f->doc.c_str()};
    g_functions[slot] = f;
    ++g_function_count;

    const py::object module_name = m.attr("__name__");
    const auto function = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&f->def, m.ptr(), module_name.ptr()));
    if (!function) throw py::error_already_set();
    if (PyModule_AddObjectRef(m.ptr(), name, function.ptr()) < 0) throw py::error_already_set();
}

namespace detail {

void refuse_delete() { throw py::attribute_error("can't delete attribute"); }

py::object make_property(py::cpp_function fget, py::object fset, const char* doc) {
    py::cpp_function fdel([](py::handle) { refuse_delete(); });
    py::handle property_type(reinterpret_cast<PyObject*>(&PyProperty_Type));
    return property_type(fget, fset, fdel, doc != nullptr ? py::object(py::str(doc)) : py::object(py::none()));
}

void finish_class(py::handle type) {
    // pybind11 instances support weak references through their common base;
    // the module's classes do not offer them.
    reinterpret_cast<PyTypeObject*>(type.ptr())->tp_weaklistoffset = 0;
}

}  // namespace detail
}  // namespace lumra_mining
