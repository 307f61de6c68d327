#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "BMPImage.h"
#include "ColourMasks.h"
#include "PixelCodec.h"

// What loading, framing and saving do to the pixels of a file row, done to
// the row's own bytes: each pixel as the file holds it becomes the pixel the
// image road writes for it. The tables are made once a file by running the
// codecs on every value a pixel can hold, so they agree with the image road
// pixel by pixel, and a row costs a table lookup a pixel at most.
//
// `bytes` holds pixel `from` .. `to` - 1 counted from its first byte, which
// starts a pixel (at 1 and 4 bits, pixels come 8 and 2 to a byte).
class FilePixels {
public:
    // The tables for an image's depth and palette, and the file's masks at
    // 16 bits. False when the 16-bit table cannot be had.
    bool Make(const BMPImage& image, const ColourMasks& masks);

    // Pixels inside the circle.
    void Keep(uint8_t* bytes, int32_t from, int32_t to) const;
    // Pixels outside it.
    void Blacken(uint8_t* bytes, int32_t from, int32_t to) const;
    // Pixels of a row the file does not hold whole: white with alpha 0, then
    // framed as inside or outside.
    void FillMissing(uint8_t* bytes, int32_t from, int32_t to, bool inside) const;

private:
    template <typename Codec>
    void MakeWith(const CodecTables& tables);
    void Fill(uint8_t* bytes, int32_t from, int32_t to, uint32_t value) const;
    void MapIndices(uint8_t* bytes, int32_t from, int32_t to) const;

    int32_t depth = 0;
    // A pixel as a number: an index at 1, 4 and 8 bits, a word at 16, its
    // bytes little-endian at 24 and 32.
    uint32_t black = 0;  // written for a pixel outside the circle (at 32 bits its alpha stays)
    uint32_t whiteInside = 0;
    uint32_t whiteOutside = 0;
    // 1, 4 and 8 bits: the index written for each index read and, for 1 and
    // 4 bits, the byte written for each byte read.
    std::array<uint8_t, 256> indexOut{};
    std::array<uint8_t, 256> byteOut{};
    bool indicesKept = true;
    std::unique_ptr<uint16_t[]> wordOut;  // 16 bits: the word written for each word read
};
