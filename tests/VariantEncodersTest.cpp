// The tests' own variant encoders (VariantEncoders.h) checked without the
// decoders they are there to check: streams and headers worked out by hand,
// and, where ImageMagick is installed, each variant decoded by it next to its
// twin. Without ImageMagick those cases skip; the hand-worked ones always run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VariantEncoders.h"

namespace {
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(uint8_t(value));
    return bytes;
}

std::vector<uint8_t> Tail(const std::vector<uint8_t>& file, size_t from) {
    return from <= file.size() ? std::vector<uint8_t>(file.begin() + int64_t(from), file.end()) : file;
}

uint32_t U32(const std::vector<uint8_t>& file, size_t at) {
    return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
           uint32_t{file[at + 3]} << 24;
}

// A picture of `depth` bits from rows of pixel values, top row first as
// written in the test, with a palette of distinct greys.
PlainFile Picture(uint16_t depth, const std::vector<std::vector<int>>& topDown) {
    PlainFile plain;
    plain.bitCount = depth;
    plain.height = int32_t(topDown.size());
    plain.width = int32_t(topDown[0].size());
    plain.xPelsPerMeter = 2835;
    plain.yPelsPerMeter = 2835;
    for (int32_t i = 0; i < (1 << depth); ++i) plain.palette.push_back(ColorQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0});
    plain.rows.assign(size_t(plain.RowBytes() * plain.height), 0);
    for (int32_t y = 0; y < plain.height; ++y) {
        uint8_t* row = plain.rows.data() + plain.RowBytes() * (plain.height - 1 - y);
        for (int32_t x = 0; x < plain.width; ++x) {
            const int value = topDown[size_t(y)][size_t(x)];
            if (depth == 8) row[x] = uint8_t(value);
            else row[x / 2] = uint8_t(row[x / 2] | (x % 2 == 0 ? value << 4 : value));
        }
    }
    return plain;
}

// The RLE stream of an encoded file: what follows its 40-byte header and palette.
std::vector<uint8_t> Stream(const PlainFile& plain, const RleOptions& options) {
    return Tail(EncodeRle(plain, options), HeadersSize + 4 * plain.palette.size());
}

struct RleCase {
    const char* name;
    uint16_t depth;
    std::vector<std::vector<int>> pixels;  // top row first
    RleOptions options;
    std::vector<uint8_t> stream;  // worked out by hand, bottom row first
};

RleOptions WithDeltas(uint8_t unset) {
    RleOptions options;
    options.deltas = true;
    options.unsetIndex = unset;
    return options;
}

RleOptions Runs(int32_t longest, int32_t shortestEncoded, bool endOfLineOnLastRow) {
    RleOptions options;
    options.longestRun = longest;
    options.shortestEncodedRun = shortestEncoded;
    options.endOfLineOnLastRow = endOfLineOnLastRow;
    return options;
}

class RleStreamByHand : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleStreamByHand, IsTheWorkedOutStream) {
    const RleCase& c = GetParam();
    EXPECT_EQ(Stream(Picture(c.depth, c.pixels), c.options), c.stream);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RleStreamByHand,
    ::testing::Values(
        // An encoded run of three, a lone pixel, then an absolute run of four (even: no padding).
        RleCase{"Rle8RunsAndAbsolute", 8, {{1, 2, 3, 4}, {5, 5, 5, 1}}, RleOptions(),
                Bytes({3, 5, 1, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1})},
        // An absolute run of five is padded to an even count.
        RleCase{"Rle8OddAbsoluteAndSplitRuns", 8, {{9, 9, 9, 9, 9}, {7, 8, 6, 6, 6}}, Runs(255, 4, false),
                Bytes({0, 5, 7, 8, 6, 6, 6, 0, 0, 0, 5, 9, 0, 1})},
        RleCase{"Rle8LongestRunTwo", 8, {{9, 9, 9, 9, 9}}, Runs(2, 3, false), Bytes({2, 9, 2, 9, 1, 9, 0, 1})},
        // At 4 bits an encoded run alternates two nibbles; a lone pixel's second nibble is never used.
        RleCase{"Rle4AlternatingRun", 4, {{1, 2, 1, 2, 1, 3}}, RleOptions(),
                Bytes({5, 0x12, 1, 0x3C, 0, 0, 0, 1})},
        // Five pixels in an absolute run: three bytes, the last nibble unused, padded to four.
        RleCase{"Rle4OddAbsolute", 4, {{1, 2, 3, 4, 5}}, Runs(255, 3, false),
                Bytes({0, 5, 0x12, 0x34, 0x5A, 0, 0, 1})},
        // Unset pixels (200) skipped: a delta at the start, an early end of
        // line, a row left out by a delta upwards, the end of the last row
        // left by the end of bitmap.
        RleCase{"Rle8Deltas", 8, {{200, 200, 200, 9, 200, 200}, {200, 200, 200, 200, 200, 200}, {200, 200, 7, 7, 7, 200}},
                WithDeltas(200),
                Bytes({0, 2, 2, 0, 3, 7, 0, 0, 0, 2, 3, 1, 1, 9, 0, 0, 0, 1})},
        // A delta straight up and right when the next set pixel lies right of where the row stopped.
        RleCase{"Rle8DeltaUpAndRight", 8, {{0, 0, 0, 5}, {0, 0, 0, 0}, {6, 0, 0, 0}}, WithDeltas(0),
                Bytes({1, 6, 0, 2, 2, 2, 1, 5, 0, 0, 0, 1})}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RleEncoder, RefusesWhatRleCannotCarry) {
    PlainFile cut = Picture(8, {{1, 2}, {3, 4}});
    cut.rows.resize(cut.rows.size() - 1);
    EXPECT_TRUE(EncodeRle(cut).empty());
    EXPECT_TRUE(ReduceForRle(cut).empty());
    EXPECT_FALSE(EncodeRle(Completed(cut)).empty());
    PlainFile deep = Picture(8, {{1, 2}});
    deep.bitCount = 24;
    EXPECT_TRUE(EncodeRle(deep).empty());
}

TEST(RleEncoder, HeaderNamesTheCompressionAndKeepsThePalette) {
    const PlainFile plain = Picture(4, {{1, 2, 3}});
    const std::vector<uint8_t> file = EncodeRle(plain);
    EXPECT_EQ(U32(file, FileOffset::biCompression), BI_RLE4);
    EXPECT_EQ(U32(file, FileOffset::bfOffBits), HeadersSize + 64);
    EXPECT_EQ(U32(file, FileOffset::biSizeImage), file.size() - (HeadersSize + 64));
    EXPECT_EQ(ReduceForRle(plain), WritePlain(plain));
}

TEST(LibraryIndexForWhite, IsTheFirstNearestEntryAndAMissingEntryIsWhite) {
    PlainFile plain = Picture(4, {{0}});
    EXPECT_EQ(LibraryIndexForWhite(plain), 15);  // greys 0..15: the lightest
    plain.palette[3] = ColorQuad{250, 250, 250, 9};
    plain.palette[7] = ColorQuad{250, 250, 250, 0};
    EXPECT_EQ(LibraryIndexForWhite(plain), 3);
    plain.palette.resize(10);  // entries 10..15 are white
    EXPECT_EQ(LibraryIndexForWhite(plain), 10);
}

TEST(FlipToTopDown, ReversesTheRowsAndNegatesTheHeight) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < 3 * 8; ++i) rows.push_back(uint8_t(i));  // 2 pixels of 24 bits: 8 bytes a row
    const std::vector<uint8_t> plain = BmpBuilder().Size(2, 3).Rows(rows).Build();
    const std::vector<uint8_t> flipped = FlipToTopDown(plain);
    ASSERT_EQ(flipped.size(), plain.size());
    EXPECT_EQ(int32_t(U32(flipped, FileOffset::biHeight)), -3);
    EXPECT_EQ(Tail(flipped, HeadersSize),
              Bytes({16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ReduceForTopDown(plain), plain);
    EXPECT_TRUE(FlipToTopDown(BmpBuilder().Size(2, 3).Rows(rows).TruncateTo(plain.size() - 1).Build()).empty());
    EXPECT_TRUE(FlipToTopDown(flipped).empty());
}

TEST(FlipToTopDown, FindsTheRowsAfterMasks) {
    std::vector<uint8_t> rows{1, 0, 2, 0, 3, 0, 4, 0};  // 16 bits, 2 x 2
    const std::vector<uint8_t> plain =
        BmpBuilder().BitCount(16).Compression(BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F).Size(2, 2).Rows(rows).Offset(54).Build();
    const std::vector<uint8_t> flipped = FlipToTopDown(plain);
    EXPECT_EQ(Tail(flipped, 66), Bytes({3, 0, 4, 0, 1, 0, 2, 0}));
}

struct MaskCase {
    const char* name;
    MaskLayout layout;
    uint32_t word;       // the pixel blue 0x12, green 0x34, red 0x56, alpha 0x78, by hand
    ColorQuad twin;      // what the twin holds for it
};

MaskLayout Layout(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t headerSize,
                  uint32_t compression = BI_BITFIELDS) {
    MaskLayout layout;
    layout.red = red;
    layout.green = green;
    layout.blue = blue;
    layout.alpha = alpha;
    layout.headerSize = headerSize;
    layout.compression = compression;
    return layout;
}

class MaskEncoding : public ::testing::TestWithParam<MaskCase> {};

// Uncovered bits carry the alpha byte in every byte (0x78787878); mask bits
// below a channel's bit 0 too.
TEST_P(MaskEncoding, PutsEachChannelInItsField) {
    const MaskCase& c = GetParam();
    const std::vector<uint8_t> plain = BmpBuilder().BitCount(32).Size(1, 1).Rows({0x12, 0x34, 0x56, 0x78}).Build();
    const std::vector<uint8_t> variant = EncodeMasks32(plain, c.layout);
    ASSERT_FALSE(variant.empty());
    EXPECT_EQ(U32(variant, variant.size() - 4), c.word) << std::hex << U32(variant, variant.size() - 4);
    EXPECT_EQ(U32(variant, FileOffset::biCompression), c.layout.compression);
    EXPECT_EQ(U32(variant, FileOffset::biSize), c.layout.headerSize);
    EXPECT_EQ(U32(variant, FileOffset::RedMask), c.layout.red);
    EXPECT_EQ(U32(variant, FileOffset::GreenMask), c.layout.green);
    EXPECT_EQ(U32(variant, FileOffset::BlueMask), c.layout.blue);
    const std::vector<uint8_t> twin = ReduceForMasks32(plain, c.layout);
    ASSERT_EQ(twin.size(), HeadersSize + 4);
    EXPECT_EQ(U32(twin, FileOffset::biCompression), BI_RGB);
    EXPECT_EQ(Tail(twin, HeadersSize), Bytes({c.twin.blue, c.twin.green, c.twin.red, c.twin.alpha}));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MaskEncoding,
    ::testing::Values(
        MaskCase{"StandardNoAlphaMask", Layout(0xFF0000, 0xFF00, 0xFF, 0, 56), 0x78563412, {0x12, 0x34, 0x56, 0x78}},
        MaskCase{"StandardAlpha", Layout(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 40, BI_ALPHABITFIELDS), 0x78563412,
                 {0x12, 0x34, 0x56, 0x78}},
        MaskCase{"Five5Five", Layout(0x7C00, 0x03E0, 0x001F, 0, 40), 0x787828C2, {0x10, 0x30, 0x50, 0}},
        MaskCase{"Five6Five", Layout(0xF800, 0x07E0, 0x001F, 0, 108), 0x787851A2, {0x10, 0x34, 0x50, 0}},
        MaskCase{"TenTenTenTwo", Layout(0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 124), 0x55B34848,
                 {0x12, 0x34, 0x56, 0x40}},
        MaskCase{"SplitGreenLowBlue", Layout(0x00FF0000, 0x00000F10, 0x0000000F, 0, 52), 0x78567361,
                 {0x10, 0x30, 0x56, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MaskEncoding, PlacesMasksAndRowsForEachHeader) {
    const std::vector<uint8_t> plain = BmpBuilder().BitCount(32).Size(1, 1).Rows({1, 2, 3, 4}).Build();
    EXPECT_EQ(U32(EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0, 40)), FileOffset::bfOffBits), 66u);
    EXPECT_EQ(U32(EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0, 40, BI_ALPHABITFIELDS)), FileOffset::bfOffBits), 70u);
    EXPECT_EQ(U32(EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0, 52)), FileOffset::bfOffBits), 66u);
    const std::vector<uint8_t> v5 = EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 124));
    EXPECT_EQ(U32(v5, FileOffset::bfOffBits), 138u);
    EXPECT_EQ(U32(v5, FileOffset::AlphaMask), 0xFF000000u);
    EXPECT_EQ(U32(v5, FileOffset::bV4CSType), LCS_sRGB);
    MaskLayout understated = Layout(0xFF0000, 0xFF00, 0xFF, 0, 40);
    understated.offBitsAtHeaderEnd = true;
    understated.gapBytes = 8;
    const std::vector<uint8_t> gap = EncodeMasks32(plain, understated);
    EXPECT_EQ(U32(gap, FileOffset::bfOffBits), 54u);
    EXPECT_EQ(gap.size(), 66u + 4);  // the rows right after the masks, where a reader looks
    understated.offBitsAtHeaderEnd = false;
    const std::vector<uint8_t> gapped = EncodeMasks32(plain, understated);
    EXPECT_EQ(U32(gapped, FileOffset::bfOffBits), 66u + 8);
    EXPECT_EQ(gapped.size(), 66u + 8 + 4);
    // An alpha mask needs a field for it: compression 6, or a header of 56 bytes or more.
    EXPECT_TRUE(EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 52)).empty());
    EXPECT_TRUE(EncodeMasks32(plain, Layout(0xFF0000, 0xFF00, 0xFF, 0xFF000000, 40)).empty());
    EXPECT_TRUE(EncodeMasks32(plain, Layout(0xFF0000, 0xFF8000, 0xFF, 0, 40)).empty());  // overlapping masks
}

TEST(Os2Headers, Version1HeaderAndPalette) {
    const std::vector<uint8_t> plain = BmpBuilder()
                                           .BitCount(1)
                                           .Size(3, 2)
                                           .Palette({{1, 2, 3, 9}, {4, 5, 6, 7}})
                                           .Resolution(100, 200)
                                           .Rows({0xA0, 0, 0, 0, 0x40, 0, 0, 0})
                                           .Build();
    EXPECT_EQ(EncodeOs2V1(plain), Bytes({'B', 'M', 40, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,  // file header
                                         12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0,            // 12-byte header
                                         1, 2, 3, 4, 5, 6,                               // 3-byte entries
                                         0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
    PlainFile twin;
    ASSERT_TRUE(ReadPlain(ReduceForOs2V1(plain), twin));
    EXPECT_EQ(twin.xPelsPerMeter, 0);
    EXPECT_EQ(twin.yPelsPerMeter, 0);
    ASSERT_EQ(twin.palette.size(), 2u);
    EXPECT_EQ(twin.palette[0], (ColorQuad{1, 2, 3, 0}));
    EXPECT_EQ(twin.palette[1], (ColorQuad{4, 5, 6, 0}));
    EXPECT_EQ(twin.rows, Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
}

TEST(Os2Headers, Version1CarriesOnlyItsDepthsAndSizes) {
    EXPECT_TRUE(EncodeOs2V1(BmpBuilder().BitCount(32).Size(1, 1).Rows({1, 2, 3, 4}).Build()).empty());
    EXPECT_TRUE(EncodeOs2V1(BmpBuilder().Size(65536, 1).Build()).empty());
    EXPECT_TRUE(ReduceForOs2V1(BmpBuilder().Size(1, 65536).Build()).empty());
    EXPECT_FALSE(EncodeOs2V1(BmpBuilder().Size(65535, 1).Build()).empty());
}

TEST(Os2Headers, Version2ShortHeaderAndItsTwin) {
    const std::vector<uint8_t> plain = BmpBuilder()
                                           .BitCount(4)
                                           .Size(1, 1)
                                           .Palette({{1, 2, 3, 4}})
                                           .Resolution(0x01020304, 0x05060708)
                                           .Rows({0, 0, 0, 0})
                                           .Build();
    const std::vector<uint8_t> header16 = EncodeOs2V2(plain, 16);
    EXPECT_EQ(header16, Bytes({'B', 'M', 38, 0, 0, 0, 0, 0, 0, 0, 34, 0, 0, 0,  // file header
                               16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0,  // 16-byte header
                               1, 2, 3, 4, 0, 0, 0, 0}));
    // 30 bytes end inside the y resolution: it keeps its low two bytes.
    const std::vector<uint8_t> header30 = EncodeOs2V2(plain, 30);
    EXPECT_EQ(U32(header30, FileOffset::bfOffBits), 14u + 30 + 4);
    EXPECT_EQ(U32(header30, FileOffset::biXPelsPerMeter), 0x01020304u);
    EXPECT_EQ(Tail(header30, 14 + 30), Bytes({1, 2, 3, 4, 0, 0, 0, 0}));
    PlainFile twin;
    ASSERT_TRUE(ReadPlain(ReduceForOs2V2(plain, 30), twin));
    EXPECT_EQ(twin.xPelsPerMeter, 0x01020304);
    EXPECT_EQ(twin.yPelsPerMeter, 0x0708);
    ASSERT_TRUE(ReadPlain(ReduceForOs2V2(plain, 16), twin));
    EXPECT_EQ(twin.xPelsPerMeter, 0);
    EXPECT_EQ(twin.palette, std::vector<ColorQuad>{(ColorQuad{1, 2, 3, 4})});
    EXPECT_TRUE(EncodeOs2V2(plain, 40).empty());
    EXPECT_TRUE(EncodeOs2V2(plain, 15).empty());
}

TEST(ReadPlain, TakesThePaletteUpToTheRowsAndTheRowsTheFileHolds) {
    PlainFile plain;
    ASSERT_TRUE(ReadPlain(BmpBuilder().BitCount(8).Size(2, 2).Palette({{1, 2, 3, 4}, {5, 6, 7, 8}}).Offset(70)
                              .Rows({1, 2, 0, 0, 3, 4, 0, 0}).TruncateTo(70 + 6).Build(),
                          plain));
    EXPECT_EQ(plain.palette.size(), 4u);  // entries run up to bfOffBits, as the reader reads them
    EXPECT_EQ(plain.rows, Bytes({1, 2, 0, 0, 3, 4}));
    EXPECT_FALSE(plain.Complete());
    EXPECT_TRUE(Completed(plain).Complete());
    EXPECT_FALSE(ReadPlain(BmpBuilder().HeaderSize(108).Build(), plain));
    EXPECT_FALSE(ReadPlain(BmpBuilder().Size(1, -1).Build(), plain));
    EXPECT_FALSE(ReadPlain(BmpBuilder().BitCount(32).Compression(BI_BITFIELDS).Build(), plain));
}

// ImageMagick decodes each variant and its twin to RGB: equal, except that
// unset RLE pixels are left out and a channel from a masked field that is
// not 8 bits wide may be off by one step (decoders widen such fields in
// their own ways).
class ImageMagick {
public:
    static bool Installed() { return access(Program, X_OK) == 0; }

    static std::vector<uint8_t> Rgb(const std::vector<uint8_t>& file, const TempDir& dir) {
        WriteBytes(dir.File("in.bmp"), file);
        const std::string command = std::string(Program) + " " + dir.File("in.bmp") + " -depth 8 rgb:" + dir.File("out.rgb");
        if (std::system(command.c_str()) != 0) return {};
        return ReadBytes(dir.File("out.rgb"));
    }

private:
    static constexpr const char* Program = "/usr/bin/convert";
};

// One step of a channel carried in `mask`'s field of k bits, in 8-bit
// units: none for 8 bits; 2^(8 - k) for fewer (decoders round or replicate
// where the twin has zeros); 1 for more (decoders round where it cuts).
int32_t OneStep(uint32_t mask) {
    int32_t bits = 0;
    for (; mask != 0; mask &= mask - 1) ++bits;
    return bits == 8 ? 0 : bits > 8 ? 1 : 1 << (8 - bits);
}

// A picture of random pixels, with a random full palette at 8 bits and
// below; at 8 bits few distinct values, so that runs occur.
PlainFile RandomPicture(uint16_t depth, int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    PlainFile plain;
    plain.bitCount = depth;
    plain.width = width;
    plain.height = height;
    plain.xPelsPerMeter = 2835;
    plain.yPelsPerMeter = 2835;
    if (depth <= 8)
        for (int32_t i = 0; i < (1 << depth); ++i)
            plain.palette.push_back(ColorQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    plain.rows.resize(size_t(plain.RowBytes() * height));
    for (uint8_t& byte : plain.rows) byte = uint8_t(depth == 8 ? random() % 6 : depth == 4 ? random() % 3 * 0x11 : random());
    return plain;
}

enum class Variant { Rle, RleWithDeltas, TopDown, Os2V1, Os2V2, Masks, MasksTopDown };

struct DecodedCase {
    const char* name;
    Variant variant;
    uint16_t depth;
    RleOptions rle;
    MaskLayout masks;
    uint32_t os2HeaderSize;
};

DecodedCase Case(const char* name, Variant variant, uint16_t depth) { return {name, variant, depth, {}, {}, 0}; }

class DecodedByImageMagick : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedByImageMagick, VariantShowsItsTwin) {
    if (!ImageMagick::Installed()) GTEST_SKIP() << "ImageMagick is not installed";
    const DecodedCase& c = GetParam();
    PlainFile plain = RandomPicture(c.depth, 21, 9, 7u + c.depth);
    if (c.variant == Variant::RleWithDeltas) {
        // Long stretches of the index a decoder's white comes out as.
        const uint8_t unset = LibraryIndexForWhite(plain);
        for (int32_t y = 0; y < plain.height; ++y)
            for (int32_t x = 0; x < plain.width; ++x)
                if ((x / 4 + y) % 3 == 0 || y == 4) plain.rows[size_t(plain.RowBytes() * y + x)] = unset;
    }
    RleOptions rle = c.rle;
    rle.unsetIndex = LibraryIndexForWhite(plain);
    std::vector<uint8_t> variant;
    std::vector<uint8_t> twin;
    switch (c.variant) {
    case Variant::Rle:
    case Variant::RleWithDeltas:
        variant = EncodeRle(plain, rle);
        twin = ReduceForRle(plain);
        break;
    case Variant::TopDown:
        if (c.depth == 16) {
            plain.compression = BI_BITFIELDS;
            plain.masks = {0xF800, 0x07E0, 0x001F};
        }
        variant = FlipToTopDown(WritePlain(plain));
        twin = ReduceForTopDown(WritePlain(plain));
        break;
    case Variant::Os2V1:
        variant = EncodeOs2V1(plain);
        twin = ReduceForOs2V1(plain);
        break;
    case Variant::Os2V2:
        variant = EncodeOs2V2(plain, c.os2HeaderSize);
        twin = ReduceForOs2V2(plain, c.os2HeaderSize);
        break;
    case Variant::Masks:
        variant = EncodeMasks32(plain, c.masks);
        twin = ReduceForMasks32(plain, c.masks);
        break;
    case Variant::MasksTopDown:
        variant = FlipToTopDown(EncodeMasks32(plain, c.masks));
        twin = ReduceForMasks32(plain, c.masks);
        break;
    }
    ASSERT_FALSE(variant.empty());
    ASSERT_FALSE(twin.empty());
    TempDir dir;
    const std::vector<uint8_t> shown = ImageMagick::Rgb(variant, dir);
    const std::vector<uint8_t> expected = ImageMagick::Rgb(twin, dir);
    ASSERT_EQ(expected.size(), size_t(3 * plain.width * plain.height));
    ASSERT_EQ(shown.size(), expected.size());
    // How far each channel may be off: red, green, blue.
    int32_t slack[3] = {0, 0, 0};
    if (c.variant == Variant::Masks || c.variant == Variant::MasksTopDown) {
        slack[0] = OneStep(c.masks.red);
        slack[1] = OneStep(c.masks.green);
        slack[2] = OneStep(c.masks.blue);
    }
    int64_t compared = 0;
    for (int32_t y = 0; y < plain.height; ++y)
        for (int32_t x = 0; x < plain.width; ++x) {
            const int32_t fileRow = plain.height - 1 - y;
            if (c.variant == Variant::RleWithDeltas &&
                VariantDetail::IndexAt(plain, x, fileRow) == rle.unsetIndex)
                continue;
            const size_t at = size_t(3 * (y * plain.width + x));
            for (size_t i = 0; i < 3; ++i)
                ASSERT_LE(std::abs(shown[at + i] - expected[at + i]), slack[i]) << "pixel " << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, plain.width * plain.height / 3);
}

DecodedCase RleCaseWith(const char* name, uint16_t depth, RleOptions options) {
    DecodedCase c = Case(name, Variant::Rle, depth);
    c.rle = options;
    return c;
}

DecodedCase DeltaCase(const char* name, uint16_t depth) {
    DecodedCase c = Case(name, Variant::RleWithDeltas, depth);
    c.rle.deltas = true;
    c.rle.shortestSkip = 2;
    return c;
}

DecodedCase MaskCaseFor(const char* name, Variant variant, MaskLayout layout) {
    DecodedCase c = Case(name, variant, 32);
    c.masks = layout;
    return c;
}

DecodedCase Os2V2Case(const char* name, uint16_t depth, uint32_t headerSize) {
    DecodedCase c = Case(name, Variant::Os2V2, depth);
    c.os2HeaderSize = headerSize;
    return c;
}

// This ImageMagick reads compression 3 only, and OS/2 2.x headers from 36 bytes on.
INSTANTIATE_TEST_SUITE_P(
    Variants, DecodedByImageMagick,
    ::testing::Values(RleCaseWith("Rle8", 8, RleOptions()), RleCaseWith("Rle8ShortRuns", 8, Runs(5, 2, false)),
                      RleCaseWith("Rle8AllAbsolute", 8, Runs(255, 255, true)), RleCaseWith("Rle4", 4, RleOptions()),
                      RleCaseWith("Rle4ShortRuns", 4, Runs(3, 1, false)), DeltaCase("Rle8Deltas", 8),
                      Case("TopDown1", Variant::TopDown, 1), Case("TopDown4", Variant::TopDown, 4),
                      Case("TopDown8", Variant::TopDown, 8), Case("TopDown16Masks", Variant::TopDown, 16),
                      Case("TopDown24", Variant::TopDown, 24), Case("TopDown32", Variant::TopDown, 32),
                      Case("Os2V1Depth1", Variant::Os2V1, 1), Case("Os2V1Depth4", Variant::Os2V1, 4),
                      Case("Os2V1Depth8", Variant::Os2V1, 8), Case("Os2V1Depth24", Variant::Os2V1, 24),
                      Os2V2Case("Os2V2Header36Depth8", 8, 36), Os2V2Case("Os2V2Header39Depth24", 24, 39),
                      MaskCaseFor("MasksStandard", Variant::Masks, Layout(0xFF0000, 0xFF00, 0xFF, 0, 40)),
                      MaskCaseFor("Masks565", Variant::Masks, Layout(0xF800, 0x07E0, 0x001F, 0, 56)),
                      MaskCaseFor("Masks10_10_10", Variant::Masks,
                                  Layout(0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 108)),
                      MaskCaseFor("MasksTopDown", Variant::MasksTopDown,
                                  Layout(0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, 124))),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });
}  // namespace
