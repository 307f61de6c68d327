/*
 * Reads the colour masks of a 32-bit masked BMP and rewrites its pixels in place as one byte each
 * of blue, green, red and alpha. The result of ReadMasks32 builds a MaskedPixels, whose channels
 * find their shifts once. ToTwin then needs only a mask and a shift per byte.
 */
#include "Masks32.h"

namespace {
constexpr size_t MaskBytes = 4;

uint32_t U32At(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}
}  // namespace

bool AreStandard(const ColourMasks32& masks) {
    return masks.red == 0x00FF0000 && masks.green == 0x0000FF00 && masks.blue == 0x000000FF &&
           (masks.alpha == 0 || masks.alpha == 0xFF000000);
}

ColourMasks32 ReadMasks32(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                          const LongHeaderFields& longHeader) {
    // Headers of other sizes (66 bytes, say) are read as a 40-byte one.
    const bool headerHoldsAlpha = info.biSize == InfoHeaderWithAlphaMaskSize || info.biSize == V4InfoHeaderSize ||
                                  info.biSize == V5InfoHeaderSize;
    // The alpha mask inside a long header counts only when the rows start after a 56-byte header,
    // so the bytes taken as that mask lie before the pixel data.
    const bool alphaMask = info.biCompression == BI_ALPHABITFIELDS ||
                           (headerHoldsAlpha && fileHeader.bfOffBits >= FileHeaderSize + InfoHeaderWithAlphaMaskSize);
    uint8_t raw[MaskFieldBytes];
    const size_t got = ReadMaskFields(input, longHeader, alphaMask, raw);
    ColourMasks32 masks;
    uint32_t* const fields[4] = {&masks.red, &masks.green, &masks.blue, &masks.alpha};
    const size_t readable = alphaMask ? 4 : 3;
    for (size_t i = 0; i < readable; ++i)
        if (got >= MaskBytes * (i + 1)) *fields[i] = U32At(raw + MaskBytes * i);
    return masks;
}

MaskedPixels::Channel::Channel(uint32_t fieldMask) : mask(fieldMask) {
    if (mask == 0) return;
    int32_t top = 31;
    while ((mask >> top & 1) == 0) --top;
    // The shift brings the mask's top bit to bit 7. 0x00FF0000 gives 16. A 5-bit 0x1F gives -3,
    // widening 31 to 248. A zero mask leaves shift 0 and Of yields 0.
    shift = top - 7;
}

MaskedPixels::MaskedPixels(const ColourMasks32& masks)
    : blue(masks.blue), green(masks.green), red(masks.red), alpha(masks.alpha), changes(!AreStandard(masks)) {}

void MaskedPixels::ToTwin(uint8_t* bytes, int32_t count) const {
    for (int32_t x = 0; x < count; ++x, bytes += 4) {
        const uint32_t word = U32At(bytes);
        bytes[0] = blue.Of(word);
        bytes[1] = green.Of(word);
        bytes[2] = red.Of(word);
        bytes[3] = alpha.Of(word);
    }
}
