#include "HeaderReader.h"

#include <algorithm>
#include <cstring>

#include "BMPImage.h"
#include "Limits.h"
#include "RowBlocks.h"
#include "RowSize.h"

namespace {
constexpr int64_t PaletteEntryBytes = 4;
constexpr size_t MaskBytes = 4;  // of which the low 16 bits count
constexpr size_t ColourMaskBytes = FileOffset::AlphaMask - FileOffset::RedMask;

uint16_t U16At(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

uint32_t U32At(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}
}  // namespace

ReadError ReadFileHeaderAndSize(FileInput& input, FileHeader& fileHeader, InfoHeader& info) {
    // An empty file, or one of a single byte, ends inside its headers: it is
    // not "some other kind of file".
    const bool typeRead = input.ReadU16(fileHeader.bfType);
    if (typeRead && fileHeader.bfType != BmpSignature) return ReadError::NotBmp;
    bool complete = typeRead;
    complete &= input.ReadU32(fileHeader.bfSize);
    complete &= input.ReadU16(fileHeader.bfReserved1);
    complete &= input.ReadU16(fileHeader.bfReserved2);
    complete &= input.ReadU32(fileHeader.bfOffBits);
    complete &= input.ReadU32(info.biSize);
    if (complete) return ReadError::None;
    return input.Failed() ? ReadError::ReadFailed : ReadError::TruncatedHeader;
}

ReadError ReadHeaders(FileInput& input, FileHeader& fileHeader, InfoHeader& info) {
    const ReadError start = ReadFileHeaderAndSize(input, fileHeader, info);
    if (start != ReadError::None) return start;
    if (ReadInfoFields(input, info)) return ReadError::None;
    if (input.Failed()) return ReadError::ReadFailed;
    // A file with a short header may end inside the 40 bytes read here: its
    // header size still says what it is.
    const ReadError shortHeader = CheckHeaderSize(info);
    return shortHeader != ReadError::None ? shortHeader : ReadError::TruncatedHeader;
}

bool ReadInfoFields(FileInput& input, InfoHeader& info) {
    bool complete = input.ReadI32(info.biWidth);
    complete &= input.ReadI32(info.biHeight);
    complete &= input.ReadU16(info.biPlanes);
    complete &= input.ReadU16(info.biBitCount);
    complete &= input.ReadU32(info.biCompression);
    complete &= input.ReadU32(info.biSizeImage);
    complete &= input.ReadI32(info.biXPelsPerMeter);
    complete &= input.ReadI32(info.biYPelsPerMeter);
    complete &= input.ReadU32(info.biClrUsed);
    complete &= input.ReadU32(info.biClrImportant);
    return complete;
}

ReadError CheckHeaderSize(const InfoHeader& info) {
    if (info.biSize >= InfoHeaderSize) return ReadError::None;
    if (info.biSize == Os2InfoHeaderSize) return ReadError::Os2Header;
    // Fields past a short header's end would be taken from the palette.
    if (info.biSize >= Os2ShortestInfoHeaderSize) return ReadError::Os2ShortHeader;
    return ReadError::ShortInfoHeader;
}

ReadError CheckKind(const InfoHeader& info) {
    const uint32_t compression = info.biCompression;
    const int32_t depth = info.biBitCount;
    const ReadError headerSize = CheckHeaderSize(info);
    if (headerSize != ReadError::None) return headerSize;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && depth == 16)) {
        if (compression == BI_RLE8 || compression == BI_RLE4) return ReadError::RleCompressed;
        // In a 64-byte OS/2 2.x header the same value 3 means Huffman 1D.
        const bool masks = compression == BI_BITFIELDS && info.biSize != Os2Version2InfoHeaderSize;
        return masks ? ReadError::MasksNotAt16Bits : ReadError::UnsupportedCompression;
    }
    return IsSupportedDepth(depth) ? ReadError::None : ReadError::UnsupportedDepth;
}

ReadError CheckSize(const InfoHeader& info) {
    const int32_t depth = info.biBitCount;
    if (info.biWidth <= 0 || info.biHeight <= 0)
        return info.biWidth > 0 && info.biHeight < 0 ? ReadError::TopDown : ReadError::BadSize;
    if (int64_t{depth} * info.biWidth > Limits::MaxRowBits ||
        int64_t{info.biWidth} * info.biHeight > Limits::MaxPixels ||
        LoadBytes(depth, info.biWidth, info.biHeight) > Limits::MaxLoadBytes)
        return ReadError::TooLarge;
    return ReadError::None;
}

// The pixels, a column pointer each column, one block of file rows and, at
// 16 bits, the word table and one block of pixels more. The sum decides which
// files are too large, so it stays as callers know it, margin included. The
// width is below 2^31 / depth, so nothing here can overflow.
int64_t LoadBytes(int32_t depth, int32_t width, int32_t height) {
    const int32_t rows = BlockRows(width);
    int64_t bytes = 4 * int64_t{width} * height + 8 * int64_t{width} + RowSize(depth, width) * rows;
    if (depth == 16) bytes += 4 * int64_t{65536} + 4 * std::min<int64_t>(width, BlockPixels) * rows;
    return bytes;
}

LongHeaderFields ReadLongHeaderFields(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info) {
    LongHeaderFields fields;
    fields.present = info.biSize >= V4InfoHeaderSize && fileHeader.bfOffBits >= FileHeaderSize + int64_t{info.biSize};
    if (fields.present) fields.got = input.Read(fields.bytes, sizeof fields.bytes);
    return fields;
}

bool LongHeaderFields::NamesOtherColourSpace() const {
    if (!present) return false;
    const uint32_t colourSpace = got < sizeof bytes ? 0 : U32At(bytes + (FileOffset::bV4CSType - HeadersSize));
    return colourSpace != LCS_sRGB && colourSpace != LCS_WINDOWS_COLOR_SPACE;
}

void ReadPalette(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info, ColorQuad* palette,
                 int32_t entries) {
    const int64_t offBits = fileHeader.bfOffBits;
    int64_t start = HeadersSize;
    // A header shorter than 40 bytes (OS/2 2.x, which only bmpframe reads) has the palette right after it.
    const bool afterHeader = info.biSize < InfoHeaderSize ||
                             (info.biSize > InfoHeaderSize && FileHeaderSize + int64_t{info.biSize} <= offBits);
    if (afterHeader) start = FileHeaderSize + int64_t{info.biSize};
    ReadPaletteEntries(input, start, offBits, PaletteEntryBytes, palette, entries);
}

void ReadPaletteEntries(FileInput& input, int64_t start, int64_t offBits, int32_t entryBytes, ColorQuad* palette,
                        int32_t entries) {
    const int64_t count = std::min<int64_t>(entries, std::max<int64_t>(0, (offBits - start) / entryBytes));
    input.SkipTo(start);
    uint8_t raw[256 * PaletteEntryBytes];
    // An entry the file cuts short keeps its colour.
    const size_t whole = input.Read(raw, size_t(count * entryBytes)) / size_t(entryBytes);
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* entry = raw + i * size_t(entryBytes);
        palette[i] = ColorQuad{entry[0], entry[1], entry[2], entryBytes == PaletteEntryBytes ? entry[3] : uint8_t{0}};
    }
    for (int64_t i = count; i < entries; ++i) palette[i] = WhiteTransparent;
}

size_t ReadMaskFields(FileInput& input, const LongHeaderFields& longHeader, bool alphaMask,
                      uint8_t (&fields)[MaskFieldBytes]) {
    std::memset(fields, 0, sizeof fields);
    if (!longHeader.present) return input.Read(fields, alphaMask ? MaskFieldBytes : ColourMaskBytes);
    std::memcpy(fields, longHeader.bytes, sizeof fields);
    return std::min(longHeader.got, sizeof fields);
}

ColourMasks ReadMasks(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                      const LongHeaderFields& longHeader) {
    ColourMasks masks;
    // A header of 56 bytes or more holds an alpha mask after the three; it is
    // read only where the rows start after it.
    const bool alphaMask = info.biSize >= InfoHeaderWithAlphaMaskSize &&
                           fileHeader.bfOffBits >= FileHeaderSize + InfoHeaderWithAlphaMaskSize;
    uint8_t raw[MaskFieldBytes];
    const size_t got = ReadMaskFields(input, longHeader, alphaMask, raw);
    // A mask counts once its low 16 bits arrived.
    uint16_t* const fields[4] = {&masks.red, &masks.green, &masks.blue, &masks.alpha};
    const size_t readable = alphaMask ? 4 : 3;
    for (size_t i = 0; i < readable; ++i)
        if (got >= MaskBytes * i + 2) *fields[i] = U16At(raw + MaskBytes * i);
    return masks;
}

ReadError ReadUpToRows(FileInput& input, BMPImage& image, InfoHeader& info, ColourMasks& masks,
                       BMPImage::LoadNotes& notes) {
    FileHeader fileHeader;
    const ReadError headers = ReadHeaders(input, fileHeader, info);
    notes.infoHeaderSize = info.biSize;  // names a header too short to be read
    if (headers != ReadError::None) return headers;
    image.xPelsPerMeter = info.biXPelsPerMeter;
    image.yPelsPerMeter = info.biYPelsPerMeter;
    const ReadError kind = CheckKind(info);
    if (kind != ReadError::None) return kind;
    if (!image.SetDepth(info.biBitCount)) return ReadError::OutOfMemory;
    const ReadError size = CheckSize(info);
    if (size != ReadError::None) return size;

    ReadPaletteAndMasks(input, fileHeader, info, image, masks, notes);
    input.SkipTo(fileHeader.bfOffBits);
    return ReadError::None;
}

LongHeaderFields ReadPaletteAndMasks(FileInput& input, const FileHeader& fileHeader, const InfoHeader& info,
                                     BMPImage& image, ColourMasks& masks, BMPImage::LoadNotes& notes) {
    const LongHeaderFields longHeader = ReadLongHeaderFields(input, fileHeader, info);
    notes.colourSpaceLost = longHeader.NamesOtherColourSpace();
    if (IsPaletted(image.bitDepth)) ReadPalette(input, fileHeader, info, image.palette.get(), image.ColorCount());
    if (image.bitDepth == 16 && info.biCompression == BI_BITFIELDS)
        masks = ReadMasks(input, fileHeader, info, longHeader);
    notes.alphaMask = masks.alpha;
    notes.fieldsCut = image.bitDepth == 16 && FieldsCutBy565(masks);
    return longHeader;
}
