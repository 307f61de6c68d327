/*
 * Tests the bmpframe command end to end. Each test writes inputs into a fresh temporary directory,
 * runs the built program there through a shell, and compares what it wrote with the bytes the
 * library itself produces for the same input. The tables below pin the exit status of each
 * failure: 1 when an input cannot be read, 2 for a wrong command line, and 3 when an output cannot
 * be written. They also pin the message on stderr. Later tests cover --overwrite, hard links,
 * clashing output names, help and version text, and the progress bar, which needs a terminal and
 * so runs under script.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "CliSupport.h"
#include "TestSupport.h"

namespace {
// A single input and output prints nothing at all, unlike a batch with -o, which ends with a
// summary line on stderr.
TEST(Cli, FramesOneFile) {
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), Sample(12, 9));
    const ToolRun run = Bmpframe(dir, "in.bmp out.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("in.bmp"), dir));
}

TEST(Cli, FramesAFileInPlace) {
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), Sample(12, 9));
    // Computed before the run, because the tool replaces in.bmp and Framed must read the unframed
    // original.
    const std::vector<uint8_t> expected = Framed(dir.File("in.bmp"), dir);
    EXPECT_EQ(Bmpframe(dir, "in.bmp in.bmp").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("in.bmp")), expected);
}

TEST(Cli, FramesABatchOnSeveralThreads) {
    TempDir dir;
    std::string names;
    for (int32_t i = 0; i < 7; ++i) {
        // Widths 5 to 23 and heights 17 down to 11 give differing row paddings: width 5 is 15
        // bytes of pixels padded to 16.
        WriteBytes(dir.File("in" + std::to_string(i) + ".bmp"), Sample(5 + i * 3, 17 - i));
        names += " in" + std::to_string(i) + ".bmp";
    }
    // Seven files on three threads, so at least one thread frames more than one file; each output
    // takes its input's name inside out/.
    const ToolRun run = Bmpframe(dir, "-j 3 -o out" + names);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");  // standard output stays free
    EXPECT_EQ(run.err, "framed 7 of 7 files\n");  // and no progress bar: stderr is no terminal
    for (int32_t i = 0; i < 7; ++i) {
        const std::string name = "in" + std::to_string(i) + ".bmp";
        EXPECT_EQ(ReadBytes(dir.File("out/" + name)), Framed(dir.File(name), dir)) << name;
    }
}

TEST(Cli, QuietBatchPrintsNothing) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    // Long options in both the --jobs=2 and the --output-dir=out forms; --quiet silences the
    // summary too, and out/ is still created.
    const ToolRun run = Bmpframe(dir, "--quiet --jobs=2 --output-dir=out a.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(FileExists(dir.File("out/a.bmp")));
}

// name becomes each case's test name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
// must be a valid identifier.
struct OutputDirectoryCase {
    const char* name;
    const char* arguments;
    const char* err;
};

class CliOutputDirectory : public ::testing::TestWithParam<OutputDirectoryCase> {};

// Makes a failing case print as the command it ran instead of raw struct bytes.
void PrintTo(const OutputDirectoryCase& c, std::ostream* out) { *out << "bmpframe " << c.arguments; }

// Every way to name the output folder puts the framed file there, and takes
// neither the folder for an input nor the input for the folder.
TEST_P(CliOutputDirectory, FramesIntoTheFolder) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(7, 5));
    // The expected stderr is empty for the bundles with -q, since -q silences the summary; a
    // single file is counted as "1 of 1 file".
    const ToolRun run = Bmpframe(dir, GetParam().arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(ReadBytes(dir.File("out/a.bmp")), Framed(dir.File("a.bmp"), dir));
}

// In a bundle, o takes the next word when it comes last and the rest of the word otherwise, so
// -qoout names out.
INSTANTIATE_TEST_SUITE_P(Forms, CliOutputDirectory, ::testing::Values(
    OutputDirectoryCase{"ShortSeparate", "-o out a.bmp", "framed 1 of 1 file\n"},
    OutputDirectoryCase{"ShortAttached", "-oout a.bmp", "framed 1 of 1 file\n"},
    OutputDirectoryCase{"LongSeparate", "--output-dir out a.bmp", "framed 1 of 1 file\n"},
    OutputDirectoryCase{"LongWithEquals", "--output-dir=out a.bmp", "framed 1 of 1 file\n"},
    OutputDirectoryCase{"LastOfABundleSeparate", "-qo out a.bmp", ""},
    OutputDirectoryCase{"LastOfABundleAttached", "-qoout a.bmp", ""},
    OutputDirectoryCase{"AfterTheInput", "a.bmp --output-dir out", "framed 1 of 1 file\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FailureCase {
    const char* name;
    const char* arguments;
    int status;
    const char* message;  // a line that stderr must hold
    const char* written;  // an output that must exist nevertheless, or ""
};

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << "bmpframe " << c.arguments; }

// good.bmp is a BMP file, text.bmp is not, short.bmp ends inside its headers;
// out/ does not exist until made.
TEST_P(CliFailure, NamesTheFileAndTheReason) {
    const FailureCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("good.bmp"), Sample(6, 6));
    // Five bytes without the BM signature, and four bytes that start with it but stop before any
    // header field.
    WriteBytes(dir.File("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    WriteBytes(dir.File("short.bmp"), {'B', 'M', 0, 0});
    const ToolRun run = Bmpframe(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    // A substring search, so a case may give only the distinctive part of the message.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // An empty string means the case checks no output file.
    if (*c.written != '\0') {
        EXPECT_TRUE(FileExists(dir.File(c.written)));
    }
}

// Read failures end with 1, command-line mistakes with 2 and write failures with 3. When a batch
// has both a read and a write failure, as in BatchWriteFailureWinsOverReadFailure, the status is
// 3. BatchGoesOnAfterABadInput shows that bad inputs do not stop the others.
INSTANTIATE_TEST_SUITE_P(Errors, CliFailure, ::testing::Values(
    FailureCase{"MissingInput", "missing.bmp out.bmp", 1,
                "bmpframe: missing.bmp: cannot open the file (No such file or directory)\n", ""},
    FailureCase{"NotABmp", "text.bmp out.bmp", 1, "bmpframe: text.bmp: not a BMP file\n", ""},
    FailureCase{"HeaderCutShort", "short.bmp out.bmp", 1, "bmpframe: short.bmp: the file ends inside its headers\n", ""},
    FailureCase{"UnwritableOutput", "good.bmp nodir/out.bmp", 3,
                "bmpframe: cannot write nodir/out.bmp: cannot create a file in nodir (No such file or directory)\n", ""},
    FailureCase{"FullDisk", "good.bmp /dev/full", 3, "(No space left on device)\n", ""},
    FailureCase{"BatchGoesOnAfterABadInput", "-o out text.bmp good.bmp missing.bmp", 1,
                "bmpframe: missing.bmp: cannot open the file", "out/good.bmp"},
    FailureCase{"BatchRefusesItsInputs", "-o . good.bmp", 3,
                "bmpframe: cannot write ./good.bmp: it is its own input (use --overwrite)\n", ""},
    FailureCase{"BatchWriteFailureWinsOverReadFailure", "-o . missing.bmp good.bmp", 3,
                "missing.bmp: cannot open the file", ""},
    FailureCase{"BatchIntoAFile", "-o good.bmp/sub text.bmp", 3, "cannot create the directory good.bmp/sub", ""},
    FailureCase{"BatchIntoANewFolderNamedLikeAFile", "-o out.bmp good.bmp", 2,
                "will not create a directory named out.bmp, which looks like a file name; "
                "to frame one file, use: bmpframe INPUT OUTPUT\n", ""},
    FailureCase{"ExistingOutputWithoutForce", "good.bmp text.bmp", 3,
                "bmpframe: cannot write text.bmp: it exists and is not the input (use -f to replace it)\n", ""},
    FailureCase{"StandardInputIntoADirectory", "-o out -", 2, "'-' (standard input) cannot be framed into a directory", ""},
    FailureCase{"DirectoryNamedDash", "-o - good.bmp", 2, "'-' is no directory", ""},
    FailureCase{"NulWithoutAList", "-0 -o out good.bmp", 2, "there is no --files-from", ""},
    FailureCase{"EmptyOutputName", "good.bmp ''", 2, "an empty name names no file", ""},
    FailureCase{"NewFolderNamedLikeAFileWithASlash", "-o out.BMP/ good.bmp", 2, "will not create a directory named out.BMP/", ""},
    FailureCase{"NoArguments", "", 2, "Try 'bmpframe --help'", ""},
    FailureCase{"OnlyOnePath", "good.bmp", 2, "expected an input and an output file", ""},
    FailureCase{"ThreePathsWithoutDirectory", "good.bmp a.bmp b.bmp", 2, "use -o DIR", ""},
    FailureCase{"UnknownOption", "--frobnicate good.bmp out.bmp", 2, "unknown option '--frobnicate'", ""},
    FailureCase{"JobsOverTheMaximum", "-j 2000 -o out good.bmp", 2, "number of jobs", ""},
    FailureCase{"JobsNotANumber", "-j many -o out good.bmp", 2, "number of jobs", ""},
    FailureCase{"OptionWithoutValue", "good.bmp -o", 2, "option -o needs a value", ""},
    FailureCase{"DirectoryWithoutInputs", "-o out", 2, "no input files", "" }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RefusalReasonCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
};

class CliRefusalReason : public ::testing::TestWithParam<RefusalReasonCase> {};

void PrintTo(const RefusalReasonCase& c, std::ostream* out) { *out << c.name; }

// What bmpframe still does not read, beyond LoadFile's files: the reason
// names what the file is, not a field it happened to trip over.
TEST_P(CliRefusalReason, NamesWhatTheFileIs) {
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), GetParam().file);
    const ToolRun run = Bmpframe(dir, "in.bmp out.bmp");
    // Status 1 and no out.bmp: the file is refused before any output is made, and stderr holds
    // nothing but that one line.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("bmpframe: in.bmp: ") + GetParam().reason + "\n");
    EXPECT_FALSE(FileExists(dir.File("out.bmp")));
}

// A 12-byte OS/2 1.x header: 16-bit width and height, planes and depth.
std::vector<uint8_t> Os2V1File(uint16_t depth) {
    // 30 bytes: the 14-byte file header, whose size field says 30 and whose pixel offset says 26,
    // then the 12-byte header for a 1 x 1 image, then 4 bytes for its one padded row.
    std::vector<uint8_t> file = {'B', 'M', 30, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0,
                                 1, 0, 1, 0, 1, 0, uint8_t(depth), 0, 0, 0, 0, 0};
    return file;
}

// Shared by the cases that put masks or RLE at a depth where they do not belong.
const char* const MasksElsewhere =
    "colour masks (BI_BITFIELDS) at 1, 4, 8 or 24 bits, which are not read (they are at 16 and 32 bits)";
const char* const RleElsewhere =
    "RLE compression at a depth it does not belong to (RLE8 is read at 8 bits, RLE4 at 4 bits)";
const char* const Unknown = "a compression method that BMP files do not have";

// Cases that look alike get different reasons: an OS/2 1.x file at 2 bits gets the general 2-bit
// message, and ZeroWidthTopDown gets the size message. TopDownTooLarge is 16385 x 16384 =
// 268,451,840 pixels, 16384 over 2^28. INT32_MIN is a height whose magnitude no int32 holds.
INSTANTIATE_TEST_SUITE_P(Files, CliRefusalReason, ::testing::Values(
    RefusalReasonCase{"TwoBitPixels", BmpBuilder().BitCount(2).Build(),
                      "2-bit pixels, which are not read (1, 4, 8, 16, 24 and 32 bits are)"},
    RefusalReasonCase{"SixtyFourBitPixels", BmpBuilder().BitCount(64).Build(),
                      "64-bit pixels, which are not read (1, 4, 8, 16, 24 and 32 bits are)"},
    RefusalReasonCase{"OtherDepth", BmpBuilder().BitCount(3).Build(),
                      "unsupported bit depth (1, 4, 8, 16, 24 and 32 are read)"},
    RefusalReasonCase{"Jpeg", BmpBuilder().Compression(BI_JPEG).Build(),
                      "a JPEG image inside a BMP file, which is not read"},
    RefusalReasonCase{"Png", BmpBuilder().HeaderSize(V5InfoHeaderSize).Compression(BI_PNG).Build(),
                      "a PNG image inside a BMP file, which is not read"},
    RefusalReasonCase{"Huffman1D", BmpBuilder().HeaderSize(Os2Version2InfoHeaderSize).BitCount(1).Compression(3).Build(),
                      "OS/2 Huffman 1D compression, which is not read"},
    RefusalReasonCase{"Huffman1DInAShortOs2Header", BmpBuilder().HeaderSize(20).BitCount(1).Compression(3).Build(),
                      "OS/2 Huffman 1D compression, which is not read"},
    RefusalReasonCase{"Rle24", BmpBuilder().HeaderSize(Os2Version2InfoHeaderSize).Compression(4).Build(),
                      "OS/2 RLE24 compression, which is not read"},
    RefusalReasonCase{"Rle24InAShortOs2Header", BmpBuilder().HeaderSize(36).Compression(4).Build(),
                      "OS/2 RLE24 compression, which is not read"},
    RefusalReasonCase{"TopDownRle8", BmpBuilder().BitCount(8).Compression(BI_RLE8).Size(4, -4).Build(),
                      "top-down RLE file (negative height), which BMP files do not allow"},
    RefusalReasonCase{"TopDownRle4", BmpBuilder().BitCount(4).Compression(BI_RLE4).Size(4, -1).Build(),
                      "top-down RLE file (negative height), which BMP files do not allow"},
    RefusalReasonCase{"Rle8At4Bits", BmpBuilder().BitCount(4).Compression(BI_RLE8).Build(), RleElsewhere},
    RefusalReasonCase{"Rle4At8Bits", BmpBuilder().BitCount(8).Compression(BI_RLE4).Build(), RleElsewhere},
    RefusalReasonCase{"Rle8At24Bits", BmpBuilder().Compression(BI_RLE8).Build(), RleElsewhere},
    RefusalReasonCase{"MasksAt24Bits", BmpBuilder().Compression(BI_BITFIELDS).Build(), MasksElsewhere},
    RefusalReasonCase{"MasksAt8Bits", BmpBuilder().BitCount(8).Compression(BI_BITFIELDS).Build(), MasksElsewhere},
    RefusalReasonCase{"MasksAt1BitIn40Bytes", BmpBuilder().BitCount(1).Compression(BI_BITFIELDS).Build(),
                      MasksElsewhere},
    RefusalReasonCase{"AlphaMasksAt16Bits", BmpBuilder().BitCount(16).Compression(BI_ALPHABITFIELDS).Build(),
                      "colour and alpha masks (BI_ALPHABITFIELDS) outside a 32-bit file, which are not read"},
    RefusalReasonCase{"Compression7", BmpBuilder().Compression(7).Build(), Unknown},
    RefusalReasonCase{"CompressionAllBits", BmpBuilder().BitCount(32).Compression(0xFFFFFFFF).Build(), Unknown},
    RefusalReasonCase{"Compression5InAnOs2Header", BmpBuilder().HeaderSize(Os2Version2InfoHeaderSize).Compression(5)
                      .Build(), Unknown},
    RefusalReasonCase{"Os2V1At16Bits", Os2V1File(16),
                      "OS/2 1.x file at a depth other than 1, 4, 8 and 24 bits, which is not read"},
    RefusalReasonCase{"Os2V1At2Bits", Os2V1File(2),
                      "2-bit pixels, which are not read (1, 4, 8, 16, 24 and 32 bits are)"},
    RefusalReasonCase{"HeaderOf8Bytes", BmpBuilder().HeaderSize(8).Build(), "info header of 8 bytes, which is not read"},
    RefusalReasonCase{"HeightMinus2To31", BmpBuilder().Size(4, INT32_MIN).Build(),
                      "image too large (at most 2^28 pixels, 1088 MiB for the pixels, a pointer per column and the "
                      "rows read at once, and depth x width below 2^31)"},
    RefusalReasonCase{"TopDownTooLarge", BmpBuilder().Size(16385, -16384).Build(),
                      "image too large (at most 2^28 pixels, 1088 MiB for the pixels, a pointer per column and the "
                      "rows read at once, and depth x width below 2^31)"},
    RefusalReasonCase{"ZeroWidthTopDown", BmpBuilder().Size(0, -4).Build(),
                      "bad size (width and height must be at least 1)"},
    RefusalReasonCase{"ZeroWidth", BmpBuilder().Size(0, 4).Build(), "bad size (width and height must be at least 1)"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Cli, OverwriteLetsAFileReplaceItsOwnInput) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(8, 8));
    const std::vector<uint8_t> expected = Framed(dir.File("a.bmp"), dir);
    // With --overwrite, -o . may put a.bmp's output onto a.bmp itself; BatchRefusesItsInputs shows
    // this refused without the flag.
    EXPECT_EQ(Bmpframe(dir, "--overwrite -o . a.bmp").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), expected);
}

// out/a.bmp is another name (a hard link) of the input b.bmp: writing a's
// output there would change b while it may be read, so it is refused even
// with --overwrite, and b is framed all the same.
TEST(Cli, NeverWritesOntoAnotherInputUnderAnotherName) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(8, 8));
    WriteBytes(dir.File("b.bmp"), Sample(9, 5));
    const std::vector<uint8_t> original = ReadBytes(dir.File("b.bmp"));
    std::filesystem::create_directory(dir.File("out"));
    // The hard link makes out/a.bmp and b.bmp one file, so comparing names alone could not tell
    // that out/a.bmp is an input.
    std::filesystem::create_hard_link(dir.File("b.bmp"), dir.File("out/a.bmp"));
    const ToolRun run = Bmpframe(dir, "--overwrite -j 1 -o out a.bmp b.bmp");
    // Status 3 for the refused write, yet b.bmp is left as it was and is still framed into
    // out/b.bmp.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write out/a.bmp: it is the input b.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("b.bmp")), original);
    EXPECT_EQ(ReadBytes(dir.File("out/b.bmp")), Framed(dir.File("b.bmp"), dir));
}

TEST(Cli, TwoInputsOfOneNameGiveOneOutput) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("x"));
    std::filesystem::create_directory(dir.File("y"));
    WriteBytes(dir.File("x/a.bmp"), Sample(8, 8));
    WriteBytes(dir.File("y/a.bmp"), Sample(6, 3));
    const ToolRun run = Bmpframe(dir, "-o out x/a.bmp y/a.bmp");
    // Both inputs map to out/a.bmp. The first, x/a.bmp, keeps it and the second is refused with
    // status 3, so out/a.bmp holds x's framing.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write out/a.bmp: it is already the output of x/a.bmp"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out/a.bmp")), Framed(dir.File("x/a.bmp"), dir));
}

TEST(Cli, HelpAndVersion) {
    TempDir dir;
    const ToolRun help = Bmpframe(dir, "--help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can only match at the start, so this asserts the help text begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("Usage: bmpframe", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--overwrite"), std::string::npos);
    EXPECT_EQ(Bmpframe(dir, "-h").out, help.out);
    const ToolRun version = Bmpframe(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("bmpframe ") + VELMORA_VERSION + "\n");
    // Pins the version string the build defines, which the --version line must carry after the
    // name.
    EXPECT_EQ(std::string(VELMORA_VERSION), "1.0.0.1");
}
}  // namespace

namespace {
// Runs bmpframe under `script`, so that its stderr is a terminal.
ToolRun BmpframeOnATerminal(const TempDir& dir, const std::string& arguments) {
    // script runs the command on a pseudo-terminal: -q drops its own messages, -e returns the
    // command's status and -c gives the command. Everything the tool writes, stdout and stderr
    // alike, lands in .terminal, so out holds both and err stays empty.
    const std::string command = "cd '" + dir.Path() + "' && script -qec \"" + BmpframeCommand() + " " + arguments +
                                "\" /dev/null >'" + dir.File(".terminal") + "' 2>&1";
    // The result is a wait status, decoded as in Outcome, but no signal is recorded here.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(dir.File(".terminal")), ""};
}

TEST(Cli, DrawsAProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    // Skipped where the script program is missing, since no terminal can be made then.
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no 'script' to make a terminal";
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    WriteBytes(dir.File("b.bmp"), Sample(5, 3));
    const ToolRun shown = BmpframeOnATerminal(dir, "-j 1 -o out a.bmp b.bmp");
    EXPECT_EQ(shown.status, 0);
    // The bar's closing bracket and count after the last file; the rest of its drawing is not
    // pinned.
    EXPECT_NE(shown.out.find("] 2/2"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("framed 2 of 2 files"), std::string::npos) << shown.out;
    // A second directory, out2, since the first run's outputs now exist and bmpframe refuses to
    // replace an existing file without -f.
    const ToolRun quiet = BmpframeOnATerminal(dir, "--quiet -o out2 a.bmp b.bmp");
    EXPECT_EQ(quiet.status, 0);
    // --quiet drops both the bar and the summary even on a terminal.
    EXPECT_EQ(quiet.out, "");
}
}  // namespace
