// Lookup tables of the PLONK lookup argument: lists of (input, output) pairs
// of 16-bit integers, shared read-only by reference count among the builder,
// the circuit data and every lookup gate and generator that uses them.
//
// A table's identity inside gate ids is its hash: Keccak-256 (domain byte
// 0x01, rate 136; not SHA3-256) of the pairs in order, each as the input's two
// little-endian bytes followed by the output's two.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace trovek::gates::lut {

using LutEntry = std::pair<std::uint16_t, std::uint16_t>;
using Lut = std::vector<LutEntry>;
// Shared handle of an immutable table.
using LutRef = std::shared_ptr<const Lut>;
using LutHash = std::array<std::uint8_t, 32>;

// Keccak-256 of arbitrary bytes (the empty input included).
LutHash keccak256(std::span<const std::uint8_t> bytes);

// The table's hash (an empty table hashes the empty string).
LutHash lut_hash(const Lut& table);

// "[b0, b1, ..., b31]" in decimal, the form the gate ids print.
std::string format_lut_hash(const LutHash& hash);

// Position of `table` in `luts`: the first entry that is the same shared
// table or holds equal pairs; none gives -1.
std::ptrdiff_t find_lut(std::span<const LutRef> luts, const LutRef& table);

}  // namespace trovek::gates::lut
