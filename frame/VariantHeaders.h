#pragma once

#include <cstdint>
#include <string>

#include "BMPImage.h"
#include "ColourMasks.h"
#include "Errors.h"
#include "FileInput.h"
#include "Headers.h"
#include "Masks32.h"

// bmpframe reads more files than LoadFile: besides the plain ones, RLE8 and
// RLE4 files, 32-bit files with colour masks, top-down files and OS/2 files
// with info headers shorter than 40 bytes (Os2Headers.h). Each is read as
// its plain twin: the same picture as an uncompressed, bottom-up file with a
// 40-byte header, which LoadFile reads. The step below reads any of them up
// to its rows, into the twin's header fields; the rows are turned into the
// twin's by RleRows, TopDownRows and MaskedPixels.
//
// What the compression field means depends on the header:
//   value  40 bytes or more (Windows)     64 bytes, or 16 to 39 (OS/2 2.x)
//     0    BI_RGB                         the same
//     1    RLE8, at 8 bits                the same
//     2    RLE4, at 4 bits                the same
//     3    masks, at 16 and 32 bits       Huffman 1D: refused (a 64-byte
//                                         header at 16 bits reads masks, as
//                                         LoadFile reads it)
//     4    a JPEG image inside: refused   RLE24: refused
//     5    a PNG image inside: refused    refused
//     6    masks with alpha, at 32 bits   refused
// A 12-byte OS/2 1.x header has no compression field. Also refused: 2- and
// 64-bit pixels, OS/2 1.x files at 16 or 32 bits, and top-down RLE files.
// A height of -2^31 is refused as too large; the limits of Limits.h apply
// to the twin, before anything is allocated.

enum class HeaderKind {
    Windows,     // 40 bytes or more, the 64-byte OS/2 2.x header included
    Os2V1,       // 12 bytes
    Os2V2Short,  // 16 to 39 bytes
};

// What a file is beyond a plain one.
struct Variant {
    HeaderKind header = HeaderKind::Windows;
    uint32_t rle = BI_RGB;  // BI_RLE8 or BI_RLE4 in an RLE file
    bool masks32 = false;   // 32-bit pixels under colour masks
    bool topDown = false;

    // Empty for a plain file, else what it is: "RLE8", "top-down rows", ...
    std::string Name() const;
};

struct VariantFront {
    InfoHeader info;  // the twin's: its height is positive
    Variant variant;
    ColourMasks masks16;  // at 16 bits, as LoadFile reads them
    ColourMasks32 masks32;
};

// Whether bmpframe reads a file with this header, and as what; a plain file
// is read exactly as LoadFile reads it (CheckKind).
ReadError CheckVariantKind(const InfoHeader& info, HeaderKind header, Variant& variant);

// ReadUpToRows for every file bmpframe reads: the same steps in the same
// order, each reading what the file's kind holds. `input` is left at the
// first row (the first byte of an RLE file's data).
ReadError ReadVariantUpToRows(FileInput& input, BMPImage& image, VariantFront& front, BMPImage::LoadNotes& notes);
