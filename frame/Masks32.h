#pragma once

#include <cstdint>

#include "FileInput.h"
#include "HeaderReader.h"
#include "Headers.h"

// 32-bit pixels under colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS), which
// bmpframe reads as their plain twin: a 32-bit BI_RGB file whose blue, green
// and red are the masked channels at full width (ChannelAtFullWidth), and
// whose fourth byte is the alpha channel widened the same way, or 0 without
// an alpha mask. With the standard masks the twin is the file itself marked
// BI_RGB, so its fourth byte passes as the library passes it.

struct ColourMasks32 {
    uint32_t red = 0x00FF0000;
    uint32_t green = 0x0000FF00;
    uint32_t blue = 0x000000FF;
    uint32_t alpha = 0;  // 0: no alpha mask
};

// Red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000 or none.
bool AreStandard(const ColourMasks32& masks);

// The masks where the format puts them, as the reader reads 16-bit masks:
// three after a 40-byte header, four with BI_ALPHABITFIELDS; inside a 52-,
// 56-, 108- or 124-byte header, the alpha mask from 56 bytes on where the
// rows start after it; a header of another size is read as a 40-byte one.
// A mask the file cuts short keeps its standard value.
ColourMasks32 ReadMasks32(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                          const LongHeaderFields& longHeader);

// Turns masked pixels into the twin's, in place.
class MaskedPixels {
public:
    explicit MaskedPixels(const ColourMasks32& masks = ColourMasks32());

    // False for the standard masks: their pixels are the twin's already.
    bool ChangesPixels() const { return changes; }
    // `count` pixels of 4 bytes each.
    void ToTwin(uint8_t* bytes, int32_t count) const;

private:
    // ChannelAtFullWidth with its shift found once: the same value for every word.
    struct Channel {
        explicit Channel(uint32_t fieldMask);
        uint8_t Of(uint32_t word) const {
            const uint32_t field = word & mask;
            return uint8_t(shift >= 0 ? field >> shift : field << -shift);
        }
        uint32_t mask;
        int32_t shift = 0;
    };

    Channel blue;
    Channel green;
    Channel red;
    Channel alpha;
    bool changes;
};
