#include "lumra_mining/class_support.hpp"

namespace lumra_mining {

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
    auto sig = std::make_shared<Signature>(Signature::parse(std::string(name) + "()", text_signature));
    const std::string full = internal_doc(name, text_signature, doc);
    m.def(name,
          [sig, body = std::move(body)](py::args args, py::kwargs kwargs) {
              return body(bind_arguments(*sig, args, kwargs));
          },
          full.c_str());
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
