// PeriodicPattern: index list, 6-byte canonical form, reconstruction from an
// index list and the translation-offset test.
#include "holvex/api/periodic_pattern.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace holvex::api::proof {

namespace {

constexpr const char* kNonCanonical = "Using non-canonical representation";
constexpr const char* kBrokenStride = "A single stride must not be broken";
constexpr const char* kPeriodTooLarge = "Pattern must have period <= 2^24";

// Quotient with 0 for a zero divisor: only non-canonical records reach it.
std::uint32_t div_or_zero(std::uint32_t a, std::uint32_t b) { return b == 0 ? 0 : a / b; }

}  // namespace

// Multiplying in 128 bits keeps the product of three lengths below 2^96 exact.
unsigned __int128 PeriodicPattern::index_count() const {
    return static_cast<unsigned __int128>(length(0)) * length(1) * length(2);
}

std::vector<std::uint32_t> PeriodicPattern::to_list() const {
    // Reservations are capped: a non-canonical record may claim far more
    // indices than memory holds, and then fails while growing, not up front.
    const auto capacity = static_cast<std::size_t>(std::min<unsigned __int128>(index_count(), 1u << 20));
    // The list starts from the single index 0. For each dimension, c*stride(d) is added to every
    // index so far, for each c. For example, shape {(1,2),(4,3),(12,1)} gives {0,1}, then
    // {0,1,4,5,8,9}, and dimension 2 leaves that unchanged.
    std::vector<std::uint32_t> list{0};
    list.reserve(capacity);
    std::vector<std::uint32_t> next;
    next.reserve(capacity);
    for (std::size_t d = 0; d < NUM_DIMS; ++d) {
        next.clear();
        for (std::uint32_t c = 0; c < length(d); ++c) {
            const std::uint32_t base = c * stride(d);
            for (const std::uint32_t x : list) next.push_back(base + x);
        }
        // Swapping lets both buffers be reused across the three dimensions.
        list.swap(next);
    }
    return list;
}

std::array<std::uint8_t, PeriodicPattern::SERIALIZED_SIZE> PeriodicPattern::to_bytes() const {
    // Each byte is a value minus one: stride(0), then the three lengths and the multiples
    // stride(1)/span(0) and stride(2)/span(1). For {(1,2),(4,3),(12,1)} the bytes are 0, 1, 1, 2,
    // 0, 0.
    return {
        static_cast<std::uint8_t>(stride(0) - 1),
        static_cast<std::uint8_t>(length(0) - 1),
        static_cast<std::uint8_t>(div_or_zero(stride(1), span(0)) - 1),
        static_cast<std::uint8_t>(length(1) - 1),
        static_cast<std::uint8_t>(div_or_zero(stride(2), span(1)) - 1),
        static_cast<std::uint8_t>(length(2) - 1),
    };
}

platform::Result<PeriodicPattern> PeriodicPattern::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != SERIALIZED_SIZE) return platform::failf("Expected {} bytes, got {}", SERIALIZED_SIZE, bytes.size());
    const std::uint32_t a0 = bytes[0], b0 = bytes[1], a1 = bytes[2], b1 = bytes[3], a2 = bytes[4], b2 = bytes[5];

    // Length 1 in dimension 0 forces stride 1 and a trivial dimension 1. A dimension 1 of length 2
    // or more needs a multiple of at least 2, because multiple 1 would only continue dimension 0.
    // A trivial dimension 1 must carry multiple 1.
    if (b0 == 0) {
        if (a0 != 0 || b1 != 0 || a1 != 0) return platform::fail(kNonCanonical);
    } else if (b1 != 0) {
        if (a1 == 0) return platform::fail(kBrokenStride);
    } else if (a1 != 0) {
        return platform::fail(kNonCanonical);
    }

    // x <= floor(2^24 / q) exactly when x * q <= 2^24; no product can overflow.
    const std::uint32_t span0 = (a0 + 1) * (b0 + 1);
    // For example, bytes 255, 255 for dimension 0 give span0 65536, so multiple1 * length1 may be
    // at most 2^24 / 65536 = 256.
    if (span0 > MAX_PERIOD / ((a1 + 1) * (b1 + 1))) return platform::fail(kPeriodTooLarge);
    const std::uint32_t stride1 = span0 * (a1 + 1);
    const std::uint32_t span1 = stride1 * (b1 + 1);

    // Dimension 2 follows the same rules, and it may be non-trivial only when dimension 1 is.
    if (b2 != 0) {
        if (b1 == 0) return platform::fail(kNonCanonical);
        if (a2 == 0) return platform::fail(kBrokenStride);
    } else if (a2 != 0) {
        return platform::fail(kNonCanonical);
    }
    if (span1 > MAX_PERIOD / ((a2 + 1) * (b2 + 1))) return platform::fail(kPeriodTooLarge);

    // Strides are rebuilt from the spans below: stride1 = span0*(a1+1) and stride2 = span1*(a2+1).
    const PeriodicPattern pattern(Shape{{{a0 + 1, b0 + 1}, {stride1, b1 + 1}, {span1 * (a2 + 1), b2 + 1}}});
    const auto again = pattern.to_bytes();
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        return platform::failf("{} round-trip mismatch: deserialized form does not re-serialize to the original bytes",
                               "PeriodicPattern");
    }
    return pattern;
}

// A non-canonical record either fails to decode or decodes to other numbers. For example,
// stride(0) 300 encodes as 299 mod 256 = 43, which decodes to stride 44.
bool PeriodicPattern::is_valid() const {
    const auto bytes = to_bytes();
    const auto decoded = from_bytes(bytes);
    return decoded.has_value() && *decoded == *this;
}

platform::Result<PeriodicPattern> PeriodicPattern::from_list(std::span<const std::uint32_t> indices) {
    if (indices.empty()) return platform::fail("Pattern cannot be empty");
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (indices[i] <= indices[i - 1]) return platform::fail("Pattern must be sorted and have no duplicates");
    }
    if (indices[0] != 0) return platform::fail("Pattern must start at 0");

    // Peel dimensions off from the outermost: the smallest block length k
    // whose translates by d[k] rebuild the list is the next dimension.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dims;  // outermost first
    // n is the length of the prefix still to be split. Each pass keeps only the first `found`
    // indices, which form the next inner block.
    std::size_t n = indices.size();
    while (n > 1) {
        std::size_t found = 0;
        // Only divisors k of n are tried, smallest first. For 0,1,4,5,8,9, k = 2 repeats with step
        // 4, giving dimension (4, 3); then k = 1 on 0,1 gives (1, 2).
        for (std::size_t k = 1; k < n && found == 0; ++k) {
            if (n % k != 0) continue;
            const std::uint32_t step = indices[k];
            bool repeats = true;
            for (std::size_t i = 0; i + k < n; ++i) {
                if (indices[k + i] != static_cast<std::uint32_t>(indices[i] + step)) {
                    repeats = false;
                    break;
                }
            }
            if (repeats) found = k;
        }
        // k = n is never tried, so a list such as 0, 1, 3 finds no block and is refused.
        if (found == 0) return platform::fail("Pattern is not periodic");
        dims.emplace_back(indices[found], static_cast<std::uint32_t>(n / found));
        n = found;
    }
    // A list needing more than three dimensions has no form here.
    if (dims.size() > NUM_DIMS) return platform::fail("Constructed pattern is not valid");

    std::reverse(dims.begin(), dims.end());
    Shape shape{{{1, 1}, {1, 1}, {1, 1}}};
    for (std::size_t d = 0; d < NUM_DIMS; ++d) {
        if (d < dims.size()) {
            shape[d] = dims[d];
        } else if (d > 0) {
            // A missing dimension becomes length 1 with the span below as its stride, which is the
            // form the decoder builds for a trivial dimension.
            shape[d] = {shape[d - 1].first * shape[d - 1].second, 1};
        }
    }
    const PeriodicPattern pattern(shape);
    // The byte round trip rejects, for example, a length over 256 or a period over 2^24.
    if (!pattern.is_valid()) return platform::fail("Constructed pattern is not valid");
    return pattern;
}

bool PeriodicPattern::offset_is_valid(std::uint32_t offset) const {
    // A zero period or span would be used as a modulus, so such records give false before any
    // division.
    if (period() == 0 || span(1) == 0 || span(0) == 0) return false;
    // The offset is reduced into one period and must fall within the first stride of each
    // dimension in turn. For {(1,2),(4,3),(12,1)}, offset 14 gives 2, with 2 < 12, 2 < 4 and 2 % 2
    // = 0 < 1, so it is valid. Offset 1 fails because 1 % 2 = 1 is not below 1.
    std::uint32_t t = offset % period();
    if (t >= stride(2)) return false;
    t %= span(1);
    if (t >= stride(1)) return false;
    return t % span(0) < stride(0);
}

}  // namespace holvex::api::proof
