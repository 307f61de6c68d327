#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ColorQuad.h"
#include "PixelCodec.h"

// File rows run across the columns the pixels are stored in: pixel (x, y)
// lies at pixels[x * height + y]. Rows therefore move a block at a time.
// Decoding fills each column's part of the block in one run down the column,
// so that stores stream into memory. Encoding goes a tile of columns at a
// time: the tile is copied row by row into a small row-major window, which
// stays in the cache, and each window row is encoded as one run of adjacent
// pixels, which the compiler can vectorise.

// At most this many pixels a block: its file rows stay in the cache.
constexpr int64_t BlockPixels = int64_t{512} << 10;
constexpr int32_t MaxBlockRows = 64;
constexpr int32_t TileColumns = 64;  // a multiple of 8: tiles start on whole bytes at 1 and 4 bits

inline int32_t BlockRows(int32_t width) {
    return int32_t(std::max<int64_t>(1, std::min<int64_t>(MaxBlockRows, BlockPixels / width)));
}

// Row i of `rows` (rowSize bytes apart) is image row yBottom - i.
template <typename Codec>
void DecodeBlock(const uint8_t* rows, int64_t rowSize, int32_t count, const CodecTables& tables, ColorQuad* pixels,
                 int32_t height, int32_t yBottom) {
    for (int32_t x = 0; x < tables.width; ++x) {
        ColorQuad* column = pixels + size_t(x) * size_t(height) + size_t(yBottom);
        const uint8_t* row = rows;
        for (int32_t i = 0; i < count; ++i, row += rowSize) column[-i] = Codec::Decode(row, x, tables);
    }
}

template <typename Codec>
void EncodeBlock(const ColorQuad* pixels, int32_t height, int32_t yBottom, int32_t count, const CodecTables& tables,
                 uint8_t* rows, int64_t rowSize) {
    ColorQuad window[TileColumns * MaxBlockRows];
    for (int32_t x0 = 0; x0 < tables.width; x0 += TileColumns) {
        const int32_t n = std::min(TileColumns, tables.width - x0);
        const ColorQuad* bottom = pixels + size_t(x0) * size_t(height) + size_t(yBottom);
        for (int32_t i = 0; i < count; ++i) {
            ColorQuad* windowRow = window + ptrdiff_t{i} * TileColumns;
            for (int32_t k = 0; k < n; ++k) windowRow[k] = bottom[ptrdiff_t(k) * height - i];
        }
        uint8_t* row = rows;
        for (int32_t i = 0; i < count; ++i, row += rowSize)
            Codec::Encode(ConstPixelRun{window + ptrdiff_t{i} * TileColumns, 1}, x0, n, tables, row);
    }
}
