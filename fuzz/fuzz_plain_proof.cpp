// Plain-proof bytes from a peer: the binary decoder (current and legacy
// layouts), then parsing and plain verification for versions 1, 2 and 3.
#include <cstddef>
#include <cstdint>

#include "fuzz/plain_proof_verdicts.hpp"
#include "platform/pool.hpp"

// One pool worker: the caller's thread runs every task, so a run is
// reproducible from its input alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::pool::init(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto proof = holvex::ffi::plain_proof::PlainProof::deserialize_compat({data, size});
    if (proof) lumra_fuzz::check_plain_proof(*proof);
    return 0;
}
