/*
 * Builds the headers a save writes in front of the rows and turns them into bytes. CheckSavable
 * decides whether a depth and size fit. HeadersFor fills both header structs from the same size
 * arithmetic. PutHeaders then lays them out, with the palette or the 5-6-5 masks, byte by byte
 * into the caller's buffer, writing at most MaxHeaderBytes and returning where the rows begin.
 */
#include "HeaderWriter.h"

#include <cstring>

#include "BMPImage.h"
#include "Limits.h"
#include "RowSize.h"

namespace {
// 3780 pixels per metre times 0.0254 metres per inch is about 96.01.
constexpr int32_t DefaultPelsPerMeter = 3780;  // 96 dots per inch
constexpr uint32_t WrittenMasks[3] = {0xF800, 0x07E0, 0x001F};  // red, green, blue: 5-6-5

int64_t PaletteBytes(int32_t depth) {
    // 2^depth entries of four bytes each: 8 bits give 256 × 4 = 1024 bytes and 1 bit gives 8. At
    // 16 bits the three 4-byte masks take 12.
    if (IsPaletted(depth)) return 4 * int64_t{IntegerPower(2, depth)};
    return depth == 16 ? int64_t{sizeof WrittenMasks} : 0;
}

// Little-endian fields, one at a time, each with its own width.
uint8_t* PutU16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    return out + 2;
}

uint8_t* PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
    return out + 4;
}

uint8_t* PutFileHeader(uint8_t* out, const FileHeader& header) {
    out = PutU16(out, header.bfType);
    out = PutU32(out, header.bfSize);
    out = PutU16(out, header.bfReserved1);
    out = PutU16(out, header.bfReserved2);
    return PutU32(out, header.bfOffBits);
}

uint8_t* PutInfoHeader(uint8_t* out, const InfoHeader& info) {
    out = PutU32(out, info.biSize);
    out = PutU32(out, uint32_t(info.biWidth));
    out = PutU32(out, uint32_t(info.biHeight));
    out = PutU16(out, info.biPlanes);
    out = PutU16(out, info.biBitCount);
    out = PutU32(out, info.biCompression);
    out = PutU32(out, info.biSizeImage);
    out = PutU32(out, uint32_t(info.biXPelsPerMeter));
    out = PutU32(out, uint32_t(info.biYPelsPerMeter));
    out = PutU32(out, info.biClrUsed);
    return PutU32(out, info.biClrImportant);
}
}  // namespace

WriteError CheckSavable(int32_t depth, int32_t width, int32_t height) {
    if (!IsSupportedDepth(depth)) return WriteError::UnsupportedDepth;
    if (int64_t{depth} * width > Limits::MaxRowBits) return WriteError::TooLarge;
    // Example: 24 bits, width 3, height 2 give rows of 4 × ceil(72 / 32) = 12 bytes, so the file
    // is 54 + 0 + 24 = 78 bytes.
    const int64_t fileBytes = HeadersSize + PaletteBytes(depth) + RowSize(depth, width) * height;
    return fileBytes > int64_t(Limits::MaxFileBytes) ? WriteError::TooLarge : WriteError::None;
}

FileHeaders HeadersFor(int32_t depth, int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
    const int64_t imageBytes = RowSize(depth, width) * height;
    // The rows start right after the palette or masks: 54 + 1024 = 1078 at 8 bits, or 54 + 12 = 66
    // at 16 bits.
    const int64_t offBits = HeadersSize + PaletteBytes(depth);
    FileHeaders headers;
    headers.file.bfSize = uint32_t(offBits + imageBytes);
    headers.file.bfOffBits = uint32_t(offBits);
    InfoHeader& info = headers.info;
    info.biSize = InfoHeaderSize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = uint16_t(depth);
    // 16-bit pixels are written with BI_BITFIELDS so that the 5-6-5 masks PutHeaders writes are
    // read back. Every other depth is plain BI_RGB.
    info.biCompression = depth == 16 ? BI_BITFIELDS : BI_RGB;
    info.biSizeImage = uint32_t(imageBytes);
    info.biXPelsPerMeter = xPelsPerMeter != 0 ? xPelsPerMeter : DefaultPelsPerMeter;
    info.biYPelsPerMeter = yPelsPerMeter != 0 ? yPelsPerMeter : DefaultPelsPerMeter;
    info.biClrUsed = 0;
    info.biClrImportant = 0;
    return headers;
}

uint8_t* PutHeaders(uint8_t* out, const FileHeaders& headers, const ColorQuad* palette) {
    out = PutInfoHeader(PutFileHeader(out, headers.file), headers.info);
    const int32_t depth = headers.info.biBitCount;
    if (IsPaletted(depth)) {
        const size_t bytes = size_t(PaletteBytes(depth));
        std::memcpy(out, palette, bytes);  // entries are stored as their four bytes
        return out + bytes;
    }
    if (depth == 16)
        for (uint32_t mask : WrittenMasks) out = PutU32(out, mask);
    return out;
}
