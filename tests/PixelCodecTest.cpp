// Each fast form of a codec against the plain form beside it, and every
// codec's runs laid out as a row (stride 1) against the same runs across
// columns, on random rows and runs that start and end anywhere a run may.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "PaletteIndexCache.h"
#include "PixelCodec.h"

namespace {
struct RunCase {
    int32_t width;
    int32_t x0;
    int32_t count;
    int32_t stride;
};

std::string RunName(const ::testing::TestParamInfo<RunCase>& info) {
    const RunCase& c = info.param;
    return "Width" + std::to_string(c.width) + "From" + std::to_string(c.x0) + "Count" + std::to_string(c.count) +
           "Stride" + std::to_string(c.stride);
}

// Runs start on whole bytes at 1 bit (multiples of 8); the ones that end at
// the row's last pixel are where the 24-bit word forms change over.
const RunCase Runs[] = {
    {1, 0, 1, 1},     {2, 0, 2, 1},      {9, 0, 9, 1},      {9, 8, 1, 3},     {64, 0, 64, 1},
    {64, 0, 64, 7},   {100, 8, 64, 1},   {100, 64, 36, 5},  {100, 16, 84, 1}, {333, 320, 13, 2},
    {333, 0, 320, 1}, {1000, 96, 17, 1}, {1000, 0, 1000, 4},
};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// Pixels of the run laid out `stride` apart, with every other slot left as a
// marker that neither form may touch.
constexpr ColorQuad Marker{1, 2, 3, 4};

std::vector<ColorQuad> StridedBuffer(const RunCase& c) {
    return std::vector<ColorQuad>(size_t(c.count) * size_t(c.stride), Marker);
}

class CodecForms : public ::testing::TestWithParam<RunCase> {};

TEST_P(CodecForms, Decode24WordsEqualsByteByByte) {
    const RunCase c = GetParam();
    // Exactly the row's pixel bytes: a word read past them is a fault the
    // address sanitizer reports.
    const std::vector<uint8_t> row = RandomBytes(3 * size_t(c.width), 1);
    CodecTables tables;
    tables.width = c.width;
    for (int32_t x = c.x0; x < c.x0 + c.count; ++x)
        ASSERT_EQ(Codec24::Decode(row.data(), x, tables), Codec24::DecodePlain(row.data(), x, tables)) << "x = " << x;
}

TEST_P(CodecForms, Encode24WordsEqualsByteByByte) {
    const RunCase c = GetParam();
    const std::vector<uint8_t> bytes = RandomBytes(4 * size_t(c.count) * size_t(c.stride), 2);
    std::vector<ColorQuad> pixels(size_t(c.count) * size_t(c.stride));
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    CodecTables tables;
    tables.width = c.width;
    std::vector<uint8_t> plain(3 * size_t(c.width), 0xAA);
    std::vector<uint8_t> fast(3 * size_t(c.width), 0xAA);
    Codec24::EncodePlain(ConstPixelRun{pixels.data(), c.stride}, c.x0, c.count, tables, plain.data());
    Codec24::Encode(ConstPixelRun{pixels.data(), c.stride}, c.x0, c.count, tables, fast.data());
    // The word form may only touch the byte after the run where the next pixel
    // will overwrite it; compare the run's bytes and everything before it.
    const size_t end = 3 * size_t(c.x0 + c.count);
    EXPECT_EQ(std::vector<uint8_t>(fast.begin(), fast.begin() + long(end)),
              std::vector<uint8_t>(plain.begin(), plain.begin() + long(end)));
    if (c.x0 + c.count == c.width) {
        EXPECT_EQ(fast, plain);  // at the row's end nothing past it
    }
}

// Bytes of the palette's two colours, which the fast form packs without a
// lookup, and bytes with a third colour as well (nearest to either entry),
// which make it fall back.
TEST_P(CodecForms, Encode1TwoColourBytesEqualsPixelByPixel) {
    const RunCase c = GetParam();
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(1));
    ASSERT_TRUE(image.SetPaletteColor(0, ColorQuad{10, 20, 30, 0}));
    ASSERT_TRUE(image.SetPaletteColor(1, ColorQuad{200, 210, 220, 0}));
    const ColorQuad others[2] = {ColorQuad{12, 22, 32, 5}, ColorQuad{190, 200, 210, 5}};
    std::mt19937 random(3);
    std::vector<ColorQuad> pixels(size_t(c.count) * size_t(c.stride));
    for (ColorQuad& pixel : pixels) {
        const uint32_t pick = random() % 8;
        pixel = pick < 4 ? image.PaletteColor(0) : pick < 6 ? image.PaletteColor(1) : others[pick % 2];
    }
    PaletteIndexCache plainIndices(image);
    PaletteIndexCache fastIndices(image);
    CodecTables plainTables;
    plainTables.width = c.width;
    plainTables.indices = &plainIndices;
    CodecTables fastTables = plainTables;
    fastTables.indices = &fastIndices;
    std::vector<uint8_t> plain((size_t(c.width) + 7) / 8, 0xAA);
    std::vector<uint8_t> fast(plain);
    Codec1::EncodePlain(ConstPixelRun{pixels.data(), c.stride}, c.x0, c.count, plainTables, plain.data());
    Codec1::Encode(ConstPixelRun{pixels.data(), c.stride}, c.x0, c.count, fastTables, fast.data());
    EXPECT_EQ(fast, plain);
}

// A run lands the same pixels whether they lie in a row or across columns.
template <typename Codec>
void ExpectDecodeRunsAgree(const RunCase& c, const std::vector<uint8_t>& row, const CodecTables& tables) {
    std::vector<ColorQuad> inRow(size_t(c.count), Marker);
    std::vector<ColorQuad> across = StridedBuffer(c);
    Codec::DecodeRun(row.data(), c.x0, c.count, tables, PixelRun{inRow.data(), 1});
    Codec::DecodeRun(row.data(), c.x0, c.count, tables, PixelRun{across.data(), c.stride});
    for (int32_t k = 0; k < c.count; ++k) {
        ASSERT_EQ(across[size_t(k) * size_t(c.stride)], inRow[size_t(k)]) << Codec::depth << " bits, k = " << k;
        ASSERT_EQ(inRow[size_t(k)], Codec::Decode(row.data(), c.x0 + k, tables)) << Codec::depth << " bits, k = " << k;
    }
    for (size_t i = 0; i < across.size(); ++i) {
        if (i % size_t(c.stride) == 0) continue;
        ASSERT_EQ(across[i], Marker) << Codec::depth << " bits: slot " << i;
    }
}

// ... and the same bytes whether its pixels come from a row or across columns.
template <typename Codec>
void ExpectEncodeRunsAgree(const RunCase& c, const std::vector<ColorQuad>& pixels, const CodecTables& tables) {
    std::vector<ColorQuad> across(size_t(c.count) * size_t(c.stride), Marker);
    for (int32_t k = 0; k < c.count; ++k) across[size_t(k) * size_t(c.stride)] = pixels[size_t(k)];
    const size_t bytes = (size_t(Codec::depth) * size_t(c.width) + 7) / 8 + 1;
    std::vector<uint8_t> fromRow(bytes, 0xAA);
    std::vector<uint8_t> fromColumns(bytes, 0xAA);
    Codec::Encode(ConstPixelRun{pixels.data(), 1}, c.x0, c.count, tables, fromRow.data());
    Codec::Encode(ConstPixelRun{across.data(), c.stride}, c.x0, c.count, tables, fromColumns.data());
    EXPECT_EQ(fromColumns, fromRow) << Codec::depth << " bits";
}

TEST_P(CodecForms, EveryDepthMovesTheSamePixelsInARowAndAcrossColumns) {
    const RunCase c = GetParam();
    const std::vector<uint8_t> row = RandomBytes(4 * size_t(c.width), 4);
    std::vector<ColorQuad> colours(65536);
    const std::vector<uint8_t> colourBytes = RandomBytes(colours.size() * 4, 5);
    std::memcpy(colours.data(), colourBytes.data(), colourBytes.size());
    CodecTables tables;
    tables.width = c.width;
    tables.colours = colours.data();
    ExpectDecodeRunsAgree<Codec1>(c, row, tables);
    ExpectDecodeRunsAgree<Codec4>(c, row, tables);
    ExpectDecodeRunsAgree<Codec8>(c, row, tables);
    ExpectDecodeRunsAgree<Codec16>(c, row, tables);
    ExpectDecodeRunsAgree<Codec24>(c, row, tables);
    ExpectDecodeRunsAgree<Codec32>(c, row, tables);

    BMPImage image;
    ASSERT_TRUE(image.SetDepth(8));
    PaletteIndexCache indices(image);
    tables.indices = &indices;
    std::vector<ColorQuad> pixels(size_t(c.count));
    std::memcpy(pixels.data(), row.data(), pixels.size() * 4);
    ExpectEncodeRunsAgree<Codec8>(c, pixels, tables);
    ExpectEncodeRunsAgree<Codec16>(c, pixels, tables);
    ExpectEncodeRunsAgree<Codec24>(c, pixels, tables);
    ExpectEncodeRunsAgree<Codec32>(c, pixels, tables);
    ASSERT_TRUE(image.SetDepth(4));
    PaletteIndexCache indices4(image);
    tables.indices = &indices4;
    ExpectEncodeRunsAgree<Codec4>(c, pixels, tables);
    ASSERT_TRUE(image.SetDepth(1));
    PaletteIndexCache indices1(image);
    tables.indices = &indices1;
    ExpectEncodeRunsAgree<Codec1>(c, pixels, tables);
}

INSTANTIATE_TEST_SUITE_P(Runs, CodecForms, ::testing::ValuesIn(Runs), RunName);
}  // namespace
