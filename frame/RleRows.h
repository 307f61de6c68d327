#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "FileInput.h"
#include "VariantRows.h"

// The rows of an RLE8 (8-bit) or RLE4 (4-bit) file, bottom row first, as the
// rows of its uncompressed twin. The stream, from bfOffBits on, is pairs of
// bytes:
//   n > 0, value      an encoded run: n pixels of `value` (RLE4: its high
//                     nibble, then its low one, in turn)
//   0, 0              end of line: the rest of the row is not set
//   0, 1              end of bitmap: nor is the rest of the image
//   0, 2, dx, dy      delta: the cursor moves dx pixels right and dy rows up;
//                     the pixels it passes are not set
//   0, n >= 3, ...    an absolute run: n pixels of their own, a byte each
//                     (RLE4: a nibble each, high first), padded to an even
//                     number of bytes
// A run that passes a row's end is clipped, and the row goes on until its
// end of line; once the last row has ended the stream is not read further.
// A delta that leaves the image (past a row's end or the last row) makes
// the stream malformed, and data that ends early ends it too: the rest of
// the image is not set. Each step takes at least one byte, so a stream ends.
class RleRows : public VariantRows {
public:
    RleRows(FileInput& input, int32_t depth, int32_t width, int32_t height);
    // False when the read buffer could not be had.
    bool Ready() const { return chunk != nullptr; }

    ReadError Next(int64_t& row, uint8_t* bytes, RowCoverage& coverage) override;
    int64_t UnsetPixels() const override { return unsetPixels; }
    int64_t MalformedAt() const override { return malformedAt; }

private:
    // Runs into `bytes` until the row ends; returns how many pixels they set.
    int32_t DecodeRow(uint8_t* bytes, RowCoverage& coverage);
    void EncodedRun(uint8_t* bytes, int32_t x, int32_t count, uint8_t value) const;
    int32_t AbsoluteRun(uint8_t* bytes, int32_t x, int32_t count);
    void PutIndex(uint8_t* bytes, int32_t x, uint8_t index) const;
    // Up to `count` bytes of the stream; fewer where it ends.
    size_t Take(uint8_t* out, size_t count) {
        if (chunkBytes - chunkAt < count) return TakeAcrossChunks(out, count);
        std::memcpy(out, chunk.get() + chunkAt, count);
        chunkAt += count;
        return count;
    }
    size_t TakeAcrossChunks(uint8_t* out, size_t count);
    int64_t StreamOffset() const { return chunkStart + int64_t(chunkAt); }

    FileInput& input;
    int32_t depth;
    int32_t width;
    int32_t height;
    int64_t nextRow = 0;
    int64_t cursorRow = 0;  // where the stream's next pixel goes
    int32_t cursorX = 0;
    bool ended = false;  // at the end of bitmap, of the data, or a malformed step
    int64_t unsetPixels = 0;
    int64_t malformedAt = -1;
    std::unique_ptr<uint8_t[]> chunk;
    size_t chunkBytes = 0;
    size_t chunkAt = 0;
    int64_t chunkStart = 0;  // the file offset of the chunk's first byte
};
