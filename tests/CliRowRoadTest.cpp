// bmpframe frames a few rows at a time: large images in little memory, the
// library's bytes whatever the input, and standard input that ends early.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace {
constexpr int64_t MB = int64_t{1} << 20;

// Runs bmpframe with `arguments` (shell words; its output goes where they
// say, or to .stdout) in `dir`; its exit status and peak resident size (-1
// under an emulator, which the measuring program would need as well).
std::pair<int, int64_t> RunMeasured(const TempDir& dir, const std::string& arguments,
                                    const std::string& before = std::string()) {
    const std::string line = before + BmpframeCommand() + " " + arguments + " 2>.stderr";
    const std::string launcher = Emulated ? std::string("sh -c") : std::string("'") + VELMORA_PEAK_MEMORY + "' .peak";
    const std::string run = launcher + " \"" + line + "\" >.stdout";
    const int status = std::system(("cd '" + dir.Path() + "' && " + run).c_str());
    const int32_t exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (Emulated) return {exitStatus, -1};
    const std::string peak = Text(dir.File(".peak"));
    return {exitStatus, peak.empty() ? -1 : std::stoll(peak)};
}

// A 1-bit file of two rows, each 4 Mi pixels (512 KiB) wide: wider than a
// block, and moved in pieces when it is a regular file.
std::vector<uint8_t> WideOneBitRows() {
    constexpr int32_t width = int32_t{1} << 22;
    const std::vector<uint8_t> rows =
        PatternRows(1, width, 2, [](int32_t row, int64_t byte) { return uint8_t(byte * 7 + row * 3); });
    return BmpBuilder()
        .BitCount(1)
        .Size(width, 2)
        .Palette({ColorQuad{0, 0, 0, 0}, ColorQuad{255, 255, 255, 0}})
        .Rows(rows)
        .Build();
}

struct MemoryCase {
    const char* name;
    std::vector<uint8_t> (*input)();
    const char* before;     // shell words before bmpframe's
    const char* arguments;  // input.bmp is the file above
    const char* output;
};

class CliRowRoadMemory : public testing::TestWithParam<MemoryCase> {};

// Whatever the size of the image, a few blocks of rows: the image itself
// would take 24 MB (3000 x 2000) and 32 MB (the wide rows) at 4 bytes a pixel.
// A pipe holds a row at a time.
// Under a sanitizer or an emulator a resident size says nothing of bmpframe's
// own memory; the bytes it writes are held to the library's by other tests.
constexpr const char* NoMemoryMeasure = "peak memory is not bmpframe's own under a sanitizer or an emulator";

TEST_P(CliRowRoadMemory, FramesInAFewMegabytesWithTheLibrarysBytes) {
    if (Sanitized || Emulated) GTEST_SKIP() << NoMemoryMeasure;
    TempDir dir;
    WriteBytes(dir.File("input.bmp"), GetParam().input());
    const std::vector<uint8_t> expected = Framed(dir.File("input.bmp"), dir);
    const auto [status, peak] = RunMeasured(dir, GetParam().arguments, GetParam().before);
    ASSERT_EQ(status, 0) << Text(dir.File(".stderr"));
    EXPECT_EQ(ReadBytes(dir.File(GetParam().output)), expected);
    EXPECT_LE(peak, 16 * MB) << "peak " << peak / MB << " MB";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliRowRoadMemory,
    testing::Values(
        MemoryCase{"LargeImage", [] { return Sample(3000, 2000); }, "", "input.bmp out.bmp", "out.bmp"},
        MemoryCase{"LargeImageThroughPipes", [] { return Sample(3000, 2000); }, "cat input.bmp | ", "- - | cat > out.bmp",
                   "out.bmp"},
        MemoryCase{"RowsWiderThanABlockFromStandardInput", WideOneBitRows, "", "- out.bmp < input.bmp", "out.bmp"},
        MemoryCase{"RowsWiderThanABlock", WideOneBitRows, "", "input.bmp out.bmp", "out.bmp"},
        MemoryCase{"InPlace", [] { return Sample(3000, 2000); }, "", "input.bmp input.bmp", "input.bmp"}),
    [](const testing::TestParamInfo<MemoryCase>& memoryCase) { return std::string(memoryCase.param.name); });

// Each worker holds only its own rows: two images would take 96 MB.
TEST(CliRowRoad, TwoWorkersFrameABatchInAFewMegabytesEach) {
    if (Sanitized || Emulated) GTEST_SKIP() << NoMemoryMeasure;
    TempDir dir;
    std::string names;
    const std::vector<uint8_t> image = Sample(4000, 3000);
    for (int32_t i = 0; i < 4; ++i) {
        WriteBytes(dir.File("f" + std::to_string(i) + ".bmp"), image);
        names += " f" + std::to_string(i) + ".bmp";
    }
    const auto [status, peak] = RunMeasured(dir, "-q -j 2 -o out" + names);
    ASSERT_EQ(status, 0) << Text(dir.File(".stderr"));
    EXPECT_EQ(ReadBytes(dir.File("out/f3.bmp")), Framed(dir.File("f3.bmp"), dir));
    EXPECT_LE(peak, 40 * MB) << "peak " << peak / MB << " MB";
}

// Standard input's end shows only once its rows went out: the missing rows
// are warned of then, as for a file.
TEST(CliRowRoad, StandardInputThatEndsEarlyIsFramedWithAWarning) {
    TempDir dir;
    std::vector<uint8_t> cut = Sample(40, 10);
    cut.resize(cut.size() - 3 * 120 - 5);  // 3 rows and 5 bytes short of 10 rows of 120 bytes
    WriteBytes(dir.File("cut.bmp"), cut);
    const ToolRun run = Bmpframe(dir, "- out.bmp < cut.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("standard input: the file ends early: 4 of 10 rows are missing"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("cut.bmp"), dir));
}

// Under --strict the warning fails the file: the output already there stays
// as it was, and no new one appears.
TEST(CliRowRoad, StrictLeavesTheOutputAloneWhenStandardInputEndsEarly) {
    TempDir dir;
    std::vector<uint8_t> cut = Sample(40, 10);
    cut.resize(cut.size() - 120);
    WriteBytes(dir.File("cut.bmp"), cut);
    WriteBytes(dir.File("old.bmp"), {'o', 'l', 'd'});
    for (const char* output : {"old.bmp", "new.bmp"}) {
        const ToolRun run = Bmpframe(dir, std::string("--strict -f - ") + output + " < cut.bmp");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("1 of 10 rows are missing"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(--strict)"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(FileExists(dir.File("new.bmp")));
}
}  // namespace
