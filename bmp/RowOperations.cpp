/*
 * Moves single rows between a caller's buffer of file-row bytes and image row y, at one depth per
 * method. Each method checks the buffer length with Fits, fills a CodecTables for the whole row,
 * and hands the codec the row as a run with the image's height as stride, since pixels are stored
 * column by column. A method returns false and touches nothing when the buffer is short, or when
 * the 24-bit decode cannot get its scratch row.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "BMPImage.h"
#include "PaletteIndexCache.h"
#include "PixelCodec.h"

// One row of the image, y clamped as PixelAt clamps it, as a run across the
// columns. A buffer too short for the row's pixel bytes is refused.
namespace {
// Indices 0 to 255, so that any byte the 1-, 4- and 8-bit codecs read has a colour, including
// indices past the palette's end.
std::array<ColorQuad, 256> PaletteTable(const BMPImage& image) {
    std::array<ColorQuad, 256> table;
    for (int32_t i = 0; i < 256; ++i) table[i] = image.PaletteColor(i);
    return table;
}

PixelRun RowOf(BMPImage& image, int32_t y) { return PixelRun{&image.PixelAt(0, y), image.height}; }

ConstPixelRun RowOf(const BMPImage& image, int32_t y) { return ConstPixelRun{&image.PixelAt(0, y), image.height}; }

// Pixel bytes only, rounded up to a whole byte: depth 4 and width 5 need (20 + 7) / 8 = 3 bytes.
// The product is taken in 64 bits, so a wide row at 32 bits cannot overflow.
bool Fits(int32_t depth, int32_t width, int32_t bufferLength) {
    return (int64_t{depth} * width + 7) / 8 <= bufferLength;
}

template <typename Codec>
bool DecodeRow(BMPImage& image, const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    if (!Fits(Codec::depth, image.width, bufferLength)) return false;
    const auto table = PaletteTable(image);
    CodecTables tables;
    tables.width = image.width;
    tables.colours = table.data();
    Codec::DecodeRun(rowBuffer, 0, image.width, tables, RowOf(image, y));
    return true;
}

template <typename Codec>
bool EncodeRow(const BMPImage& image, uint8_t* buffer, int32_t length, int32_t y) {
    if (!Fits(Codec::depth, image.width, length)) return false;
    CodecTables tables;
    tables.width = image.width;
    // Only the paletted codecs read tables.indices; the cache lives for this one row, so each call
    // starts with an empty table.
    if constexpr (IsPaletted(Codec::depth)) {
        PaletteIndexCache indices(image);
        tables.indices = &indices;
        Codec::Encode(RowOf(image, y), 0, image.width, tables, buffer);
    } else {
        Codec::Encode(RowOf(image, y), 0, image.width, tables, buffer);
    }
    return true;
}
}  // namespace

bool BMPImage::DecodeRow1(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    return DecodeRow<Codec1>(*this, rowBuffer, bufferLength, y);
}

bool BMPImage::DecodeRow4(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    return DecodeRow<Codec4>(*this, rowBuffer, bufferLength, y);
}

bool BMPImage::DecodeRow8(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    return DecodeRow<Codec8>(*this, rowBuffer, bufferLength, y);
}

// A 24-bit row carries no alpha: each pixel keeps its own.
bool BMPImage::DecodeRow24(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    if (!Fits(24, width, bufferLength)) return false;
    // The decoded row goes to a scratch buffer with stride 1 first, so that each image pixel's
    // alpha can be kept while its colour is replaced.
    std::unique_ptr<ColorQuad[]> decoded(new (std::nothrow) ColorQuad[size_t(width)]);
    if (!decoded) return false;
    CodecTables tables;
    tables.width = width;
    Codec24::DecodeRun(rowBuffer, 0, width, tables, PixelRun{decoded.get(), 1});
    const PixelRun row = RowOf(*this, y);
    // Copies blue, green and red from the scratch row and leaves alpha as it was, because Codec24
    // returns every pixel with alpha 0.
    for (int32_t x = 0; x < width; ++x) {
        const ColorQuad colour = decoded[x];
        row[x] = ColorQuad{colour.blue, colour.green, colour.red, row[x].alpha};
    }
    return true;
}

bool BMPImage::DecodeRow32(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y) {
    return DecodeRow<Codec32>(*this, rowBuffer, bufferLength, y);
}

bool BMPImage::EncodeRow32(uint8_t* buffer, int32_t length, int32_t y) const {
    return EncodeRow<Codec32>(*this, buffer, length, y);
}

bool BMPImage::EncodeRow24(uint8_t* buffer, int32_t length, int32_t y) const {
    return EncodeRow<Codec24>(*this, buffer, length, y);
}

bool BMPImage::EncodeRow8(uint8_t* buffer, int32_t length, int32_t y) const {
    return EncodeRow<Codec8>(*this, buffer, length, y);
}

bool BMPImage::EncodeRow4(uint8_t* buffer, int32_t length, int32_t y) const {
    return EncodeRow<Codec4>(*this, buffer, length, y);
}

bool BMPImage::EncodeRow1(uint8_t* buffer, int32_t length, int32_t y) const {
    return EncodeRow<Codec1>(*this, buffer, length, y);
}
