#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "BMPImage.h"
#include "CorpusSupport.h"
#include "PixelCodec.h"
#include "RoadComparison.h"
#include "RowFrame.h"
#include "TestSupport.h"

namespace {
// Block and piece sizes from the tool's own to one byte, so that small files
// cross every boundary: rows in blocks of several, rows wider than a block in
// pieces of 8 pixels, and pieces that hold the padding with the last pixels.
struct NamedSizes {
    const char* name;
    RowFrameSizes sizes;
};
const NamedSizes AllSizes[] = {
    {"the tool's", RowFrameSizes()},
    {"one byte", RowFrameSizes{1, 1}},
    {"7-byte blocks, 5-byte pieces", RowFrameSizes{7, 5}},
    {"64-byte blocks, 16-byte pieces", RowFrameSizes{64, 16}},
};

// Every size, from a regular file and from a stream.
testing::AssertionResult RoadsAgree(const std::string& path) {
    TempDir folder;
    for (const NamedSizes& named : AllSizes)
        for (InputKind kind : {InputKind::Regular, InputKind::Stream}) {
            const std::string difference = RoadDifference(path, folder.Path(), named.sizes, kind);
            if (!difference.empty())
                return testing::AssertionFailure()
                       << difference << " (" << named.name << " sizes, "
                       << (kind == InputKind::Regular ? "regular file" : "stream") << ")";
        }
    return testing::AssertionSuccess();
}

testing::AssertionResult RoadsAgree(const std::vector<uint8_t>& bytes) {
    TempFile file(bytes);
    return RoadsAgree(file.Path());
}

uint8_t NoiseByte(uint32_t seed, int32_t row, int64_t byte) {
    uint32_t value = seed * 2654435761u ^ uint32_t(row) * 40503u ^ uint32_t(byte) * 2246822519u;
    value ^= value >> 15;
    value *= 2246822519u;
    return uint8_t(value >> 24);
}

std::vector<uint8_t> NoiseRows(int32_t depth, int32_t width, int32_t height, uint32_t seed,
                               PaddingBytes padding = PaddingBytes::Zero) {
    return PatternRows(
        depth, width, height, [seed](int32_t row, int64_t byte) { return NoiseByte(seed, row, byte); }, padding);
}

std::vector<ColorQuad> NoisePalette(int32_t entries, uint32_t seed) {
    std::vector<ColorQuad> palette;
    for (int32_t i = 0; i < entries; ++i)
        palette.push_back(ColorQuad{NoiseByte(seed, i, 0), NoiseByte(seed, i, 1), NoiseByte(seed, i, 2),
                                    NoiseByte(seed, i, 3)});
    return palette;
}

// A valid file of noise at a depth: the full palette at 1, 4 and 8 bits, the
// 5-6-5 masks at 16.
BmpBuilder NoiseFile(int32_t depth, int32_t width, int32_t height, uint32_t seed) {
    BmpBuilder builder;
    builder.BitCount(uint16_t(depth)).Size(width, height).Rows(NoiseRows(depth, width, height, seed));
    if (IsPaletted(depth)) builder.Palette(NoisePalette(1 << depth, seed));
    if (depth == 16) builder.Compression(BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F);
    return builder;
}

using Case = std::pair<std::string, std::vector<uint8_t>>;

// A file with one 32-bit field overwritten: the masks and colour space type
// inside a long header, which the builder leaves zero.
std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, std::initializer_list<std::pair<size_t, uint32_t>> fields) {
    for (const auto& [offset, value] : fields)
        for (size_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
    return bytes;
}

// Sizes around byte, word and circle boundaries, each whole and cut short at
// the places that matter: no row, inside the first row, just after it, one
// byte before the end.
std::vector<Case> SizeCases(int32_t depth) {
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 1}, {1, 3}, {9, 4}, {17, 6}, {33, 9}, {40, 3}, {5, 31}};
    std::vector<Case> cases;
    uint32_t seed = uint32_t(depth);
    for (const auto& [width, height] : sizes) {
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        const BmpBuilder whole = NoiseFile(depth, width, height, ++seed);
        const std::vector<uint8_t> bytes = whole.Build();
        const size_t rowsStart = bytes.size() - size_t(FileRowSize(depth, width) * height);
        const size_t rowSize = size_t(FileRowSize(depth, width));
        cases.push_back({name, bytes});
        cases.push_back({name + " with noise in its padding",
                         BmpBuilder(whole).Rows(NoiseRows(depth, width, height, seed, PaddingBytes::FromPattern)).Build()});
        for (size_t cut : {rowsStart, rowsStart + 1, rowsStart + rowSize - 1, rowsStart + rowSize + 1, bytes.size() - 1})
            if (cut < bytes.size())
                cases.push_back({name + " cut at " + std::to_string(cut), BmpBuilder(whole).TruncateTo(cut).Build()});
    }
    return cases;
}

// What the reader tolerates in files from elsewhere.
std::vector<Case> ToleranceCases(int32_t depth) {
    constexpr int32_t width = 19;
    constexpr int32_t height = 7;
    const BmpBuilder plain = NoiseFile(depth, width, height, 77);
    std::vector<Case> cases;
    cases.push_back({"a gap before the rows", BmpBuilder(plain).Offset(uint32_t(plain.Build().size() -
                                                                               size_t(FileRowSize(depth, width) * height) + 9)).Build()});
    cases.push_back({"bfOffBits behind the palette or masks", BmpBuilder(plain).Offset(HeadersSize).Build()});
    cases.push_back({"bfOffBits at 0", BmpBuilder(plain).Offset(0).Build()});
    for (uint32_t headerSize : {V4InfoHeaderSize, V5InfoHeaderSize})
        cases.push_back({std::to_string(headerSize) + "-byte header", BmpBuilder(plain).HeaderSize(headerSize).Build()});
    cases.push_back({"a 108-byte header naming sRGB",
                     WithField(BmpBuilder(plain).HeaderSize(V4InfoHeaderSize).Build(), {{FileOffset::bV4CSType, LCS_sRGB}})});
    cases.push_back({"a 124-byte header naming another colour space",
                     WithField(BmpBuilder(plain).HeaderSize(V5InfoHeaderSize).Build(), {{FileOffset::bV4CSType, 0x4C494E4B}})});
    if (IsPaletted(depth)) {
        const int32_t entries = 1 << depth;
        cases.push_back({"one palette entry", BmpBuilder(plain).Palette(NoisePalette(1, 5)).Build()});
        cases.push_back({"half a palette", BmpBuilder(plain).Palette(NoisePalette(entries / 2, 6)).Build()});
        std::vector<ColorQuad> repeated;
        for (int32_t i = 0; i < entries; ++i)
            repeated.push_back(i % 3 == 0 ? ColorQuad{9, 8, 7, 0} : i % 3 == 1 ? ColorQuad{0, 0, 0, 5}
                                                                               : ColorQuad{255, 255, 255, 200});
        cases.push_back({"repeated palette colours", BmpBuilder(plain).Palette(repeated).Build()});
        cases.push_back({"a palette the file cuts short",
                         BmpBuilder(plain).TruncateTo(size_t(HeadersSize + 4 * entries / 2 + 1)).Build()});
    }
    if (depth == 16) {
        cases.push_back({"5-5-5 without masks", BmpBuilder(plain).Compression(BI_RGB).Masks(0, 0, 0).Build()});
        cases.push_back({"5-5-5 masks", BmpBuilder(plain).Masks(0x7C00, 0x03E0, 0x001F).Build()});
        cases.push_back({"4-4-4 masks", BmpBuilder(plain).Masks(0x0F00, 0x00F0, 0x000F).Build()});
        cases.push_back({"5-6-5 and alpha masks in a 124-byte header",
                         WithField(BmpBuilder(plain).HeaderSize(V5InfoHeaderSize).Build(),
                                   {{FileOffset::RedMask, 0xF800}, {FileOffset::GreenMask, 0x07E0},
                                    {FileOffset::BlueMask, 0x001F}, {FileOffset::AlphaMask, 0x8000}})});
        cases.push_back({"4-4-4-4 masks in a 56-byte header",
                         WithField(BmpBuilder(plain).HeaderSize(InfoHeaderWithAlphaMaskSize).Build(),
                                   {{FileOffset::RedMask, 0x0F00}, {FileOffset::GreenMask, 0x00F0},
                                    {FileOffset::BlueMask, 0x000F}, {FileOffset::AlphaMask, 0xF000}})});
        cases.push_back({"masks the file cuts short", BmpBuilder(plain).TruncateTo(HeadersSize + 5).Build()});
    }
    return cases;
}

class RowRoadAtEachDepth : public testing::TestWithParam<int32_t> {};

TEST_P(RowRoadAtEachDepth, WritesTheImageRoadsBytesForEverySize) {
    for (const Case& c : SizeCases(GetParam())) EXPECT_TRUE(RoadsAgree(c.second)) << c.first;
}

TEST_P(RowRoadAtEachDepth, WritesTheImageRoadsBytesForWhatTheReaderTolerates) {
    for (const Case& c : ToleranceCases(GetParam())) EXPECT_TRUE(RoadsAgree(c.second)) << c.first;
}

INSTANTIATE_TEST_SUITE_P(Depths, RowRoadAtEachDepth, testing::Values(1, 4, 8, 16, 24, 32),
                         [](const testing::TestParamInfo<int32_t>& depth) {
                             return std::to_string(depth.param) + "Bits";
                         });

// Beyond these, the row road reads files the image road refuses (the
// variants of VariantTwinTest), and refuses others with reasons of its own
// (CliTest).
TEST(RowRoad, RefusesWhatTheImageRoadRefusesForTheSameReason) {
    const BmpBuilder plain = NoiseFile(24, 5, 4, 3);
    const Case cases[] = {
        {"empty file", {}},
        {"not a BMP file", BmpBuilder(plain).Signature(0x4D42 ^ 0x0101).Build()},
        {"cut inside the headers", BmpBuilder(plain).TruncateTo(20).Build()},
        {"depth 0", BmpBuilder(plain).BitCount(0).Build()},
        {"depth 3", BmpBuilder(plain).BitCount(3).Build()},
        {"no width", BmpBuilder(plain).Size(0, 4).Build()},
        {"negative width", BmpBuilder(plain).Size(-5, 4).Build()},
        {"too many pixels", BmpBuilder(plain).Size(1 << 15, 1 << 14).Build()},
        {"a row past the limit", NoiseFile(32, 1, 1, 3).Size(int32_t{1} << 26, 1).Build()},
    };
    for (const Case& c : cases) {
        TempFile file(c.second);
        const RoadOutcome image = ByImage(file.Path(), std::string(file.Path()) + ".image");
        ASSERT_NE(image.readError, ReadError::None) << c.first;
        EXPECT_TRUE(RoadsAgree(file.Path())) << c.first;
    }
}

// Every corpus file the image road reads; the others the row road may read
// as variants (VariantTwinTest) or refuse.
TEST(RowRoad, WritesTheImageRoadsBytesForEveryCorpusFile) {
    const std::vector<ManifestRow> rows = AllManifestRows();
    ASSERT_FALSE(rows.empty());
    TempDir folder;
    int32_t compared = 0;
    for (const ManifestRow& row : rows) {
        ASSERT_TRUE(CorpusRowIsUsable(row));
        const std::string path = CorpusPath(row, row.file);
        if (ByImage(path, folder.File("image.bmp")).readError != ReadError::None) continue;
        EXPECT_TRUE(RoadsAgree(path)) << row.suite << "/" << row.file;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// A stream's end shows only on reading: the rows it lacked are known once
// they were written.
TEST(RowRoad, NotesTheRowsAStreamLacksOnceItIsRead) {
    const std::vector<uint8_t> bytes = NoiseFile(8, 6, 5, 4).TruncateTo(HeadersSize + 1024 + 2 * 8 + 3).Build();
    TempFile file(bytes);
    TempDir folder;
    const RoadOutcome rows = ByRows(file.Path(), folder.File("out.bmp"), RowFrameSizes{1, 1}, InputKind::Stream);
    EXPECT_EQ(rows.notes.missingRows, 3);
    const RoadOutcome image = ByImage(file.Path(), folder.File("image.bmp"));
    EXPECT_EQ(image.notes.missingRows, 3);
    EXPECT_EQ(rows.bytes, image.bytes);
}

// Framed rows at 24 and 32 bits are the input's bytes where they lie inside
// the circle: the image road gives every such pixel back unchanged, so the
// row road copies them. At 24 bits that holds for every colour.
TEST(RowRoad, KeepsTheBytesOf24And32BitPixelsInsideTheCircle) {
    CodecTables tables;
    tables.width = 2;
    for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
        const uint8_t in[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0xA5};
        const ColorQuad pixel = Codec24::Decode(in, 0, tables);
        uint8_t out[4] = {};
        Codec24::Encode(ConstPixelRun{&pixel, 1}, 0, 1, tables, out);
        ASSERT_TRUE(out[0] == in[0] && out[1] == in[1] && out[2] == in[2]) << colour;
    }
    for (uint32_t step = 0; step < (1u << 16); ++step) {
        const uint32_t word = step * 65537u ^ 0x5A5A0000u;
        uint8_t in[4];
        std::memcpy(in, &word, sizeof in);
        const ColorQuad pixel = Codec32::Decode(in, 0, tables);
        uint8_t out[4] = {};
        Codec32::Encode(ConstPixelRun{&pixel, 1}, 0, 1, tables, out);
        ASSERT_EQ(std::memcmp(in, out, sizeof in), 0) << word;
    }

    // A 7 x 14 image's middle rows lie wholly inside the circle (radius 7).
    for (int32_t depth : {24, 32}) {
        const std::vector<uint8_t> bytes = NoiseFile(depth, 7, 14, 11).Build();
        TempFile file(bytes);
        TempDir folder;
        const RoadOutcome rows = ByRows(file.Path(), folder.File("out.bmp"), RowFrameSizes(), InputKind::Regular);
        const size_t rowSize = size_t(FileRowSize(depth, 7));
        const size_t middle = bytes.size() - 7 * rowSize;  // row 6 from the top
        ASSERT_EQ(rows.bytes.size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin() + long(middle), bytes.begin() + long(middle + rowSize),
                               rows.bytes.begin() + long(middle)))
            << depth;
    }
}

// A file cut while it is read no longer holds the rows its size promised:
// the rows written so far cannot be taken back, so the output fails.
TEST(RowRoad, FailsWhenARegularFileShrinksWhileItIsRead) {
    TempFile file(NoiseFile(24, 40, 300, 2).Build());  // more than a stream buffer holds
    TempDir folder;
    std::FILE* in = std::fopen(file.Path(), "rb");
    ASSERT_NE(in, nullptr);
    RowFrame frame(RowFrameSizes{64, 16});
    ASSERT_EQ(frame.Open(in, RegularFileBytesLeft(in)), ReadError::None);
    std::filesystem::resize_file(file.Path(), HeadersSize + 1000);
    std::FILE* out = std::fopen(folder.File("out.bmp").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(frame.Write(out).readError, ReadError::ReadFailed);
    std::fclose(out);
    std::fclose(in);
}

#if defined(__linux__)
TEST(RowRoad, ReportsAFullDisk) {
    TempFile file(NoiseFile(8, 300, 300, 2).Build());
    std::FILE* in = std::fopen(file.Path(), "rb");
    ASSERT_NE(in, nullptr);
    RowFrame frame;
    ASSERT_EQ(frame.Open(in, RegularFileBytesLeft(in)), ReadError::None);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    const RowFrameResult result = frame.Write(full);
    EXPECT_EQ(result.writeError, WriteError::WriteFailed);
    EXPECT_NE(result.systemError, 0);
    std::fclose(full);
    std::fclose(in);
}
#endif

TEST(RowRoad, CreatesNoOutputForARefusedFile) {
    TempFile file(NoiseFile(24, 5, 4, 3).BitCount(2).Build());
    TempDir folder;
    const RoadOutcome refused = ByRows(file.Path(), folder.File("out.bmp"), RowFrameSizes(), InputKind::Regular);
    EXPECT_EQ(refused.readError, ReadError::TwoBitPixels);
    EXPECT_FALSE(refused.wrote);
    const RoadOutcome missing =
        ByRows(folder.File("missing.bmp"), folder.File("out.bmp"), RowFrameSizes(), InputKind::Regular);
    EXPECT_EQ(missing.readError, ReadError::OpenFailed);
    EXPECT_FALSE(missing.wrote);
}
}  // namespace
