// Registration helpers that give the module's functions and classes CPython's
// conventions instead of pybind11's defaults:
//
// - Text signatures and doc strings in CPython's internal form
//   ("name(sig)\n--\n\ndoc"), so that __text_signature__ is the signature and
//   __doc__ the doc text, or None when there is none. pybind11's generated
//   signatures are switched off for the whole module (module.cpp).
// - Arguments matched and converted by arguments.hpp.
// - Classes that cannot be subclassed, have no instance dictionary and no weak
//   references, and carry their bare name as type name.
// - Attributes as properties whose deletion raises AttributeError
//   "can't delete attribute"; getters build new objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <pybind11/pybind11.h>

#include "lumra_mining/arguments.hpp"

namespace lumra_mining {

namespace py = pybind11;

using Body = std::function<py::object(const BoundArguments&)>;

// "name(sig)\n--\n\ndoc"; without a signature just the doc (empty when both are
// absent).
std::string internal_doc(std::string_view name, const char* text_signature, const char* doc);

// A module-level function: a built-in function of the module (__self__ is
// the module, __qualname__ the bare name), so that it pickles by reference.
void def_function(py::module_& m, const char* name, const char* text_signature, const char* doc, Body body);

namespace detail {
// Builds a property from getter, optional setter and the deleter that refuses.
py::object make_property(py::cpp_function fget, py::object fset, const char* doc);
// Applied to every class after its creation (no weak references).
void finish_class(py::handle type);
[[noreturn]] void refuse_delete();
}  // namespace detail

// A class of the module holding values of T. `name` must be a string literal
// (it becomes the type's name for the life of the process).
template <class T>
class PyClass {
public:
    PyClass(py::module_& m, const char* name, const char* text_signature, const char* doc)
        : name_(name), cls_(make(m, name, text_signature, doc)) {}

    py::class_<T>& cls() { return cls_; }
    const char* name() const { return name_; }

    // The constructor: `make` builds the value from the bound arguments.
    PyClass& init(const char* text_signature, std::function<T(const BoundArguments&)> make) {
        auto sig = std::make_shared<Signature>(Signature::parse(std::string(name_) + ".__init__()", text_signature));
        // "self" without "$": pybind11 functions carry a capsule as __self__,
        // which would make inspect drop a "$self" twice for the class.
        const std::string doc = internal_doc("__init__", with_self(text_signature, "self").c_str(), nullptr);
        cls_.def(py::init([sig, make = std::move(make)](py::args args, py::kwargs kwargs) {
                     return make(bind_arguments(*sig, args, kwargs));
                 }),
                 doc.c_str());
        return *this;
    }

    // An instance method; `text_signature` lists the parameters after $self.
    PyClass& method(const char* name, const char* text_signature, const char* doc,
                    std::function<py::object(T&, const BoundArguments&)> body) {
        auto sig = std::make_shared<Signature>(
            Signature::parse(std::string(name_) + "." + name + "()", text_signature));
        const std::string full = internal_doc(name, with_self(text_signature, "$self").c_str(), doc);
        cls_.def(name,
                 [sig, body = std::move(body), cls = name_](py::handle self, py::args args, py::kwargs kwargs) {
                     T& value = convert::instance<T>(self, cls);
                     return body(value, bind_arguments(*sig, args, kwargs));
                 },
                 full.c_str());
        return *this;
    }

    PyClass& static_method(const char* name, const char* text_signature, const char* doc, Body body) {
        auto sig = std::make_shared<Signature>(
            Signature::parse(std::string(name_) + "." + name + "()", text_signature));
        const std::string full = internal_doc(name, text_signature, doc);
        cls_.def_static(name,
                        [sig, body = std::move(body)](py::args args, py::kwargs kwargs) {
                            return body(bind_arguments(*sig, args, kwargs));
                        },
                        full.c_str());
        return *this;
    }

    PyClass& readonly(const char* name, std::function<py::object(const T&)> get, const char* doc = nullptr) {
        cls_.attr(name) = detail::make_property(getter(std::move(get)), py::none(), doc);
        return *this;
    }

    // `set` converts the value itself (its TypeError is raised as it is).
    PyClass& readwrite(const char* name, std::function<py::object(const T&)> get,
                       std::function<void(T&, py::handle)> set, const char* doc = nullptr) {
        py::cpp_function fset([set = std::move(set), cls = name_](py::handle self, py::handle value) {
            set(convert::instance<T>(self, cls), value);
        });
        cls_.attr(name) = detail::make_property(getter(std::move(get)), fset, doc);
        return *this;
    }

    PyClass& class_attr(const char* name, py::object value) {
        cls_.attr(name) = std::move(value);
        return *this;
    }

private:
    static std::string with_self(const char* text_signature, const char* self) {
        std::string_view s(text_signature);
        const std::string head = std::string("(") + self;
        return s == "()" ? head + ")" : head + ", " + std::string(s.substr(1));
    }

    py::cpp_function getter(std::function<py::object(const T&)> get) const {
        return py::cpp_function(
            [get = std::move(get), cls = name_](py::handle self) { return get(convert::instance<T>(self, cls)); });
    }

    static py::class_<T> make(py::module_& m, const char* name, const char* text_signature, const char* doc) {
        const std::string tp_doc = internal_doc(name, text_signature, doc);
        py::class_<T> cls(m, name, tp_doc.empty() ? nullptr : tp_doc.c_str(), py::is_final(),
                          py::custom_type_setup([name](PyHeapTypeObject* heap) { heap->ht_type.tp_name = name; }));
        detail::finish_class(cls);
        return cls;
    }

    const char* name_;
    py::class_<T> cls_;
};

}  // namespace lumra_mining
