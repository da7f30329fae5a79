/*
 * Hashes lookup tables and finds them in lists. lut_hash packs each pair into four little-endian
 * bytes and feeds the bytes to Keccak-256. find_lut matches a table by shared pointer or by its
 * contents.
 */
#include "trovek/gates/lut.hpp"

#include <cryptopp/keccak.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace trovek::gates::lut {

LutHash keccak256(std::span<const std::uint8_t> bytes) {
    CryptoPP::Keccak_256 h;
    h.Update(bytes.data(), bytes.size());
    LutHash out;
    h.Final(out.data());
    return out;
}

LutHash lut_hash(const Lut& table) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * table.size());
    // The packing order fixes the hash. For example, the pair (0x0102, 0x0304) packs as bytes 02
    // 01 04 03.
    for (const auto& [in, out] : table) {
        bytes.push_back(static_cast<std::uint8_t>(in));
        bytes.push_back(static_cast<std::uint8_t>(in >> 8));
        bytes.push_back(static_cast<std::uint8_t>(out));
        bytes.push_back(static_cast<std::uint8_t>(out >> 8));
    }
    return keccak256(bytes);
}

std::string format_lut_hash(const LutHash& hash) { return fmt::format("[{}]", fmt::join(hash, ", ")); }

std::ptrdiff_t find_lut(std::span<const LutRef> luts, const LutRef& table) {
    for (std::size_t i = 0; i < luts.size(); ++i) {
        // Pointer equality matches the same shared table, and two nulls also match. The content
        // comparison runs only when both pointers are non-null, so a null entry never matches a
        // non-null table.
        if (luts[i] == table || (luts[i] && table && *luts[i] == *table)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

}  // namespace trovek::gates::lut
