// bmpframe on the files it reads beyond the exported function's: top-down
// rows from a regular file and through pipes, RLE data that leaves pixels
// unset, and the memory both take.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"
#include "VariantEncoders.h"

namespace {
constexpr int64_t MB = int64_t{1} << 20;

// A top-down file and its twin (the bottom-up file) in `dir`.
void WriteTopDown(const TempDir& dir, int32_t width, int32_t height) {
    const std::vector<uint8_t> twin = Sample(width, height);
    WriteBytes(dir.File("twin.bmp"), twin);
    WriteBytes(dir.File("in.bmp"), FlipToTopDown(twin));
}

// An 8-bit picture of stripes and noise, its twin, and the RLE8 file.
void WriteRle8(const TempDir& dir, int32_t width, int32_t height, const RleOptions& options = RleOptions()) {
    PlainFile plain;
    plain.bitCount = 8;
    plain.width = width;
    plain.height = height;
    for (int32_t i = 0; i < 256; ++i) plain.palette.push_back(ColorQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
    plain.rows.resize(size_t(plain.RowBytes() * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            plain.rows[size_t(plain.RowBytes() * y + x)] = uint8_t(x % 97 < 60 ? (x / 60 + y / 7) % 200 : x * y % 251);
    WriteBytes(dir.File("twin.bmp"), ReduceForRle(plain));
    WriteBytes(dir.File("in.bmp"), EncodeRle(plain, options));
}

struct PipeCase {
    const char* name;
    const char* line;  // the shell line around bmpframe, "%s" where it goes
};

class CliTopDown : public testing::TestWithParam<PipeCase> {};

std::string Line(const std::string& withBmpframe) {
    std::string line = withBmpframe;
    return line.replace(line.find("%s"), 2, BmpframeCommand());
}

// Runs a shell line in `dir`, "%s" standing for bmpframe: the exit status of
// its last command, and what the line wrote on stderr.
ToolRun RunLine(const TempDir& dir, const std::string& withBmpframe) {
    const int status = std::system(("cd '" + dir.Path() + "' && { " + Line(withBmpframe) + "; } 2>.stderr").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", Text(dir.File(".stderr"))};
}

// Read backwards from a regular file, written to their place in a new file,
// or held where neither can be: the twin's bytes every way.
TEST_P(CliTopDown, FramesAsTheBottomUpFile) {
    TempDir dir;
    WriteTopDown(dir, 37, 23);
    const std::vector<uint8_t> input = ReadBytes(dir.File("in.bmp"));
    const ToolRun run = RunLine(dir, GetParam().line);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("twin.bmp"), dir));
    EXPECT_EQ(ReadBytes(dir.File("in.bmp")), input);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CliTopDown,
    testing::Values(PipeCase{"RegularFile", "%s in.bmp out.bmp"},
                    PipeCase{"RegularStandardInput", "%s - out.bmp < in.bmp"},
                    PipeCase{"PipeIntoAFile", "cat in.bmp | %s - out.bmp"},
                    PipeCase{"PipeIntoStandardOutputThatIsAFile", "cat in.bmp | %s - - > out.bmp"},
                    PipeCase{"PipeIntoAPipe", "cat in.bmp | %s - - | cat > out.bmp"},
                    PipeCase{"RegularFileIntoAPipe", "%s in.bmp - | cat > out.bmp"},
                    PipeCase{"InPlace", "cp in.bmp out.bmp && %s -f out.bmp out.bmp"}),
    [](const testing::TestParamInfo<PipeCase>& pipeCase) { return std::string(pipeCase.param.name); });

// A top-down file cut short lacks its bottom rows, read from a file or a pipe.
TEST(CliTopDown, WarnsOfTheRowsACutFileLacks) {
    TempDir dir;
    WriteTopDown(dir, 10, 8);
    std::vector<uint8_t> cut = ReadBytes(dir.File("in.bmp"));
    cut.resize(cut.size() - 3 * 32 - 7);  // 3 rows of 32 bytes and 7 bytes more
    WriteBytes(dir.File("cut.bmp"), cut);
    for (const char* line : {"%s -f cut.bmp out.bmp", "cat cut.bmp | %s -f - out.bmp", "cat cut.bmp | %s - - | cat"}) {
        const ToolRun run = RunLine(dir, line);
        EXPECT_EQ(run.status, 0) << line;
        EXPECT_NE(run.err.find("the file ends early: 4 of 8 rows are missing and were filled white"), std::string::npos)
            << line << ": " << run.err;
    }
    const ToolRun strict = Bmpframe(dir, "--strict cut.bmp strict.bmp");
    EXPECT_EQ(strict.status, 1);
    EXPECT_FALSE(FileExists(dir.File("strict.bmp")));
}

// A stream read into a pipe is held until its last row came: what cannot be
// held is refused before anything is written.
TEST(CliTopDown, RefusesToHoldWhatMemoryCannotHold) {
    if (Sanitized || Emulated) GTEST_SKIP() << "needs an address-space cap";
    TempDir dir;
    // 10000 x 10000 at 24 bits, 300 MB of rows, in a file of a few bytes of them.
    WriteBytes(dir.File("big.bmp"), BmpBuilder().Size(10000, -10000).Rows(std::vector<uint8_t>(999, 7)).Build());
    const pid_t child = StartBmpframe(dir, "2>.refusal - - | cat", [] {
        const rlimit cap{rlim_t{200} * rlim_t(MB), rlim_t{200} * rlim_t(MB)};
        return setrlimit(RLIMIT_AS, &cap) == 0;
    }, "cat big.bmp | " + BmpframeCommand());
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(Text(dir.File(".refusal")),
              "bmpframe: standard input: not enough memory to hold the rows of a top-down file read from a pipe and "
              "written to a pipe (give a file as the input or the output)\n");
    EXPECT_EQ(run.out, "");
}

TEST(CliRle, FramesAsTheUncompressedFile) {
    TempDir dir;
    WriteRle8(dir, 70, 31);
    for (const char* line : {"%s -f in.bmp out.bmp", "cat in.bmp | %s -f - out.bmp", "%s - - < in.bmp > out.bmp"}) {
        const ToolRun run = RunLine(dir, line);
        EXPECT_EQ(run.status, 0) << line;
        EXPECT_EQ(run.err, "") << line;
        EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("twin.bmp"), dir)) << line;
    }
}

// The batch's summary counts the files read as a variant; their twins are
// plain files and are not counted.
TEST(CliVariantSummary, CountsTheFilesReadAsAVariant) {
    TempDir dir;
    WriteRle8(dir, 20, 9);
    WriteBytes(dir.File("top-down.bmp"), FlipToTopDown(Sample(9, 20)));
    const ToolRun run = Bmpframe(dir, "-o out in.bmp twin.bmp top-down.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "framed 3 of 3 files; 2 files read as RLE, 32-bit masks, top-down rows or OS/2 headers\n");
}

// Pixels the data does not set are white: a warning says how many, and
// under --strict the file fails and no output is put in place.
TEST(CliRle, WarnsOfThePixelsItsDataDoesNotSet) {
    TempDir dir;
    WriteRle8(dir, 12, 5);
    std::vector<uint8_t> cut = ReadBytes(dir.File("in.bmp"));
    std::vector<uint8_t> malformed = cut;
    cut.resize(cut.size() - 12);
    WriteBytes(dir.File("cut.bmp"), cut);
    const ToolRun run = Bmpframe(dir, "cut.bmp out.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("bmpframe: warning: cut.bmp: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" pixels the RLE data does not set were filled white"), std::string::npos) << run.err;
    WriteBytes(dir.File("old.bmp"), {'o', 'l', 'd'});
    for (const char* arguments : {"--strict -f cut.bmp old.bmp", "--strict - new.bmp < cut.bmp"}) {
        const ToolRun strict = Bmpframe(dir, arguments);
        EXPECT_EQ(strict.status, 1) << arguments;
        EXPECT_NE(strict.err.find("(--strict)"), std::string::npos) << strict.err;
    }
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(FileExists(dir.File("new.bmp")));

    // A delta past the last row where the data starts, after 256 palette entries.
    malformed.insert(malformed.begin() + long(HeadersSize + 256 * 4), {0, 2, 0, 9});
    WriteBytes(dir.File("malformed.bmp"), malformed);
    const ToolRun broken = Bmpframe(dir, "malformed.bmp broken.bmp");
    EXPECT_EQ(broken.status, 0);
    EXPECT_NE(broken.err.find("its RLE data is malformed at byte 1078 (a delta leaves the image), where the image "
                              "ends; 60 pixels the RLE data does not set were filled white"),
              std::string::npos)
        << broken.err;
}

// Whatever the size of the image, a few rows: the image itself would take
// 24 MB (3000 x 2000) at 4 bytes a pixel. The peak is measured apart from
// the test process (velmora_peak_memory).
std::pair<int, int64_t> RunMeasured(const TempDir& dir, const std::string& line) {
    const std::string measured = std::string("'") + VELMORA_PEAK_MEMORY + "' .peak \"" + line + "\"";
    const int status = std::system(("cd '" + dir.Path() + "' && " + measured).c_str());
    const std::string peak = Text(dir.File(".peak"));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, peak.empty() ? -1 : std::stoll(peak)};
}

class CliVariantMemory : public testing::TestWithParam<PipeCase> {};

TEST_P(CliVariantMemory, StaysWithinAFewRows) {
    if (Sanitized || Emulated) GTEST_SKIP() << "peak memory is not bmpframe's own under a sanitizer or an emulator";
    TempDir dir;
    if (std::string(GetParam().name).find("Rle") != std::string::npos) WriteRle8(dir, 3000, 2000);
    else WriteTopDown(dir, 3000, 2000);
    const auto [status, peak] = RunMeasured(dir, Line(GetParam().line) + " 2>.stderr");
    ASSERT_EQ(status, 0) << Text(dir.File(".stderr"));
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("twin.bmp"), dir));
    EXPECT_LE(peak, 16 * MB) << "peak " << peak / MB << " MB";
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliVariantMemory,
                         testing::Values(PipeCase{"TopDownFromAFile", "%s in.bmp out.bmp"},
                                         PipeCase{"TopDownThroughAPipeIntoAFile", "cat in.bmp | %s - out.bmp"},
                                         PipeCase{"RleFromAFile", "%s in.bmp out.bmp"},
                                         PipeCase{"RleThroughAPipeIntoAFile", "cat in.bmp | %s - out.bmp"}),
                         [](const testing::TestParamInfo<PipeCase>& pipeCase) { return std::string(pipeCase.param.name); });
}  // namespace
