#pragma once

#include "BMPImage.h"
#include "Errors.h"
#include "FileInput.h"
#include "Headers.h"

// The info headers of OS/2 files shorter than 40 bytes, which bmpframe reads
// into the fields of a 40-byte header (LoadFile refuses them by their size).
//
// OS/2 1.x, 12 bytes after the file header:
//   offset  size  field
//       14     4  biSize      12
//       18     2  width       unsigned
//       20     2  height      unsigned: rows run bottom up
//       22     2  planes      not examined
//       24     2  bit count   1, 4, 8 or 24
// then (bfOffBits - 26) / 3 palette entries of blue, green and red, at most
// 2^depth. The twin's entries get a fourth byte of 0 and its resolution is 0.
//
// OS/2 2.x, 16 to 39 bytes: the first biSize bytes of a 40-byte header; the
// fields past its end are zero (a field its end cuts through keeps the bytes
// it has). The palette, 4 bytes an entry, follows the header.

// The fields after biSize of a 12-byte header. TruncatedHeader or ReadFailed
// when they do not arrive.
ReadError ReadOs2V1Fields(FileInput& input, InfoHeader& info);
// The fields after biSize of a header of 16 to 39 bytes.
ReadError ReadOs2V2ShortFields(FileInput& input, InfoHeader& info);
// At 1, 4 and 8 bits the 3-byte palette entries of an OS/2 1.x file, with
// the tolerances of ReadPalette.
void ReadOs2V1Palette(FileInput& input, const FileHeader& fileHeader, BMPImage& image);
