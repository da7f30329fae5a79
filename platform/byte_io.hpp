// Fixed-width little-endian binary writer and reader with 64-bit length
// prefixes: the serialiser behind the record byte forms.
//
// The reader works over a borrowed byte slice in one pass. It never trusts a
// declared count for memory: a count that the remaining input cannot hold
// fails with the end-of-input error before anything is reserved.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform {

inline constexpr const char* kEndOfInput = "unexpected end of input";

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::size_t reserve) { out_.reserve(reserve); }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { le(v); }
    void u32(std::uint32_t v) { le(v); }
    void u64(std::uint64_t v) { le(v); }
    // Raw bytes, no length prefix.
    void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    // u64 length, then the bytes.
    void prefixed(std::span<const std::uint8_t> bytes) {
        u64(bytes.size());
        raw(bytes);
    }

    std::size_t size() const { return out_.size(); }
    const std::vector<std::uint8_t>& bytes() const& { return out_; }
    std::vector<std::uint8_t> take() && { return std::move(out_); }

private:
    template <class T>
    void le(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    Result<std::uint8_t> u8() { return le<std::uint8_t>(); }
    Result<std::uint16_t> u16() { return le<std::uint16_t>(); }
    Result<std::uint32_t> u32() { return le<std::uint32_t>(); }
    Result<std::uint64_t> u64() { return le<std::uint64_t>(); }

    // The next n bytes, borrowed from the input.
    Result<std::span<const std::uint8_t>> raw(std::size_t n) {
        if (n > remaining()) return fail(kEndOfInput);
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    template <std::size_t N>
    Result<std::array<std::uint8_t, N>> array() {
        auto s = TRY(raw(N));
        std::array<std::uint8_t, N> out;
        std::memcpy(out.data(), s.data(), N);
        return out;
    }

    // A u64 count of elements that take at least `min_element_size` bytes each;
    // fails when the rest of the input cannot hold that many.
    Result<std::size_t> count(std::size_t min_element_size) {
        const std::uint64_t n = TRY(u64());
        if (min_element_size != 0 && n > remaining() / min_element_size) return fail(kEndOfInput);
        return static_cast<std::size_t>(n);
    }

    // u64 length, then that many bytes.
    Result<std::span<const std::uint8_t>> prefixed() {
        const std::size_t n = TRY(count(1));
        return raw(n);
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ == data_.size(); }

private:
    template <class T>
    Result<T> le() {
        if (sizeof(T) > remaining()) return fail(kEndOfInput);
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(data_[pos_ + i]) << (8 * i));
        pos_ += sizeof(T);
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace platform
