/*
 * Converts integers to bytes and back by shifting, so the result depends neither on the byte order
 * of the host nor on alignment. WireRecord wraps an array of N bytes: put and get go through
 * storeLE and loadLE after checking that the field fits. A field that does not fit stops a debug
 * build at the assert; with NDEBUG, writes are skipped and get returns zero.
 */
#pragma once

// Little-endian encoding and decoding of the driver's fixed records, with
// bounds checks: a record is built or read field by field at named offsets.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nerivo::detail {

template <typename T>
inline void storeLE(uint8_t* at, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Widening to 64 bits first keeps the shift defined for narrow and negative values: a
        // uint16_t 0x1234 gives 34 12, an int32_t -2 gives FE FF FF FF.
        at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    }
}

template <typename T>
inline T loadLE(const uint8_t* at) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    return static_cast<T>(value);
}

template <typename T>
inline T loadBE(const uint8_t* at) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        // The first byte ends up highest: 12 34 gives 0x1234.
        value = (value << 8) | at[i];
    }
    return static_cast<T>(value);
}

// A fixed-size wire record under construction; starts zero-filled.
template <size_t N>
class WireRecord {
public:
    WireRecord() { std::memset(bytes_, 0, N); }

    template <typename T>
    void put(size_t offset, T value) {
        static_assert(sizeof(T) <= N);
        assert(offset + sizeof(T) <= N);
        if (offset + sizeof(T) <= N) {
            storeLE(bytes_ + offset, value);
        }
    }
    void putBytes(size_t offset, const void* data, size_t size) {
        assert(offset + size <= N);
        if (offset + size <= N) {
            std::memcpy(bytes_ + offset, data, size);
        }
    }
    template <typename T>
    T get(size_t offset) const {
        assert(offset + sizeof(T) <= N);
        return offset + sizeof(T) <= N ? loadLE<T>(bytes_ + offset) : T{};
    }
    void getBytes(size_t offset, void* data, size_t size) const {
        assert(offset + size <= N);
        // When the range does not fit, data stays as the caller left it.
        if (offset + size <= N) {
            std::memcpy(data, bytes_ + offset, size);
        }
    }

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    static constexpr int32_t size() { return static_cast<int32_t>(N); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }

private:
    uint8_t bytes_[N];
};

}  // namespace nerivo::detail
