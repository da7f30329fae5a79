// Plain-proof text from a peer: the base64 decoder, the binary decoder, then
// parsing and plain verification for versions 1, 2 and 3.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/plain_proof_verdicts.hpp"
#include "holvex/ffi/base64.hpp"
#include "platform/pool.hpp"

// One pool worker: the caller's thread runs every task, so a run is
// reproducible from its input alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::pool::init(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The decoder is strict: whatever it accepts is exactly what the encoder
    // writes for the decoded bytes.
    if (const auto bytes = holvex::ffi::base64::decode(text)) {
        if (holvex::ffi::base64::encode(*bytes) != text) __builtin_trap();
    }
    const auto proof = holvex::ffi::plain_proof::PlainProof::from_base64(text);
    if (proof) lumra_fuzz::check_plain_proof(*proof);
    return 0;
}
