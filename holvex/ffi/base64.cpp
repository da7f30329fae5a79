// Strict standard base64.
#include "holvex/ffi/base64.hpp"

#include <array>

namespace holvex::ffi::base64 {
namespace {

// The index of each symbol in this alphabet is its 6-bit value, so encode picks symbols by value
// and make_table builds the reverse map from it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

// Every byte maps to kInvalid except the 64 alphabet symbols, which map to their 6-bit values. "="
// also maps to kInvalid, which is why decode checks padding on its own and never decodes it as a
// symbol.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

std::string encode(std::span<const std::uint8_t> data) {
    std::string out;
    // Four symbols per started group of three bytes, padding included: 4 bytes give (4 + 2) / 3 *
    // 4 = 8 characters, two full quads.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes are packed big-endian into 24 bits and read back from the top in 6-bit steps
        // (shifts 18, 12, 6, 0). For example, bytes ff 00 00 give values 63, 48, 0, 0, which is
        // "/wAA".
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        // With one byte left, two symbols carry its 8 bits plus 4 zero bits. The decoder requires
        // those zero bits, so encoder output always decodes back.
        const std::uint32_t v = std::uint32_t{data[i]} << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

platform::Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    // Symbols end at the first "="; everything after it must be padding that
    // starts at the third or fourth place of a quad and does not spill into
    // the next quad.
    const std::size_t first_pad = std::min(text.find('='), text.size());
    for (std::size_t i = 0; i < first_pad; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (kTable[b] == kInvalid) return platform::failf("Invalid byte {}, offset {}.", b, i);
    }
    const std::size_t pads = text.size() - first_pad;
    if (pads > 0) {
        for (std::size_t i = first_pad; i < text.size(); ++i) {
            if (text[i] != '=') return platform::failf("Invalid byte {}, offset {}.", int{'='}, first_pad);
        }
        // A first "=" at place 0 or 1 of a quad would leave fewer than two symbols in that quad.
        // More than two "=" would run past the quad. Both are reported at the first "=".
        if (first_pad % 4 < 2 || pads > 2) return platform::failf("Invalid byte {}, offset {}.", int{'='}, first_pad);
    }
    const std::size_t symbols = first_pad;
    // Only unpadded text reaches this with one symbol left over, because padding at place 1 was
    // rejected above.
    if (symbols % 4 == 1) return platform::fail("Encoded text cannot have a 6-bit remainder.");
    // With no padding, symbols must fill whole quads: "QQ" fails here while "QQ==" passes.
    if ((symbols + pads) % 4 != 0) return platform::fail("Invalid padding");

    std::vector<std::uint8_t> out;
    out.reserve(symbols / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) v = (v << 6) | kTable[static_cast<unsigned char>(text[i + j])];
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    const std::size_t rest = symbols - i;  // 0, 2 or 3
    if (rest > 0) {
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < rest; ++j) v = (v << 6) | kTable[static_cast<unsigned char>(text[i + j])];
        // 2 symbols carry one byte (4 unused bits), 3 carry two (2 unused bits).
        const unsigned unused = rest == 2 ? 4 : 2;
        const std::size_t last = i + rest - 1;
        // Example: "QR==" gives v = 16 * 64 + 17 = 1041, whose low 4 bits are 1, so it fails at
        // offset 1. "QQ==" gives 1040, and shifting out 4 bits leaves the byte 0x41.
        if ((v & ((1u << unused) - 1)) != 0) {
            return platform::failf("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last);
        }
        v >>= unused;
        // Three symbols hold 18 bits; after dropping 2 unused bits, the 16 that remain are two
        // bytes, high byte first.
        if (rest == 3) out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace holvex::ffi::base64
