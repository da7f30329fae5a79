// Registration of the module's classes, one function per class (called in the
// module's class order by registration.cpp), and the conversion of class
// instances passed as arguments.
#pragma once

#include <pybind11/pybind11.h>

namespace lumra_mining {

namespace py = pybind11;

void register_merkle_tree(py::module_& m);
void register_merkle_proof(py::module_& m);
void register_periodic_pattern(py::module_& m);
void register_incomplete_block_header(py::module_& m);
void register_mining_configuration(py::module_& m);
void register_moe_config(py::module_& m);
void register_mma_type(py::module_& m);
void register_matrix_merkle_proof(py::module_& m);
void register_plain_proof(py::module_& m);
void register_moe_proof_params(py::module_& m);
void register_zk_proof(py::module_& m);

}  // namespace lumra_mining
