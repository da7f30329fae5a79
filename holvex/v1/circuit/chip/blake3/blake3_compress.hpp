// The BLAKE3 round and compression parameters of the version-1 BLAKE3 chip.
//
// Version 1 hashes exactly as the current version does: the tweak record
// (counter, block length, flags) and the half-step round are the current
// version's, used here under the version-1 module names.
#pragma once

#include "holvex/circuit/chip/blake3/blake3_compress.hpp"

namespace holvex::v1::circuit::chip::blake3::blake3_compress {

using holvex::circuit::chip::blake3::blake3_compress::Blake3Tweak;
using holvex::circuit::chip::blake3::blake3_compress::compute_blake3_round;
using holvex::circuit::chip::blake3::blake3_compress::MessageWords;
using holvex::circuit::chip::blake3::blake3_compress::RoundSnapshots;
using holvex::circuit::chip::blake3::blake3_compress::State;

}  // namespace holvex::v1::circuit::chip::blake3::blake3_compress
