#pragma once

#include <cstddef>
#include <cstdint>

#include "ColorQuad.h"
#include "Errors.h"
#include "Headers.h"

// The steps that write a file up to its pixel rows. The writer always writes
// the 40-byte info header, the whole palette at 1, 4 and 8 bits, and the
// 5-6-5 masks at 16 bits.

// Whether an image of this depth and size fits a BMP file.
WriteError CheckSavable(int32_t depth, int32_t width, int32_t height);

struct FileHeaders {
    FileHeader file;
    InfoHeader info;
};
// A resolution of 0 is written as 96 dots per inch.
FileHeaders HeadersFor(int32_t depth, int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter);

// The most PutHeaders writes: both headers and a 256-entry palette.
constexpr size_t MaxHeaderBytes = HeadersSize + 256 * 4;
// Both headers, then the palette (2^depth entries of `palette`) or the masks;
// returns the end of what it wrote.
uint8_t* PutHeaders(uint8_t* out, const FileHeaders& headers, const ColorQuad* palette);
