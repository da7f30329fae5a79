// The value held by the Python class ZKProof: the two byte strings of a
// zero-knowledge proof as they travel between host and module.
#pragma once

#include <cstdint>
#include <vector>

namespace lumra_mining {

struct PyProof {
    std::vector<std::uint8_t> public_data;  // public proof parameters in wire form
    std::vector<std::uint8_t> proof_data;   // stage bytes, challenge point and compact proof
};

}  // namespace lumra_mining
