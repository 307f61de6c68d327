#pragma once

#include <cstdint>

// The BMP file as this library reads and writes it. Header fields are
// little-endian and read or written one at a time, each with its own width;
// the palette, the masks and the rows move as blocks of bytes.
//
//   offset  size  field
//   File header, 14 bytes
//        0     2  bfType           "BM"
//        2     4  bfSize           not examined
//        6     2  bfReserved1      not examined
//        8     2  bfReserved2      not examined
//       10     4  bfOffBits        where the pixel rows start
//   Info header, 40 bytes (biSize says how long it really is)
//       14     4  biSize           40, 108 or 124 as a rule; below 40 (OS/2
//                                  1.x at 12, short OS/2 2.x from 16) refused,
//                                  and at 64 (OS/2 2.x) a compression of 3
//                                  means another method than masks
//       18     4  biWidth          at least 1
//       22     4  biHeight         at least 1: rows run bottom up
//       26     2  biPlanes         not examined
//       28     2  biBitCount       1, 4, 8, 16, 24 or 32
//       30     4  biCompression    BI_RGB; BI_BITFIELDS at 16 bits
//       34     4  biSizeImage      not examined
//       38     4  biXPelsPerMeter  kept
//       42     4  biYPelsPerMeter  kept
//       46     4  biClrUsed        not examined
//       50     4  biClrImportant   not examined
//
// After the headers, at 14 + 40 = 54:
// - at 1, 4 and 8 bits the palette, 2^depth entries of blue, green, red and
//   a fourth byte (a ColorQuad as it lies in memory);
// - at 16 bits with BI_BITFIELDS the red, green and blue masks, four bytes
//   each, of which the low 16 bits count. A header of 56 bytes or more adds
//   an alpha mask at 66.
// A 108- or 124-byte header holds those masks itself, at the same offsets,
// and the colour space type at 70. After any header longer than 40 bytes the
// palette follows the whole header, at 14 + biSize.
//
// The rows start at bfOffBits, bottom row first. Each row is RowSize(depth,
// width) = 4 x ceil(depth x width / 32) bytes: its pixels, left to right,
// then zero bytes up to a multiple of four. 1- and 4-bit pixels fill a byte
// from its high bits down; 16-bit pixels are one little-endian word each;
// 24-bit pixels are blue, green, red; 32-bit pixels blue, green, red, alpha.
//
// What the reader tolerates, since files from elsewhere do all of it:
// - a short palette: only the entries between the palette's start and
//   bfOffBits are read, the others are white with alpha 0; an entry the file
//   cuts short keeps its standard-palette colour;
// - bfOffBits ahead of the data (the gap is skipped) or behind it (rows start
//   where the palette or the masks end: nothing is read twice);
// - a header longer than 40 bytes whose end lies past bfOffBits: the palette
//   follows the first 40 bytes, and the colour space is not looked at; an
//   alpha mask is read only where bfOffBits lies past it;
// - a long header that the file cuts before its colour space type: the
//   colour space counts as one a save does not keep;
// - 16-bit files without masks: 5-5-5 (0x7C00, 0x03E0, 0x001F);
// - 16-bit channels of any width and place: each is read at its full width,
//   its mask's highest bit on bit 7 of the 8-bit channel (ChannelAtFullWidth),
//   so 5-6-5 green keeps all six bits; 16-bit alpha is not kept;
// - rows the file cuts short: from the first row that is not complete, every
//   row is white with alpha 0; at 16 bits instead each missing word repeats
//   the last whole word read (0 when there was none).
// 24-bit pixels get alpha 0; 32-bit pixels keep their fourth byte as alpha.
// The writer writes the 40-byte header, the full palette and, at 16 bits,
// the 5-6-5 masks (so a 5-5-5 file comes back as 5-6-5), then the rows.

constexpr uint16_t BmpSignature = 19778;  // "BM" read as a little-endian 16-bit value
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
// Read by bmpframe only, or not at all (see frame/VariantHeaders.h); in an
// OS/2 2.x header 3 and 4 mean Huffman 1D and RLE24.
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr uint32_t Os2InfoHeaderSize = 12;  // OS/2 1.x: 16-bit width and height, no compression field
constexpr uint32_t Os2ShortestInfoHeaderSize = 16;  // OS/2 2.x: width, height, planes and depth; the rest implied zero
constexpr uint32_t Os2Version2InfoHeaderSize = 64;
// bV4CSType of a 108- or 124-byte header: sRGB, or the system's own space, which readers take for sRGB.
constexpr uint32_t LCS_sRGB = 0x73524742;                 // "sRGB"
constexpr uint32_t LCS_WINDOWS_COLOR_SPACE = 0x57696E20;  // "Win "
constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t HeadersSize = FileHeaderSize + InfoHeaderSize;
constexpr uint32_t V4InfoHeaderSize = 108;
constexpr uint32_t V5InfoHeaderSize = 124;
// The smallest info header that holds an alpha mask after the three colour masks.
constexpr uint32_t InfoHeaderWithAlphaMaskSize = 56;

// Where each field lies, counted from the start of the file.
namespace FileOffset {
constexpr uint32_t bfType = 0;
constexpr uint32_t bfSize = 2;
constexpr uint32_t bfReserved1 = 6;
constexpr uint32_t bfReserved2 = 8;
constexpr uint32_t bfOffBits = 10;
constexpr uint32_t biSize = 14;
constexpr uint32_t biWidth = 18;
constexpr uint32_t biHeight = 22;
constexpr uint32_t biPlanes = 26;
constexpr uint32_t biBitCount = 28;
constexpr uint32_t biCompression = 30;
constexpr uint32_t biSizeImage = 34;
constexpr uint32_t biXPelsPerMeter = 38;
constexpr uint32_t biYPelsPerMeter = 42;
constexpr uint32_t biClrUsed = 46;
constexpr uint32_t biClrImportant = 50;
// After a 40-byte header: the palette, or the masks; inside a longer header: its masks.
constexpr uint32_t Palette = HeadersSize;
constexpr uint32_t RedMask = 54;
constexpr uint32_t GreenMask = 58;
constexpr uint32_t BlueMask = 62;
constexpr uint32_t AlphaMask = 66;
constexpr uint32_t bV4CSType = 70;
}  // namespace FileOffset

// Fields without a published default start at 0 only so that nothing is ever
// read uninitialised; the reader reads and the writer sets every one of them.
struct FileHeader {
    uint16_t bfType = BmpSignature;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

struct InfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 3780;
    int32_t biYPelsPerMeter = 3780;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
