/*
 * Checks the header records' defaults, the signature's byte order, every named offset, size and
 * format constant from Headers.h against the number the BMP format gives it, and RowSize and
 * FileRowSize against a table of widths and depths. RowSize is also checked against a byte-by-byte
 * rounding rule for small widths and for exact 64-bit results at the widest rows. The last test
 * scans a range of bit counts to find which depths are supported and which of them use a palette.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BMPImage.h"
#include "Headers.h"
#include "RowSize.h"
#include "TestSupport.h"

TEST(Headers, NewRecordsHoldTheirDefaults) {
    const FileHeader file;
    EXPECT_EQ(file.bfType, 19778);
    EXPECT_EQ(file.bfReserved1, 0);
    EXPECT_EQ(file.bfReserved2, 0);
    const InfoHeader info;
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biCompression, 0u);
    EXPECT_EQ(info.biXPelsPerMeter, 3780);
    EXPECT_EQ(info.biYPelsPerMeter, 3780);
    EXPECT_EQ(info.biClrUsed, 0u);
    EXPECT_EQ(info.biClrImportant, 0u);
}

// The signature is stored little-endian, so its low byte is written first and a file begins with
// 'B' then 'M'.
TEST(Headers, SignatureIsBThenMOnDisk) {
    EXPECT_EQ(BmpSignature & 0xFF, 'B');
    EXPECT_EQ(BmpSignature >> 8, 'M');
}

// The tests name header fields and sizes by Headers.h; here each name meets
// the number the file format gives it, so that a wrong name cannot carry the
// tests along with it.
struct LayoutConstant {
    const char* name;
    uint32_t value;
    uint32_t expected;
};

TEST(Headers, EveryOffsetAndSizeHasItsValueInTheFormat) {
    // Palette and RedMask share offset 54, right after the 14-byte file header and the 40-byte
    // info header, where the masks or the palette begin.
    const LayoutConstant constants[] = {
        {"FileOffset::bfType", FileOffset::bfType, 0},
        {"FileOffset::bfSize", FileOffset::bfSize, 2},
        {"FileOffset::bfReserved1", FileOffset::bfReserved1, 6},
        {"FileOffset::bfReserved2", FileOffset::bfReserved2, 8},
        {"FileOffset::bfOffBits", FileOffset::bfOffBits, 10},
        {"FileOffset::biSize", FileOffset::biSize, 14},
        {"FileOffset::biWidth", FileOffset::biWidth, 18},
        {"FileOffset::biHeight", FileOffset::biHeight, 22},
        {"FileOffset::biPlanes", FileOffset::biPlanes, 26},
        {"FileOffset::biBitCount", FileOffset::biBitCount, 28},
        {"FileOffset::biCompression", FileOffset::biCompression, 30},
        {"FileOffset::biSizeImage", FileOffset::biSizeImage, 34},
        {"FileOffset::biXPelsPerMeter", FileOffset::biXPelsPerMeter, 38},
        {"FileOffset::biYPelsPerMeter", FileOffset::biYPelsPerMeter, 42},
        {"FileOffset::biClrUsed", FileOffset::biClrUsed, 46},
        {"FileOffset::biClrImportant", FileOffset::biClrImportant, 50},
        {"FileOffset::Palette", FileOffset::Palette, 54},
        {"FileOffset::RedMask", FileOffset::RedMask, 54},
        {"FileOffset::GreenMask", FileOffset::GreenMask, 58},
        {"FileOffset::BlueMask", FileOffset::BlueMask, 62},
        {"FileOffset::AlphaMask", FileOffset::AlphaMask, 66},
        {"FileOffset::bV4CSType", FileOffset::bV4CSType, 70},
        {"FileHeaderSize", FileHeaderSize, 14},
        {"InfoHeaderSize", InfoHeaderSize, 40},
        {"HeadersSize", HeadersSize, 54},
        {"V4InfoHeaderSize", V4InfoHeaderSize, 108},
        {"V5InfoHeaderSize", V5InfoHeaderSize, 124},
        {"Os2InfoHeaderSize", Os2InfoHeaderSize, 12},
        {"Os2ShortestInfoHeaderSize", Os2ShortestInfoHeaderSize, 16},
        {"Os2Version2InfoHeaderSize", Os2Version2InfoHeaderSize, 64},
        {"InfoHeaderWithAlphaMaskSize", InfoHeaderWithAlphaMaskSize, 56},
        {"BmpSignature", BmpSignature, 19778},
        {"BI_RGB", BI_RGB, 0},
        {"BI_RLE8", BI_RLE8, 1},
        {"BI_RLE4", BI_RLE4, 2},
        {"BI_BITFIELDS", BI_BITFIELDS, 3},
        {"BI_JPEG", BI_JPEG, 4},
        {"BI_PNG", BI_PNG, 5},
        {"BI_ALPHABITFIELDS", BI_ALPHABITFIELDS, 6},
        {"LCS_sRGB", LCS_sRGB, 0x73524742},
        {"LCS_WINDOWS_COLOR_SPACE", LCS_WINDOWS_COLOR_SPACE, 0x57696E20},
    };
    // Streaming the name makes a failure say which constant is wrong, since all of them are
    // checked in one loop.
    for (const LayoutConstant& constant : constants) EXPECT_EQ(constant.value, constant.expected) << constant.name;
}

struct RowSizeCase {
    int32_t width;
    int64_t sizes[6];  // at depths 1, 4, 8, 16, 24, 32
};

class RowSizeTable : public testing::TestWithParam<RowSizeCase> {};

// Each row's pixel bytes are rounded up to a multiple of 4; for example, width 5 at 24 bits is 15
// bytes, which becomes 16.
TEST_P(RowSizeTable, RoundsPixelBytesUpToWholeWords) {
    const int32_t depths[6] = {1, 4, 8, 16, 24, 32};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(RowSize(depths[i], GetParam().width), GetParam().sizes[i])
            << "width " << GetParam().width << " depth " << depths[i];
        // The tests' own formula, which lays out every row they build.
        EXPECT_EQ(FileRowSize(depths[i], GetParam().width), GetParam().sizes[i])
            << "FileRowSize, width " << GetParam().width << " depth " << depths[i];
    }
}

// Width 9 at 4 bits is 36 bits, or 5 bytes, padded to 8; width 33 at 1 bit is 33 bits, or 5 bytes,
// also padded to 8.
INSTANTIATE_TEST_SUITE_P(Layout, RowSizeTable,
                         testing::Values(RowSizeCase{1, {4, 4, 4, 4, 4, 4}}, RowSizeCase{2, {4, 4, 4, 4, 8, 8}},
                                         RowSizeCase{3, {4, 4, 4, 8, 12, 12}},
                                         RowSizeCase{5, {4, 4, 8, 12, 16, 20}},
                                         RowSizeCase{9, {4, 8, 12, 20, 28, 36}},
                                         RowSizeCase{33, {8, 20, 36, 68, 100, 132}}));

TEST(Layout, RowSizeMatchesTheByteByByteRuleForSmallWidths) {
    for (int32_t depth : {1, 4, 8, 16, 24, 32})
        for (int32_t width = 1; width <= 300; ++width) {
            // Whole bytes come first, with a partial last byte counted; the loop then steps up to
            // the next multiple of 4.
            int64_t bytes = (int64_t{depth} * width + 7) / 8;
            while (bytes % 4 != 0) ++bytes;
            ASSERT_EQ(RowSize(depth, width), bytes) << "depth " << depth << " width " << width;
        }
}

// At these widths the byte counts pass INT32_MAX, so only a 64-bit computation gives the exact
// results. At 1 bit, (2^31 - 1 + 7) / 8 is exactly 2^28, which is already a multiple of 4.
TEST(Layout, RowSizeDoesNotOverflowForTheWidestRows) {
    EXPECT_EQ(RowSize(32, INT32_MAX), int64_t{INT32_MAX} * 4);
    EXPECT_EQ(RowSize(24, INT32_MAX), (int64_t{INT32_MAX} * 3 + 3) / 4 * 4);
    EXPECT_EQ(RowSize(1, INT32_MAX), int64_t{1} << 28);
}

TEST(Depths, SixAreSupportedAndThreeOfThemUseAPalette) {
    std::vector<int32_t> supported;
    std::vector<int32_t> paletted;
    // The scan includes negative values and zero, so any value outside the six listed depths has
    // to be refused.
    for (int32_t bits = -2; bits <= 64; ++bits) {
        if (IsSupportedDepth(bits)) supported.push_back(bits);
        if (IsPaletted(bits)) paletted.push_back(bits);
    }
    EXPECT_EQ(supported, (std::vector<int32_t>{1, 4, 8, 16, 24, 32}));
    EXPECT_EQ(paletted, (std::vector<int32_t>{1, 4, 8}));
}
