#pragma once

// Reads the values a fuzz target needs from its input, front to back, so that
// an input can be written by hand: a value in range is stored as itself, in
// the fewest little-endian two's-complement bytes that hold both ends of its
// range. Once the input is used up, every read gives zero bytes. Used instead
// of clang's FuzzedDataProvider, which a gcc-only build does not have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : next(data), left(size) {}

    size_t Remaining() const { return left; }

    // sizeof(T) bytes, little-endian.
    template <typename T>
    T Integral() {
        static_assert(std::is_integral<T>::value, "an integer type");
        return T(Unsigned(sizeof(T)));
    }

    // A value in [min, max] (min <= max): stored as itself when it lies in the
    // range, anything else wraps round into it.
    int32_t InRange(int32_t min, int32_t max) {
        const size_t width = Fits(min, 1) && Fits(max, 1) ? 1 : Fits(min, 2) && Fits(max, 2) ? 2 : 4;
        const uint64_t raw = Unsigned(width);
        const uint64_t sign = uint64_t{1} << (8 * width - 1);
        const int64_t value = int64_t(raw ^ sign) - int64_t(sign);  // sign-extended
        if (value >= min && value <= max) return int32_t(value);
        const int64_t count = int64_t{max} - min + 1;
        return int32_t(min + ((value - min) % count + count) % count);
    }

    // Up to count bytes: fewer when the input ends first.
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t taken = std::min(count, left);
        std::vector<uint8_t> bytes(next, next + taken);
        next += taken;
        left -= taken;
        return bytes;
    }

private:
    static bool Fits(int32_t value, size_t width) {
        const int64_t limit = int64_t{1} << (8 * width - 1);
        return value >= -limit && value < limit;
    }

    uint64_t Unsigned(size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            uint64_t byte = 0;
            if (left > 0) {
                byte = *next++;
                --left;
            }
            value |= byte << (8 * i);
        }
        return value;
    }

    const uint8_t* next;
    size_t left;
};
