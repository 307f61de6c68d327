/*
 * Drives BMPFFrame from the dynamically loaded library and compares its output files byte for byte
 * with what BMPImage writes after FrameByDefinition. Parameterised cases cover null, empty,
 * missing and non-BMP paths, and outputs that already exist, are the input or sit in a missing
 * folder; other tests cover single-pixel images, non-ASCII names, wide paths that hold a lone
 * surrogate, and eight threads framing at once. Inputs come from PatternBmp, and each test works
 * out its expected bytes in its own temporary folder before making the call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "BMPImage.h"
#include "ExportSupport.h"
#include "TestSupport.h"

namespace {
constexpr int32_t LoadFailed = BMPFFrameLoadFailed;
constexpr int32_t Framed = BMPFFrameFramed;

// Rows of varied colours, so a wrongly placed or lost pixel shows (depth 8 and up).
std::vector<uint8_t> VariedRows(int32_t width, int32_t height, uint16_t depth) {
    // Depth 8 gives one byte per pixel, 24 gives three and 32 gives four.
    const int64_t bytesPerPixel = depth / 8;
    return PatternRows(depth, width, height, [bytesPerPixel](int32_t y, int64_t i) {
        // i counts bytes within a row: at depth 24, byte 5 is x 1, channel 2, and holds 37 + 11y +
        // 202 + 7, reduced modulo 256.
        const int64_t x = i / bytesPerPixel;
        const int64_t c = i % bytesPerPixel;
        return uint8_t(x * 37 + y * 11 + c * 101 + 7);
    });
}

std::vector<uint8_t> PatternBmp(int32_t width, int32_t height, uint16_t depth = 24) {
    BmpBuilder builder;
    builder.BitCount(depth).Size(width, height).Rows(VariedRows(width, height, depth));
    if (depth == 8) {
        std::vector<ColorQuad> palette;
        // One palette entry for each byte value, so every byte VariedRows writes is a valid index.
        for (int32_t i = 0; i < 256; ++i) palette.push_back(ColorQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
        builder.Palette(palette);
    }
    return builder.Build();
}

// What a file holds once framed by the definition and saved by the library.
std::vector<uint8_t> ExpectedFraming(const std::string& input, const TempDir& dir) {
    BMPImage image;
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
    // returns a value; a failed load is recorded and the test goes on.
    EXPECT_TRUE(image.LoadFile(input.c_str()));
    FrameByDefinition(image);
    // Naming the file after a hash of the input path lets several inputs be worked out in the same
    // folder without overwriting each other.
    const std::string path = dir.File("expected-" + std::to_string(std::hash<std::string>()(input)) + ".bmp");
    EXPECT_TRUE(image.SaveFile(path.c_str()));
    return ReadBytes(path);
}

// Four marker bytes that are no BMP, so any write over an existing output shows up as a change.
const std::vector<uint8_t> ExistingOutput{'k', 'e', 'e', 'p'};

// One case of the call's edge: which paths, what is on disk, what must come of it.
struct PathCase {
    const char* name;
    const char* input;   // "null", "empty", "bmp", "missing" or "text" (a file that is no BMP)
    const char* output;  // "null", "empty", "fresh", "existing", "missing-dir" or "input"
    int32_t result;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class ExportPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExportPaths, ReturnsTheResultAndTouchesOnlyWhatItShould) {
    const PathCase& c = GetParam();
    const std::string inputKind = c.input;
    const std::string outputKind = c.output;
    TempDir dir;
    std::string input = dir.File("in.bmp");
    if (inputKind == "bmp") WriteBytes(input, PatternBmp(9, 7));
    if (inputKind == "text") WriteBytes(input, {'P', '6', '\n', '1', ' ', '1'});
    // An empty path is passed as an empty wide string; "missing" and "null" also leave in.bmp
    // unwritten.
    if (inputKind == "empty") input.clear();
    std::string output = dir.File("out.bmp");
    if (outputKind == "existing") WriteBytes(output, ExistingOutput);
    if (outputKind == "missing-dir") output = dir.File("no-such-dir/out.bmp");
    // With "input" the call reads and writes the same file.
    if (outputKind == "input") output = input;
    if (outputKind == "empty") output.clear();
    // Worked out before the call, because with output "input" the call overwrites the source it
    // would be computed from.
    const std::vector<uint8_t> expected = inputKind == "bmp" ? ExpectedFraming(input, dir) : std::vector<uint8_t>();
    const std::wstring wideInput = Wide(input);
    const std::wstring wideOutput = Wide(output);

    // Null kinds pass nullptr, while empty kinds pass a pointer to an empty wide string.
    const int32_t result = LoadedBMPFFrame()(inputKind == "null" ? nullptr : wideInput.c_str(),
                                             outputKind == "null" ? nullptr : wideOutput.c_str());

    EXPECT_EQ(result, c.result);
    // Bytes are compared only where the output path names a real file; null, empty and
    // missing-folder outputs leave nothing to read.
    if (result == Framed && (outputKind == "fresh" || outputKind == "existing" || outputKind == "input")) {
        EXPECT_EQ(ReadBytes(output), expected);
    } else if (outputKind == "existing") {
        EXPECT_EQ(ReadBytes(output), ExistingOutput);  // a failed load leaves it untouched
    } else if (!output.empty()) {
        // Covers failed loads with a fresh output and the missing-folder case, where a Framed
        // result still leaves no file.
        EXPECT_FALSE(FileExists(output));
    }
    if (inputKind == "bmp") {
        // The input must be unchanged unless it was also the output, in which case it must hold
        // the framed bytes.
        EXPECT_EQ(ReadBytes(dir.File("in.bmp")), outputKind == "input" ? expected : PatternBmp(9, 7));
    }
}

// The cases show the result following the load: a null, empty or missing-folder output still gives
// Framed, while any input that cannot load gives LoadFailed and leaves an existing output alone.
INSTANTIATE_TEST_SUITE_P(EdgeCases, ExportPaths, ::testing::Values(
    PathCase{"Framed", "bmp", "fresh", Framed},
    PathCase{"ReplacesAnExistingOutput", "bmp", "existing", Framed},
    PathCase{"BothPathsNull", "null", "null", LoadFailed},
    PathCase{"NullInputLeavesOutputUntouched", "null", "existing", LoadFailed},
    PathCase{"NullInputCreatesNoOutput", "null", "fresh", LoadFailed},
    PathCase{"EmptyInputPath", "empty", "fresh", LoadFailed},
    PathCase{"NullOutputStillFramed", "bmp", "null", Framed},
    PathCase{"EmptyOutputPathStillFramed", "bmp", "empty", Framed},
    PathCase{"MissingInput", "missing", "fresh", LoadFailed},
    PathCase{"MissingInputLeavesOutputUntouched", "missing", "existing", LoadFailed},
    PathCase{"NotABmp", "text", "fresh", LoadFailed},
    PathCase{"NotABmpLeavesOutputUntouched", "text", "existing", LoadFailed},
    PathCase{"OutputIsTheInput", "bmp", "input", Framed},
    PathCase{"OutputInAMissingDirectory", "bmp", "missing-dir", Framed}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SinglePixelCase {
    const char* name;
    uint16_t depth;
};

void PrintTo(const SinglePixelCase& c, std::ostream* out) { *out << c.name; }

class ExportSinglePixel : public ::testing::TestWithParam<SinglePixelCase> {};

TEST_P(ExportSinglePixel, IsLeftUnchangedAtItsDepth) {
    TempDir dir;
    const std::string input = dir.File("in.bmp");
    const std::string output = dir.File("out.bmp");
    // A 1 x 1 image has its only pixel inside the circle, so framing must keep it.
    WriteBytes(input, PatternBmp(1, 1, GetParam().depth));
    EXPECT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(output).c_str()), Framed);
    BMPImage before;
    BMPImage after;
    ASSERT_TRUE(before.LoadFile(input.c_str()));
    ASSERT_TRUE(after.LoadFile(output.c_str()));
    EXPECT_EQ(after.bitDepth, GetParam().depth);
    EXPECT_EQ(after.Width(), 1);
    EXPECT_EQ(after.Height(), 1);
    EXPECT_EQ(after.PixelAt(0, 0), before.PixelAt(0, 0));
    // The pixel must not be black, or an unchanged pixel could not be told from a blackened one:
    // depth 8 stores index 7, palette colour (7, 248, 21), and depth 24 stores bytes 7, 108 and
    // 209.
    EXPECT_NE(after.PixelAt(0, 0).red + after.PixelAt(0, 0).green + after.PixelAt(0, 0).blue, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ExportSinglePixel,
    ::testing::Values(SinglePixelCase{"Depth8", 8}, SinglePixelCase{"Depth24", 24}, SinglePixelCase{"Depth32", 32}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct NameCase {
    const char* name;
    const char* inputName;   // UTF-8
    const char* outputName;  // UTF-8
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.inputName << " -> " << c.outputName; }

class ExportNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNames, FramesFilesWithNonAsciiNames) {
    TempDir dir;
    const std::string input = dir.File(GetParam().inputName);
    const std::string output = dir.File(GetParam().outputName);
    WriteBytes(input, PatternBmp(6, 5));
    // Worked out from the file before the call, which then writes its own output beside it.
    const std::vector<uint8_t> expected = ExpectedFraming(input, dir);
    EXPECT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(output).c_str()), Framed);
    ASSERT_TRUE(FileExists(output));
    EXPECT_EQ(ReadBytes(output), expected);
}

INSTANTIATE_TEST_SUITE_P(Unicode, ExportNames, ::testing::Values(
    NameCase{"AccentedInput", "\xC3\xA9.bmp", "out.bmp"},
    NameCase{"AccentedOutput", "in.bmp", "\xC3\xA9.bmp"},
    NameCase{"JapaneseBoth", "\xE6\x97\xA5\xE6\x9C\xAC.bmp", "\xE6\x97\xA5\xE6\x9C\xAC-framed.bmp"},
    NameCase{"OutsideTheBasicPlane", "\xF0\x9F\x96\xBC.bmp", "\xC3\xA9-\xF0\x9F\x96\xBC.bmp"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ExportNames, AnUnconvertibleInputPathFailsToLoad) {
    TempDir dir;
    const std::string input = dir.File("in.bmp");
    WriteBytes(input, PatternBmp(4, 4));
    std::wstring path = Wide(input);
    // Inserted before the ".bmp" extension (size - 4), so apart from the surrogate the path names
    // a file that exists.
    path.insert(path.size() - 4, 1, wchar_t(0xD800));  // a lone surrogate is no character
    EXPECT_EQ(LoadedBMPFFrame()(path.c_str(), Wide(dir.File("out.bmp")).c_str()), LoadFailed);
    // A failed load writes no output.
    EXPECT_FALSE(FileExists(dir.File("out.bmp")));
}

TEST(ExportNames, AnUnconvertibleOutputPathWritesNothing) {
    TempDir dir;
    const std::string input = dir.File("in.bmp");
    WriteBytes(input, PatternBmp(4, 4));
    std::wstring output = Wide(dir.File("out.bmp"));
    // 0xDFFF is also a lone surrogate; the output path cannot be converted, yet the call still
    // reports Framed because its result follows the load, and the input must stay as written.
    output.insert(output.size() - 4, 1, wchar_t(0xDFFF));
    EXPECT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), output.c_str()), Framed);
    EXPECT_EQ(ReadBytes(input), PatternBmp(4, 4));
}

TEST(ExportThreads, EightThreadsGiveTheBytesOfOne) {
    constexpr int32_t ThreadCount = 8;
    constexpr int32_t Rounds = 4;
    TempDir dir;
    std::vector<std::wstring> inputs, outputs;
    std::vector<std::vector<uint8_t>> expected;
    for (int32_t t = 0; t < ThreadCount; ++t) {
        const std::string input = dir.File("in" + std::to_string(t) + ".bmp");
        // Sizes run from 40 x 31 to 89 x 66, with even threads at 24 bits and odd ones at 8, so
        // the threads do different work.
        WriteBytes(input, PatternBmp(40 + t * 7, 31 + t * 5, t % 2 == 0 ? 24 : 8));
        const std::string single = dir.File("single" + std::to_string(t) + ".bmp");
        // The reference bytes for each input are made serially, before any thread starts.
        ASSERT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(single).c_str()), Framed);
        expected.push_back(ReadBytes(single));
        inputs.push_back(Wide(input));
        outputs.push_back(Wide(dir.File("multi" + std::to_string(t) + ".bmp")));
    }
    std::vector<int32_t> results(ThreadCount, 0);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            for (int32_t round = 0; round < Rounds; ++round)
                results[size_t(t)] += LoadedBMPFFrame()(inputs[size_t(t)].c_str(), outputs[size_t(t)].c_str());
        });
    for (std::thread& thread : threads) thread.join();
    for (int32_t t = 0; t < ThreadCount; ++t) {
        // Every round must return Framed, which makes the sum Rounds * Framed.
        EXPECT_EQ(results[size_t(t)], Rounds * Framed) << "thread " << t;
        EXPECT_EQ(ReadBytes(dir.File("multi" + std::to_string(t) + ".bmp")), expected[size_t(t)]) << "thread " << t;
    }
}
}  // namespace
