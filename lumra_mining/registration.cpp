#include "lumra_mining/registration.hpp"

namespace lumra_mining {

namespace {

void add_constant(py::module_& m, const char* name, std::size_t value) {
    py::int_ object(value);
    if (PyModule_AddObjectRef(m.ptr(), name, object.ptr()) < 0) throw py::error_already_set();
}

}  // namespace

void add_size_constants(py::module_& m) {
    add_constant(m, "MERKLE_LEAF_SIZE", 1024);
    add_constant(m, "PUBLICDATA_SIZE", 164);
    add_constant(m, "MIN_MOE_PUBLICDATA_SIZE", 199);
    add_constant(m, "PUBLICDATA_MAX_SIZE", 4807);
    add_constant(m, "PENALTY_BASE_RANK", 128);
}

void register_classes(py::module_&) {}

void register_general_and_v2_v3_functions(py::module_&) {}

void register_v1_functions(py::module_&) {}

void register_cert_version_functions(py::module_&) {}

}  // namespace lumra_mining
