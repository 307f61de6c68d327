// Real variant files (RLE, top-down rows, OS/2 headers, 32-bit colour masks)
// framed by bmpframe: tests/corpus/variants/manifest.tsv lists them, those
// written here and those of the other corpus sets, each with ImageMagick's
// decoding of it as a reference where ImageMagick reads it. The framed file,
// loaded back, must show the reference inside the circle and black outside;
// the exported function keeps refusing every one of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "CliSupport.h"
#include "CorpusSupport.h"
#include "ExportSupport.h"
#include "TestSupport.h"

namespace {
// One row of variants/manifest.tsv: file, expect, kind, reference, slack,
// unset, note. Paths are below the corpus folder.
struct VariantRow {
    std::string file;
    std::string expect;     // "frames" (exit 0) or "refused"
    std::string kind;       // rle8, rle4, topdown, os2v1, os2v2 or masks32
    std::string reference;  // binary PPM, or empty
    int32_t slack = 0;      // how far a channel may be off: one step of a field not 8 bits wide
    std::string unset;      // PBM of the pixels the RLE stream leaves unset (1 bits), or empty
    std::string problem;    // set on a row that stands for missing data
};

void PrintTo(const VariantRow& row, std::ostream* out) { *out << row.file; }

std::string VariantManifestPath() { return CorpusDir() + "/variants/manifest.tsv"; }

std::vector<VariantRow> ReadVariantManifest() {
    std::ifstream in(VariantManifestPath());
    std::vector<VariantRow> rows;
    std::string line;
    if (!in || !std::getline(in, line) || line != "file\texpect\tkind\treference\tslack\tunset\tnote")
        return {VariantRow{"manifest.tsv", "", "", "", 0, "", "no manifest with the expected columns"}};
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = manifest_detail::SplitTabs(line);
        if (fields.size() != 7) {
            rows.push_back(VariantRow{"line_" + std::to_string(rows.size() + 2), "", "", "", 0, "", "not a row"});
            continue;
        }
        rows.push_back(VariantRow{fields[0], fields[1], fields[2], manifest_detail::Field(fields, 3),
                                  std::atoi(fields[4].c_str()), manifest_detail::Field(fields, 5), ""});
    }
    if (rows.empty()) return {VariantRow{"manifest.tsv", "", "", "", 0, "", "the manifest lists no file"}};
    return rows;
}

std::string InCorpus(const std::string& relative) { return CorpusDir() + "/" + relative; }

// A binary PBM (P4): one bit a pixel, top row first, rows padded to whole bytes.
bool ReadPbm(const std::string& path, int32_t width, int32_t height, std::vector<bool>& bits) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t w = 0;
    int32_t h = 0;
    if (!(in >> magic >> w >> h) || magic != "P4" || w != width || h != height) return false;
    in.get();
    const size_t rowBytes = size_t(width + 7) / 8;
    std::vector<char> data(rowBytes * size_t(height));
    if (!in.read(data.data(), std::streamsize(data.size()))) return false;
    bits.assign(size_t(width) * size_t(height), false);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bits[size_t(y) * size_t(width) + size_t(x)] =
                (uint8_t(data[size_t(y) * rowBytes + size_t(x) / 8]) >> (7 - x % 8) & 1) != 0;
    return true;
}

class VariantCorpus : public ::testing::TestWithParam<VariantRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetParam().problem.empty()) << GetParam().problem << ": " << VariantManifestPath();
        ASSERT_TRUE(CorpusFileIsThere(InCorpus(GetParam().file)));
    }
};

// Framed by the tool, loaded back by the library (the output is a plain
// file): the reference inside the circle, up to the row's slack and except
// unset pixels; outside black, or in a palette image the entry the library
// picks for black.
TEST_P(VariantCorpus, FramesAsTheReferenceShowsIt) {
    const VariantRow& row = GetParam();
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), ReadBytes(InCorpus(row.file)));
    const ToolRun run = Bmpframe(dir, "in.bmp out.bmp");
    if (row.expect == "refused") {
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(FileExists(dir.File("out.bmp")));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    BMPImage framed;
    ASSERT_TRUE(framed.LoadFile(dir.File("out.bmp").c_str()));
    if (row.reference.empty()) return;

    PpmImage reference;
    ASSERT_TRUE(ReadPpm(InCorpus(row.reference), reference)) << row.reference;
    ASSERT_EQ(framed.Width(), reference.width);
    ASSERT_EQ(framed.Height(), reference.height);
    std::vector<bool> unset(size_t(reference.width) * size_t(reference.height), false);
    if (!row.unset.empty()) {
        ASSERT_TRUE(ReadPbm(InCorpus(row.unset), reference.width, reference.height, unset));
    }
    const ColorQuad paletteBlack = framed.PaletteColor(framed.NearestPaletteIndex(ColorQuad{0, 0, 0, 0}));
    const ColorQuad outside = framed.bitDepth <= 8 ? paletteBlack : ColorQuad{0, 0, 0, 0};
    int32_t mismatches = 0;
    for (int32_t y = 0; y < framed.Height() && mismatches < 5; ++y)
        for (int32_t x = 0; x < framed.Width() && mismatches < 5; ++x) {
            const size_t at = size_t(y) * size_t(reference.width) + size_t(x);
            const ColorQuad got = framed.PixelAt(x, y);
            const bool inside = InsideCircle(framed, x, y);
            if (inside && unset[at]) continue;
            const uint8_t* rgb = &reference.rgb[at * 3];
            const int32_t want[3] = {inside ? rgb[0] : outside.red, inside ? rgb[1] : outside.green,
                                     inside ? rgb[2] : outside.blue};
            const int32_t slack = inside ? row.slack : 0;
            if (std::abs(got.red - want[0]) > slack || std::abs(got.green - want[1]) > slack ||
                std::abs(got.blue - want[2]) > slack) {
                ++mismatches;
                ADD_FAILURE() << (inside ? "inside" : "outside") << " at (" << x << ", " << y << "): got "
                              << int(got.red) << "," << int(got.green) << "," << int(got.blue) << ", want "
                              << want[0] << "," << want[1] << "," << want[2] << " within " << slack;
            }
        }
}

// The exported function and LoadFile do not read any of these files.
TEST_P(VariantCorpus, ExportRefusesIt) {
    const std::string input = InCorpus(GetParam().file);
    TempDir dir;
    EXPECT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(dir.File("out.bmp")).c_str()), BMPFFrameLoadFailed);
    EXPECT_FALSE(FileExists(dir.File("out.bmp")));
    BMPImage image;
    EXPECT_FALSE(image.LoadFile(input.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Files, VariantCorpus, ::testing::ValuesIn(ReadVariantManifest()),
                         [](const auto& testInfo) { return SafeTestName(testInfo.param.file); });

// Every file of the folder is listed, and everything a row names is there.
TEST(VariantCorpusManifest, ListsEveryFileAndNamesOnlyFilesThatExist) {
    std::set<std::string> listed;
    for (const VariantRow& row : ReadVariantManifest()) {
        ASSERT_TRUE(row.problem.empty()) << row.problem << ": " << VariantManifestPath();
        listed.insert(row.file);
        EXPECT_TRUE(row.expect == "frames" || row.expect == "refused") << row.file;
        EXPECT_TRUE(CorpusFileIsThere(InCorpus(row.file)));
        if (!row.reference.empty()) {
            EXPECT_TRUE(CorpusFileIsThere(InCorpus(row.reference)));
        }
        if (!row.unset.empty()) {
            EXPECT_TRUE(CorpusFileIsThere(InCorpus(row.unset)));
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir() + "/variants"))
        if (entry.path().extension() == ".bmp") {
            EXPECT_EQ(listed.count("variants/" + entry.path().filename().string()), 1u) << entry.path();
        }
}
}  // namespace
