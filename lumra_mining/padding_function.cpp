// pad_to_chunk_boundary: bytes padded with zeros to whole Merkle leaves.
#include "lumra_blake3/padding.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/python_values.hpp"

namespace lumra_mining {

void register_pad_to_chunk_boundary(py::module_& m) {
    def_function(m, "pad_to_chunk_boundary", "(data)", nullptr, [](const BoundArguments& args) -> py::object {
        return to_bytes(lumra_blake3::merkle::pad_to_chunk_boundary(args.get(0, convert::bytes_view)));
    });
}

}  // namespace lumra_mining
