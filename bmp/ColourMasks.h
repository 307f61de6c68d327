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

// How far a channel moves down so that its mask's highest bit lands on bit 4.
inline int32_t MaskShift(uint16_t mask) {
    int32_t shift = 0;
    while ((mask >> shift) > 31) ++shift;
    return shift;
}

// Each channel becomes five bits, then eight (times 8); alpha is 0.
inline ColorQuad ColourOfWord(uint16_t word, const ColourMasks& masks) {
    auto channel = [word](uint16_t mask) { return uint8_t(((word & mask) >> MaskShift(mask)) * 8); };
    return ColorQuad{channel(masks.blue), channel(masks.green), channel(masks.red), 0};
}
