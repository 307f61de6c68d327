#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "ExportSupport.h"
#include "TestSupport.h"

// 16-bit pixels are read with every channel at its full width: the mask's
// highest bit lands on bit 7 of the 8-bit channel. The writer writes 5-6-5,
// so a 5-6-5 file keeps every word inside the circle.
namespace {
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t word : words) {
        bytes.push_back(uint8_t(word & 0xFF));
        bytes.push_back(uint8_t(word >> 8));
    }
    return bytes;
}

// One 16-bit pixel with these masks.
std::vector<uint8_t> OnePixel(uint16_t red, uint16_t green, uint16_t blue, uint16_t word) {
    return BmpBuilder()
        .BitCount(16)
        .Compression(BI_BITFIELDS)
        .Masks(red, green, blue)
        .Rows(WordBytes({word, 0}))
        .Build();
}

struct MaskCase {
    const char* name;
    uint16_t red, green, blue;
    uint16_t word;
    uint8_t r, g, b;  // worked out by hand
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class SixteenBitChannels : public testing::TestWithParam<MaskCase> {};

TEST_P(SixteenBitChannels, AreReadAtFullWidth) {
    const MaskCase& c = GetParam();
    TempFile file(OnePixel(c.red, c.green, c.blue, c.word));
    BMPImage image;
    ASSERT_TRUE(image.LoadFile(file.Path())) << Message(image.LastReadError());
    const ColorQuad pixel = image.PixelAt(0, 0);
    EXPECT_EQ(int(pixel.red), int(c.r));
    EXPECT_EQ(int(pixel.green), int(c.g));
    EXPECT_EQ(int(pixel.blue), int(c.b));
    EXPECT_EQ(int(pixel.alpha), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SixteenBitChannels,
    testing::Values(
        // 5-6-5: green keeps its sixth bit.
        MaskCase{"Rgb565White", 0xF800, 0x07E0, 0x001F, 0xFFFF, 248, 252, 248},
        MaskCase{"Rgb565OnlyBit5", 0xF800, 0x07E0, 0x001F, 0x0020, 0, 4, 0},
        MaskCase{"Rgb565OddGreen", 0xF800, 0x07E0, 0x001F, 0x8421, 128, 132, 8},
        // 5-5-5 and the masks of a file without any: as five bits times 8.
        MaskCase{"Rgb555White", 0x7C00, 0x03E0, 0x001F, 0x7FFF, 248, 248, 248},
        MaskCase{"Rgb555LowestBits", 0x7C00, 0x03E0, 0x001F, 0x0421, 8, 8, 8},
        // 4-4-4: each nibble reaches the top, blue below bit 4 included.
        MaskCase{"Rgb444White", 0x0F00, 0x00F0, 0x000F, 0x0FFF, 240, 240, 240},
        MaskCase{"Rgb444Seven", 0x0F00, 0x00F0, 0x000F, 0x0777, 112, 112, 112},
        // Fields wholly below bit 4.
        MaskCase{"BlueFourBitsAtTheBottom", 0, 0, 0x000F, 0x000F, 0, 0, 240},
        MaskCase{"BlueThreeBitsAtTheBottom", 0, 0, 0x0007, 0x0007, 0, 0, 224},
        MaskCase{"BlueThreeBitsLowestOnly", 0, 0, 0x0007, 0x0001, 0, 0, 32},
        // A six-bit red keeps its lowest bit.
        MaskCase{"SixBitRed", 0xFC00, 0, 0, 0x0400, 4, 0, 0},
        // Eight bits and more: eight bits kept, the rest dropped.
        MaskCase{"EightBitGreenAtTheBottom", 0, 0x00FF, 0, 0x00A5, 0, 0xA5, 0},
        MaskCase{"EightEightZero", 0xFF00, 0x00FF, 0, 0xA5C3, 0xA5, 0xC3, 0},
        MaskCase{"TwelveBitRed", 0xFFF0, 0, 0, 0xABC0, 0xAB, 0, 0},
        MaskCase{"TwelveBitRedLowBitsDropped", 0xFFF0, 0, 0, 0x00F0, 0, 0, 0},
        MaskCase{"ZeroMasks", 0, 0, 0, 0xFFFF, 0, 0, 0},
        // A mask with a gap moves as one piece: its top bit, 11, lands on 7.
        MaskCase{"MaskWithAGap", 0x0F10, 0, 0, 0x0F10, 0xF1, 0, 0},
        MaskCase{"MaskWithAGapLowPart", 0x0F10, 0, 0, 0x0010, 0x01, 0, 0}),
    [](const testing::TestParamInfo<MaskCase>& testCase) { return std::string(testCase.param.name); });

// The words of a framed 16-bit file, in file order, from `offset` on.
std::vector<uint16_t> WordsFrom(const std::vector<uint8_t>& file, size_t offset) {
    std::vector<uint16_t> words;
    for (size_t i = offset; i + 1 < file.size(); i += 2) words.push_back(uint16_t(file[i] | file[i + 1] << 8));
    return words;
}

// The written 5-6-5 word of a pixel whose five-bit red and blue are r5 and b5
// and whose six-bit green is g6.
uint16_t Word565(uint32_t r5, uint32_t g6, uint32_t b5) { return uint16_t(r5 << 11 | g6 << 5 | b5); }

// Frames `input` through the export; its output's pixel words, row after row
// from the bottom (each `width` long: the widths used here need no padding).
std::vector<uint16_t> FramedWords(const std::vector<uint8_t>& input, const TempDir& dir) {
    WriteBytes(dir.File("in.bmp"), input);
    EXPECT_EQ(LoadedBMPFFrame()(Wide(dir.File("in.bmp")).c_str(), Wide(dir.File("out.bmp")).c_str()),
              BMPFFrameFramed);
    const std::vector<uint8_t> output = ReadBytes(dir.File("out.bmp"));
    EXPECT_EQ(output.size() > FileOffset::AlphaMask ? output[FileOffset::bfOffBits] : 0, FileOffset::AlphaMask);
    return WordsFrom(output, FileOffset::AlphaMask);
}

// Whether pixel (x, y), y counted from the top, lies inside the circle: the
// frame's definition written out on its own.
bool Inside(int32_t width, int32_t height, int32_t x, int32_t y) {
    const int64_t cx = width / 2;
    const int64_t cy = height / 2;
    const int64_t radius = (width > height ? width : height) / 2;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Every one of the 65,536 words, in a 256 x 256 5-6-5 file: each one inside
// the circle comes back unchanged, each one outside is black.
TEST(SixteenBitFraming, A565FileKeepsEveryWordInsideTheCircle) {
    constexpr int32_t Side = 256;
    std::vector<uint16_t> words(Side * Side);
    for (int32_t i = 0; i < Side * Side; ++i) words[size_t(i)] = uint16_t(i);
    TempDir dir;
    const std::vector<uint16_t> framed = FramedWords(
        BmpBuilder().BitCount(16).Compression(BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F).Size(Side, Side)
            .Rows(WordBytes(words)).Build(),
        dir);
    ASSERT_EQ(framed.size(), words.size());
    int64_t changed = 0;
    int64_t inside = 0;
    for (int32_t row = 0; row < Side; ++row) {
        for (int32_t x = 0; x < Side; ++x) {
            const size_t at = size_t(row) * Side + size_t(x);
            const bool in = Inside(Side, Side, x, Side - 1 - row);
            inside += in;
            changed += framed[at] != (in ? words[at] : 0);
        }
    }
    EXPECT_EQ(changed, 0);
    EXPECT_GT(inside, Side * Side / 2);
}

struct LayoutCase {
    const char* name;
    bool sixBitGreen;  // 5-6-5; else 5-5-5
    bool masks;        // BI_BITFIELDS with the masks written; else BI_RGB
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class SixteenBitLayouts : public testing::TestWithParam<LayoutCase> {};

// Each written word against the formula: inside the circle the file's
// five-bit red and blue and its six-bit green (a 5-5-5 green doubled),
// outside 0.
TEST_P(SixteenBitLayouts, WriteEachWordAsTheFormulaSays) {
    const LayoutCase& c = GetParam();
    constexpr int32_t Width = 38;
    constexpr int32_t Height = 23;
    std::vector<uint16_t> words;
    uint32_t state = 12345;
    for (int32_t i = 0; i < Width * Height; ++i) {
        state = state * 1103515245 + 12345;
        words.push_back(uint16_t(state >> 16));
    }
    BmpBuilder builder;
    builder.BitCount(16).Size(Width, Height).Rows(WordBytes(words));
    if (c.masks) builder.Compression(BI_BITFIELDS).Masks(c.sixBitGreen ? 0xF800 : 0x7C00, c.sixBitGreen ? 0x07E0 : 0x03E0, 0x001F);
    TempDir dir;
    const std::vector<uint16_t> framed = FramedWords(builder.Build(), dir);
    ASSERT_EQ(framed.size(), words.size());
    for (int32_t row = 0; row < Height; ++row) {
        for (int32_t x = 0; x < Width; ++x) {
            const uint16_t word = words[size_t(row) * Width + size_t(x)];
            const uint32_t r5 = c.sixBitGreen ? word >> 11 : (word >> 10) & 31;
            const uint32_t g6 = c.sixBitGreen ? (word >> 5) & 63 : 2 * ((word >> 5) & 31);
            const uint32_t b5 = word & 31;
            const uint16_t expected = Inside(Width, Height, x, Height - 1 - row) ? Word565(r5, g6, b5) : 0;
            ASSERT_EQ(framed[size_t(row) * Width + size_t(x)], expected) << "at x " << x << ", stored row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SixteenBitLayouts,
                         testing::Values(LayoutCase{"Rgb565", true, true}, LayoutCase{"Rgb555Masks", false, true},
                                         LayoutCase{"Rgb555WithoutMasks", false, false}),
                         [](const testing::TestParamInfo<LayoutCase>& testCase) { return std::string(testCase.param.name); });

struct WrittenWordCase {
    const char* name;
    uint16_t red, green, blue;
    uint16_t word;
    uint16_t written;  // worked out by hand: red and blue / 8, green / 4
};

void PrintTo(const WrittenWordCase& c, std::ostream* out) { *out << c.name; }

class SixteenBitWrittenWords : public testing::TestWithParam<WrittenWordCase> {};

// Layouts other than 5-6-5 are written in proportion; what is wider is cut.
TEST_P(SixteenBitWrittenWords, FollowTheChannelsRead) {
    const WrittenWordCase& c = GetParam();
    TempDir dir;
    const std::vector<uint16_t> framed = FramedWords(OnePixel(c.red, c.green, c.blue, c.word), dir);
    ASSERT_GE(framed.size(), 1u);
    EXPECT_EQ(framed[0], c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SixteenBitWrittenWords,
    testing::Values(
        // White 4-4-4 reads 240 and is written as 30, 60, 30 of 31, 63, 31.
        WrittenWordCase{"Rgb444White", 0x0F00, 0x00F0, 0x000F, 0x0FFF, 0xF79E},
        // Blue 7 of 15 reads 112: 14 of 31, no longer 7.
        WrittenWordCase{"Rgb444BlueSeven", 0x0F00, 0x00F0, 0x000F, 0x0007, 0x000E},
        // 8-8-0: red 0xA5 and green 0xC3 cut to 20 of 31 and 48 of 63.
        WrittenWordCase{"EightEightZero", 0xFF00, 0x00FF, 0, 0xA5C3, 0xA600}),
    [](const testing::TestParamInfo<WrittenWordCase>& testCase) { return std::string(testCase.param.name); });
}  // namespace
