#pragma once

#include <cstddef>
#include <cstdint>

#include "BMPImage.h"
#include "ColorQuad.h"
#include "ColourMasks.h"
#include "Errors.h"
#include "FileInput.h"
#include "Headers.h"

// The steps that read a file up to its pixel rows, in file order; each reads
// on from where the one before stopped. Headers.h describes the layout and
// the tolerances these steps implement.

// The file header and the first 40 bytes of the info header, field by field.
// NotBmp when the file does not start with the signature, ReadFailed when a
// read fails, the header size's refusal or TruncatedHeader when the file
// ends inside them.
ReadError ReadHeaders(FileInput& input, FileHeader& fileHeader, InfoHeader& info);
// Its first part: the file header and biSize, which says how the rest of the
// info header reads (bmpframe reads the headers shorter than 40 bytes too).
// NotBmp, ReadFailed or TruncatedHeader as above.
ReadError ReadFileHeaderAndSize(FileInput& input, FileHeader& fileHeader, InfoHeader& info);
// Its second part for a header of 40 bytes or more: the fields after biSize.
// False when the file ends inside them or a read fails.
bool ReadInfoFields(FileInput& input, InfoHeader& info);

// Info headers shorter than 40 bytes are refused by their size, each kind
// with its reason: their fields would be read from whatever follows them.
ReadError CheckHeaderSize(const InfoHeader& info);

// Whether files of this kind are read at all: header kind, compression and
// depth.
ReadError CheckKind(const InfoHeader& info);
// Whether an image of this size is read: sides of at least 1, bottom-up rows,
// and no more than a load may hold.
ReadError CheckSize(const InfoHeader& info);

// What a load of this shape holds at once; see Limits::MaxLoadBytes.
int64_t LoadBytes(int32_t depth, int32_t width, int32_t height);

// The fields of a 108- or 124-byte header after its first 40 bytes, from
// FileOffset::RedMask to bV4CSType: three colour masks, the alpha mask and the
// colour space type. Read only where the whole header lies before bfOffBits.
constexpr size_t LongHeaderFieldBytes = FileOffset::bV4CSType + 4 - HeadersSize;
struct LongHeaderFields {
    bool present = false;
    size_t got = 0;
    uint8_t bytes[LongHeaderFieldBytes] = {};
    bool NamesOtherColourSpace() const;  // other than sRGB: a save will not keep it
};
LongHeaderFields ReadLongHeaderFields(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info);

// At 1, 4 and 8 bits: the entries the file holds overwrite `palette`, which
// has `entries` (2^depth) entries; those past bfOffBits become white with
// alpha 0, and those the file cuts short keep their colour.
void ReadPalette(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info, ColorQuad* palette,
                 int32_t entries);
// The same for entries of `entryBytes` from `start` on: 4, or 3 (blue, green,
// red) in OS/2 1.x files, whose entries get a fourth byte of 0.
void ReadPaletteEntries(FileInput& input, int64_t start, int64_t offBits, int32_t entryBytes, ColorQuad* palette,
                        int32_t entries);

// The four 4-byte mask fields (red, green, blue, alpha) as the file holds
// them: from the long header when it was read, otherwise from the file, the
// alpha mask only when `alphaMask`. Returns how many bytes arrived; the rest
// are zero.
constexpr size_t MaskFieldBytes = FileOffset::bV4CSType - FileOffset::RedMask;
size_t ReadMaskFields(FileInput& input, const LongHeaderFields& longHeader, bool alphaMask,
                      uint8_t (&fields)[MaskFieldBytes]);

// At 16 bits with BI_BITFIELDS the file's masks, from the long header when it
// was read; otherwise, and for masks the file cuts short, 5-5-5.
ColourMasks ReadMasks(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                      const LongHeaderFields& longHeader);

// Every step above in its order, up to the first pixel row: the headers, the
// checks, the depth and resolution and, at 1, 4 and 8 bits, the palette (into
// `image`); the 16-bit masks; what a load notes. `input` is left at the
// first row. The image's size is not set: the caller decides what to hold.
ReadError ReadUpToRows(FileInput& input, BMPImage& image, InfoHeader& info, ColourMasks& masks,
                       BMPImage::LoadNotes& notes);
// Its steps after the checks, before the skip to bfOffBits: the long header's
// fields (returned), the palette, the 16-bit masks and what a load notes of
// them.
LongHeaderFields ReadPaletteAndMasks(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                                     BMPImage& image, ColourMasks& masks, BMPImage::LoadNotes& notes);
