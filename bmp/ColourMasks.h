#pragma once

#include <cstdint>

#include "ColorQuad.h"

// Where a 16-bit pixel keeps its channels: red, green and blue masks (5-5-5
// unless the file gives its own) and, in some headers, an alpha mask.
struct ColourMasks {
    uint16_t red = 0x7C00;
    uint16_t green = 0x03E0;
    uint16_t blue = 0x001F;
    uint16_t alpha = 0;  // noted only: pixels are read without alpha
};

// One channel at full width: the masked bits move so that the mask's highest
// bit lands on bit 7, what falls below bit 0 is dropped and the rest is zero.
// A six-bit green thus keeps its lowest bit, and a field that lies wholly low
// in the word still reaches the top of the channel. A zero mask gives 0.
inline uint8_t ChannelAtFullWidth(uint32_t word, uint32_t mask) {
    if (mask == 0) return 0;
    int32_t top = 31;
    while ((mask >> top & 1) == 0) --top;
    const uint32_t field = word & mask;
    return uint8_t(top >= 7 ? field >> (top - 7) : field << (7 - top));
}

// A 16-bit pixel's colour; 16-bit alpha is not kept (alpha 0).
inline ColorQuad ColourOfWord(uint16_t word, const ColourMasks& masks) {
    return ColorQuad{ChannelAtFullWidth(word, masks.blue), ChannelAtFullWidth(word, masks.green),
                     ChannelAtFullWidth(word, masks.red), 0};
}

// Whether a save, which writes 16-bit pixels as 5-6-5, drops bits these
// masks read: a field wider than the five or six bits it is written in.
inline bool FieldsCutBy565(const ColourMasks& masks) {
    constexpr uint8_t FiveBits = 0xF8;
    constexpr uint8_t SixBits = 0xFC;
    const auto cut = [](uint16_t mask, uint8_t kept) { return (ChannelAtFullWidth(mask, mask) & ~kept) != 0; };
    return cut(masks.red, FiveBits) || cut(masks.green, SixBits) || cut(masks.blue, FiveBits);
}
