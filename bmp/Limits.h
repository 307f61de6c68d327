#pragma once

#include <cstdint>

namespace Limits {
// depth x width must fit the signed 32-bit row arithmetic of the BMP format.
constexpr int64_t MaxRowBits = INT32_MAX;
// 2^28 pixels is 1 GiB of pixel memory: a tiny file may declare far more, so refuse before allocating.
constexpr int64_t MaxPixels = int64_t{1} << 28;
// All that a load holds at once: the pixels (4 bytes each), the table of
// column pointers (8 bytes a column, counted so on every target so that all
// refuse the same files), the file rows read at a time and, at 16 bits, the
// word table. 1 GiB of pixels and 64 MiB for the rest: a header declaring
// 2^28 x 1 pixels would otherwise cost 2 GiB of column table.
constexpr int64_t MaxLoadBytes = (int64_t{1} << 30) + (int64_t{64} << 20);
// The header fields bfSize, bfOffBits and biSizeImage are unsigned 32-bit.
constexpr uint64_t MaxFileBytes = UINT32_MAX;
}  // namespace Limits
