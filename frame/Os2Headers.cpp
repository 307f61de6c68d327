/*
 * Fills a 40-byte InfoHeader from the short info headers of OS/2 files once biSize is read. A
 * 12-byte 1.x header gives four 16-bit fields, and every field it lacks becomes zero with BI_RGB
 * compression. A 2.x header of 16 to 39 bytes is read whole into a zeroed buffer and decoded at
 * the 40-byte header's offsets.
 */
#include "Os2Headers.h"

#include "HeaderReader.h"

namespace {
constexpr int32_t Os2V1PaletteEntryBytes = 3;
// Room for every field after biSize of a 40-byte header; a shorter 2.x header fills only its first
// biSize - 4 bytes and the rest stays zero.
constexpr size_t FieldsAfterSize = InfoHeaderSize - 4;

// Little-endian, and the 32 bits are taken as signed: four bytes of 0xFF give -1.
int32_t I32At(const uint8_t* bytes) {
    return int32_t(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                   uint32_t{bytes[3]} << 24);
}

uint16_t U16At(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

ReadError Missing(const FileInput& input) {
    // A short read with the stream's error flag set is a failed read; without it, the file ended
    // inside the header.
    return input.Failed() ? ReadError::ReadFailed : ReadError::TruncatedHeader;
}
}  // namespace

ReadError ReadOs2V1Fields(FileInput& input, InfoHeader& info) {
    uint16_t width = 0;
    uint16_t height = 0;
    // The &= does not short-circuit, so each field is still read after a failure; any short field
    // fails the whole header.
    bool complete = input.ReadU16(width);
    complete &= input.ReadU16(height);
    complete &= input.ReadU16(info.biPlanes);
    complete &= input.ReadU16(info.biBitCount);
    if (!complete) return Missing(input);
    // Widened from unsigned 16 bits, so neither is ever negative: 0xFFFF becomes 65535.
    info.biWidth = width;
    info.biHeight = height;
    info.biCompression = BI_RGB;
    info.biSizeImage = 0;
    info.biXPelsPerMeter = 0;
    info.biYPelsPerMeter = 0;
    info.biClrUsed = 0;
    info.biClrImportant = 0;
    return ReadError::None;
}

ReadError ReadOs2V2ShortFields(FileInput& input, InfoHeader& info) {
    uint8_t raw[FieldsAfterSize] = {};
    // A biSize of 16 wants 12 bytes, up to the bit count; 39 wants 35, leaving biClrImportant with
    // three of its bytes.
    const size_t wanted = info.biSize - 4;
    if (input.Read(raw, wanted) != wanted) return Missing(input);
    // Offsets from biWidth, the first field after biSize.
    const auto at = [&raw](uint32_t fileOffset) { return raw + (fileOffset - FileOffset::biWidth); };
    info.biWidth = I32At(at(FileOffset::biWidth));
    info.biHeight = I32At(at(FileOffset::biHeight));
    info.biPlanes = U16At(at(FileOffset::biPlanes));
    info.biBitCount = U16At(at(FileOffset::biBitCount));
    info.biCompression = uint32_t(I32At(at(FileOffset::biCompression)));
    info.biSizeImage = uint32_t(I32At(at(FileOffset::biSizeImage)));
    info.biXPelsPerMeter = I32At(at(FileOffset::biXPelsPerMeter));
    info.biYPelsPerMeter = I32At(at(FileOffset::biYPelsPerMeter));
    info.biClrUsed = uint32_t(I32At(at(FileOffset::biClrUsed)));
    info.biClrImportant = uint32_t(I32At(at(FileOffset::biClrImportant)));
    return ReadError::None;
}

void ReadOs2V1Palette(FileInput& input, const FileHeader& fileHeader, BMPImage& image) {
    if (!IsPaletted(image.bitDepth)) return;
    // Entries run from the end of the 12-byte header up to bfOffBits.
    ReadPaletteEntries(input, FileHeaderSize + Os2InfoHeaderSize, fileHeader.bfOffBits, Os2V1PaletteEntryBytes,
                       image.palette.get(), image.ColorCount());
}
