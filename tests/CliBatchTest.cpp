// The batch form as people use it on many files: lists of names, kept
// folders, workers from the CPU set, warnings, and options as they are typed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
// Copied through begin and end, so the NUL separators of a list are written too.
void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

// Names a shell, xargs or a line-based list would trip over.
const std::vector<std::string> AwkwardNames = {"plain.bmp", "my holiday.bmp", "it's.bmp", "\"quoted\".bmp",
                                               "-dash.bmp", "new\nline.bmp"};

TEST(CliFileList, NulSeparatedListFromStandardInputFramesEveryName) {
    TempDir dir;
    std::string list;
    for (const std::string& name : AwkwardNames) {
        WriteBytes(dir.File(name), Sample(5, 4));
        // Each name ends in '\0', so the newline in "new\nline.bmp" stays part of a name.
        list += name + '\0';
    }
    WriteText(dir.File("list"), list);
    // "-" after --files-from reads the list from standard input, which the shell redirects from
    // the list file.
    const ToolRun run = Bmpframe(dir, "-q -0 --files-from - -o out < list");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : AwkwardNames)
        EXPECT_EQ(ReadBytes(dir.File("out/" + name)), Framed(dir.File(name), dir)) << name;
}

TEST(CliFileList, LineSeparatedListFileAddsToTheCommandLine) {
    TempDir dir;
    for (const char* name : {"a.bmp", "b c.bmp", "d.bmp"}) WriteBytes(dir.File(name), Sample(4, 4));
    // The empty line is skipped. Two files come from the list and d.bmp from the command line,
    // three in all.
    WriteText(dir.File("list.txt"), "a.bmp\n\nb c.bmp\n");
    const ToolRun run = Bmpframe(dir, "--files-from list.txt -o out d.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "framed 3 of 3 files\n");
    for (const char* name : {"a.bmp", "b c.bmp", "d.bmp"}) EXPECT_TRUE(FileExists(dir.File(std::string("out/") + name)));
}

// A list written on Windows ends its lines in CR LF; a "-" in a list is a
// file named so, never standard input.
TEST(CliFileList, LinesEndingInCrLfAndADashEntry) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    WriteBytes(dir.File("b.bmp"), Sample(3, 5));
    WriteText(dir.File("list.txt"), "a.bmp\r\n-\r\nb.bmp\r\n");
    // Standard input is a.bmp, so a "-" taken as standard input would be framed. Instead ./- fails
    // to open, giving status 1, while a.bmp and b.bmp are still framed, which shows each CR was
    // dropped.
    const ToolRun run = Bmpframe(dir, "--files-from list.txt -o out < a.bmp");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bmpframe: ./-: cannot open the file"), std::string::npos) << run.err;
    EXPECT_TRUE(FileExists(dir.File("out/a.bmp")));
    EXPECT_TRUE(FileExists(dir.File("out/b.bmp")));
    EXPECT_FALSE(fs::exists(dir.File("out/-")));
}

TEST(CliFileList, AListThatCannotBeReadIsAnError) {
    TempDir dir;
    const ToolRun run = Bmpframe(dir, "--files-from missing.txt -o out");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read the file list missing.txt: No such file or directory"), std::string::npos)
        << run.err;
}

// Same-named files in two folders keep their folders, so neither is lost.
TEST(CliKeepPaths, SameNamesInTwoFoldersGetTwoOutputs) {
    TempDir dir;
    fs::create_directories(dir.File("photos/2019"));
    fs::create_directories(dir.File("photos/2020"));
    WriteBytes(dir.File("photos/2019/img1.bmp"), Sample(6, 4));
    WriteBytes(dir.File("photos/2020/img1.bmp"), Sample(4, 6));
    // The second path begins with ./ yet is still written at out/photos/2020/img1.bmp.
    const ToolRun run = Bmpframe(dir, "--keep-paths -o out photos/2019/img1.bmp ./photos/2020/img1.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* year : {"2019", "2020"}) {
        const std::string path = std::string("photos/") + year + "/img1.bmp";
        EXPECT_EQ(ReadBytes(dir.File("out/" + path)), Framed(dir.File(path), dir)) << path;
    }
    // Without it, the second of one name is refused as before.
    EXPECT_EQ(Bmpframe(dir, "-o flat photos/2019/img1.bmp photos/2020/img1.bmp").status, 3);
}

#if !defined(_WIN32)
// Outside Windows a backslash is a character of a file name like any other:
// the output is made beside the others, not in a folder named by its start.
TEST(CliNames, ABackslashIsPartOfTheName) {
    TempDir dir;
    WriteBytes(dir.File("back\\slash.bmp"), Sample(5, 3));
    EXPECT_EQ(Bmpframe(dir, "-o out 'back\\slash.bmp'").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("out/back\\slash.bmp")), Framed(dir.File("back\\slash.bmp"), dir));
    // With two names and no -o, the second name is the output file, and its backslash is also
    // kept.
    EXPECT_EQ(Bmpframe(dir, "'back\\slash.bmp' 'framed\\one.bmp'").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("framed\\one.bmp")), Framed(dir.File("back\\slash.bmp"), dir));
}
#endif

TEST(CliKeepPaths, PathsAreTakenBelowTheBase) {
    TempDir dir;
    fs::create_directories(dir.File("photos/2019"));
    WriteBytes(dir.File("photos/2019/a.bmp"), Sample(5, 5));
    WriteBytes(dir.File("outside.bmp"), Sample(5, 5));
    const ToolRun run =
        Bmpframe(dir, "--keep-paths --base photos -o out photos/2019/a.bmp '" + dir.File("outside.bmp") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(FileExists(dir.File("out/2019/a.bmp")));
    EXPECT_NE(run.err.find("outside.bmp: not below the base folder photos"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir.File("outside.bmp.bmp")));
}

// A link planted among the kept folders would lead the output elsewhere.
TEST(CliKeepPaths, AFolderLinkInTheOutputIsRefused) {
    TempDir dir;
    fs::create_directories(dir.File("photos"));
    fs::create_directories(dir.File("elsewhere"));
    WriteBytes(dir.File("photos/a.bmp"), Sample(5, 5));
    fs::create_directories(dir.File("out"));
    // out/photos is a relative link to ../elsewhere. Following it would write into elsewhere,
    // which must stay empty.
    fs::create_directory_symlink("../elsewhere", dir.File("out/photos"));
    const ToolRun run = Bmpframe(dir, "--keep-paths -o out photos/a.bmp");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write below out/photos: it is a symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
}

// 10,000 files through a NUL-separated list into kept folders: each framed
// once, and bmpframe's memory grows by a few hundred bytes a file.
TEST(CliFileList, TenThousandFilesEachFramedOnceInLittleMemory) {
    TempDir dir;
    const std::vector<uint8_t> tiny = Sample(2, 2);
    // Creates count files spread over ten subfolders with names such as "few/d3/it's 13.bmp". It
    // returns the child's peak resident size from wait4's rusage, where ru_maxrss is counted in
    // kilobytes on Linux.
    const auto runWith = [&](int32_t count, const std::string& folder) {
        std::string list;
        for (int32_t i = 0; i < count; ++i) {
            const std::string name = folder + "/d" + std::to_string(i % 10) + "/it's " + std::to_string(i) + ".bmp";
            fs::create_directories(fs::path(dir.File(name)).parent_path());
            WriteBytes(dir.File(name), tiny);
            list += name + '\0';
        }
        WriteText(dir.File(folder + ".list"), list);
        const pid_t child = StartBmpframe(dir, "-q -j 2 -0 --files-from " + folder + ".list --keep-paths -o out");
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Text(dir.File(".stderr"));
        return int64_t{usage.ru_maxrss} * 1024;
    };
    const int64_t small = runWith(1000, "few");
    const int64_t large = runWith(10000, "many");
    // Both runs write into the same out folder, so 1,000 + 10,000 outputs are expected.
    size_t outputs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("out")))
        outputs += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(outputs, 11000u);
    EXPECT_EQ(ReadBytes(dir.File("out/many/d7/it's 9997.bmp")), Framed(dir.File("many/d7/it's 9997.bmp"), dir));
    if (!Sanitized && !Emulated) {
        // The extra 9,000 files may cost at most 600 bytes each, 5.4 MB in all.
        EXPECT_LT(large - small, 9000 * 600) << "bytes for 9,000 more files";
    }
}

// The threads of process `pid` now; 0 once it has ended.
int32_t Threads(pid_t pid) {
    // Counts the entries of /proc/<pid>/task, leaving out "." and "..". Once the process is gone
    // the folder cannot be opened.
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) return 0;
    int32_t count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

class CliWorkers : public ::testing::TestWithParam<const char*> {};

// On one CPU of the set, the default and -j 0 are one worker: with the main
// thread and the one that watches for signals, three threads.
TEST_P(CliWorkers, FollowTheCpuSet) {
    if (Emulated) GTEST_SKIP() << "the emulator's own threads hide bmpframe's";
    if (Sanitized) GTEST_SKIP() << "a sanitizer's runtime adds threads of its own";
    TempDir dir;
    std::string names;
    // Thirty 600 x 600 files keep bmpframe busy long enough to be sampled.
    for (int32_t i = 0; i < 30; ++i) {
        WriteBytes(dir.File("f" + std::to_string(i) + ".bmp"), Sample(600, 600));
        names += " f" + std::to_string(i) + ".bmp";
    }
    // The lambda narrows its caller's CPU set to the one CPU sched_getcpu reports, and returns
    // whether that succeeded.
    const pid_t child = StartBmpframe(dir, std::string(GetParam()) + " -q -o out" + names, [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    });
    int32_t most = 0;
    // Samples every 200 µs, at most 20,000 times, until the last output appears, and keeps the
    // largest thread count seen.
    for (int i = 0; i < 20000 && !FileExists(dir.File("out/f29.bmp")); ++i) {
        most = std::max(most, Threads(child));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(FinishBmpframe(child, dir).status, 0);
    // At least 2 allows for a sample that misses the worker. At most 3 is the main thread, the
    // signal watcher and one worker.
    EXPECT_GE(most, 2);
    EXPECT_LE(most, 3);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CliWorkers, ::testing::Values("", "-j 0"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                             // An empty parameter cannot name a test, so the two instances are
                             // called Default and Zero.
                             return std::string(*test.param == '\0' ? "Default" : "Zero");
                         });

// Whether the second name is a hard or a symbolic link, the extra options, and both expected
// output paths below out.
struct LinkCase {
    const char* name;
    bool hard;
    const char* options;
    const char* firstOutput;
    const char* secondOutput;
};

// googletest prints a parameter through PrintTo, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class CliLinkedInputs : public ::testing::TestWithParam<LinkCase> {};

// One file under two names is framed under both: only the same name twice
// is merged.
TEST_P(CliLinkedInputs, GetAnOutputEach) {
    const LinkCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.File("p/x"));
    fs::create_directories(dir.File("p/y"));
    WriteBytes(dir.File("p/x/one.bmp"), Sample(5, 3));
    // The symbolic link is relative to p/y, so ../x/one.bmp reaches the first file.
    if (c.hard) fs::create_hard_link(dir.File("p/x/one.bmp"), dir.File("p/y/two.bmp"));
    else fs::create_symlink("../x/one.bmp", dir.File("p/y/two.bmp"));
    const ToolRun run = Bmpframe(dir, std::string(c.options) + " -o out p/x/one.bmp p/y/two.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "framed 2 of 2 files\n");
    EXPECT_EQ(ReadBytes(dir.File(std::string("out/") + c.firstOutput)), Framed(dir.File("p/x/one.bmp"), dir));
    EXPECT_EQ(ReadBytes(dir.File(std::string("out/") + c.secondOutput)), Framed(dir.File("p/x/one.bmp"), dir));
}

INSTANTIATE_TEST_SUITE_P(Links, CliLinkedInputs, ::testing::Values(
    LinkCase{"HardFlat", true, "", "one.bmp", "two.bmp"},
    LinkCase{"SymbolicFlat", false, "", "one.bmp", "two.bmp"},
    LinkCase{"HardKeptPaths", true, "--keep-paths", "p/x/one.bmp", "p/y/two.bmp"},
    LinkCase{"SymbolicKeptPaths", false, "--keep-paths", "p/x/one.bmp", "p/y/two.bmp"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct WarningCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* warning;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

// A 2 x 1 file at 16 bits with compression 3 (BI_BITFIELDS) and 5-5-5 masks. Read little-endian,
// its pixels are 0x8000, only the alpha bit, and 0x7FFF, all colour bits.
std::vector<uint8_t> Argb1555() {
    BmpBuilder builder = BmpBuilder()
                             .BitCount(16)
                             .Compression(3)
                             .Masks(0x7C00, 0x03E0, 0x001F)
                             .Offset(FileHeaderSize + V5InfoHeaderSize)
                             .Size(2, 1)
                             .Rows({0x00, 0x80, 0xFF, 0x7F});
    std::vector<uint8_t> bytes = builder.Build();
    const uint32_t alpha = 0x8000;
    // The offset already skips a V5 header. Patching biSize and writing the mask 0x8000
    // little-endian gives the file an alpha field.
    bytes[FileOffset::biSize] = uint8_t(V5InfoHeaderSize);  // a V5 header, which holds an alpha mask
    for (uint32_t i = 0; i < 4; ++i) bytes[FileOffset::AlphaMask + i] = uint8_t(alpha >> (8 * i));
    return bytes;
}

class CliWarning : public ::testing::TestWithParam<WarningCase> {};

// A warning says what was lost and changes no byte; --strict fails the file.
TEST_P(CliWarning, SaysWhatWasLostAndStrictFailsTheFile) {
    // The default run must warn, frame anyway with status 0 and write bytes equal to Framed's. The
    // --strict run must fail with status 1 and write nothing.
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), GetParam().file);
    const ToolRun run = Bmpframe(dir, "-o out in.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, std::string("bmpframe: warning: in.bmp: ") + GetParam().warning +
                           "\nframed 1 of 1 file; 1 file with warnings\n");
    EXPECT_EQ(ReadBytes(dir.File("out/in.bmp")), Framed(dir.File("in.bmp"), dir));
    const ToolRun strict = Bmpframe(dir, "--strict -o strict in.bmp");
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find(std::string("bmpframe: in.bmp: ") + GetParam().warning + " (--strict)"),
              std::string::npos)
        << strict.err;
    EXPECT_FALSE(FileExists(dir.File("strict/in.bmp")));
}

// CutShort: 36 bytes make three rows of 12, and the cut keeps one, so 2 of 3 rows are missing.
// SixteenBitCutShort: rows are 4 bytes each, and the cut keeps one row plus one byte; the partial
// row counts as missing, again 2 of 3. The masks 0xFF00 and 0x00FF are 8-bit fields.
// SixteenBitAlpha expects both of its warnings joined by "; ".
INSTANTIATE_TEST_SUITE_P(Files, CliWarning, ::testing::Values(
    WarningCase{"CutShort",
                BmpBuilder().Size(3, 3).Rows(std::vector<uint8_t>(36, 9)).TruncateTo(HeadersSize + 12).Build(),
                "the file ends early: 2 of 3 rows are missing and were filled white"},
    WarningCase{"SixteenBitCutShort",
                BmpBuilder()
                    .BitCount(16)
                    .Size(2, 3)
                    .Rows(std::vector<uint8_t>(12, 0x21))
                    .TruncateTo(HeadersSize + 4 + 1)
                    .Build(),
                "the file ends early: 2 of 3 rows are missing and were filled with its last pixel (black if it has "
                "none)"},
    WarningCase{"CalibratedColourSpace", BmpBuilder().HeaderSize(124).Size(1, 1).Rows({1, 2, 3, 0}).Build(),
                "the colour space its 124-byte header names is not kept: a 40-byte header, read as sRGB, is written"},
    WarningCase{"SixteenBitFieldWiderThanWritten",
                BmpBuilder().BitCount(16).Compression(BI_BITFIELDS).Masks(0xFF00, 0x00FF, 0).Size(1, 1).Rows({1, 2, 0, 0})
                    .Build(),
                "its 16-bit colour fields are wider than 5-6-5 and are cut to 5-6-5"},
    WarningCase{"SixteenBitAlpha", Argb1555(),
                "its 16-bit alpha is not kept: 16-bit files are written as 5-6-5 colour; the colour space its "
                "124-byte header names is not kept: a 40-byte header, read as sRGB, is written"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What most tools write by default, a long header saying sRGB, loses
// nothing a 40-byte header does not say: no warning, and --strict frames it.
TEST(CliWarnings, AnSrgbHeaderIsNoLoss) {
    TempDir dir;
    std::vector<uint8_t> file = BmpBuilder().HeaderSize(124).Size(1, 1).Rows({1, 2, 3, 0}).Build();
    const uint32_t srgb = 0x73524742;
    // The value is written little-endian into the header's colour-space field, and with it even
    // --strict frames the file.
    for (uint32_t i = 0; i < 4; ++i) file[FileOffset::bV4CSType + i] = uint8_t(srgb >> (8 * i));
    WriteBytes(dir.File("in.bmp"), file);
    const ToolRun run = Bmpframe(dir, "--strict -o out in.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "framed 1 of 1 file\n");
}

TEST(CliOptions, BundledShortOptions) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    // -qj2 bundles -q and -j 2, and -oout attaches its value. With -q, stdout and stderr stay
    // empty.
    const ToolRun run = Bmpframe(dir, "-qj2 -oout a.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(FileExists(dir.File("out/a.bmp")));
}

TEST(CliOptions, HelpAndVersionWinOverAnythingElse) {
    TempDir dir;
    // Help is printed with status 0 despite the unknown --bogus and the bad value of -j. Below,
    // version is printed despite three stray names.
    const ToolRun help = Bmpframe(dir, "--bogus --help -j x");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: bmpframe", 0), 0u);
    EXPECT_EQ(Bmpframe(dir, "a b c --version").out, std::string("bmpframe ") + VELMORA_VERSION + "\n");
}

TEST(CliOptions, ARepeatedOptionWithAnotherValueIsNamed) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    // The last -o wins with a warning, and the first folder is never created.
    const ToolRun run = Bmpframe(dir, "-o first -o second a.bmp");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("bmpframe: warning: -o given twice; using second\n"), std::string::npos) << run.err;
    EXPECT_TRUE(FileExists(dir.File("second/a.bmp")));
    EXPECT_FALSE(fs::exists(dir.File("first")));
}

// One run's arguments, its exit status, its whole stderr and the file that must hold a.bmp framed.
struct StderrCase {
    const char* name;
    const char* arguments;
    int status;
    const char* err;      // all of stderr
    const char* written;  // a file that must hold a.bmp framed, or ""
};

void PrintTo(const StderrCase& c, std::ostream* out) { *out << "bmpframe " << c.arguments; }

class CliStderr : public ::testing::TestWithParam<StderrCase> {};

// a.bmp is a BMP file.
TEST_P(CliStderr, SaysExactlyThis) {
    const StderrCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    const ToolRun run = Bmpframe(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    // An empty name means no output is checked.
    if (*c.written != '\0') {
        EXPECT_EQ(ReadBytes(dir.File(c.written)), Framed(dir.File("a.bmp"), dir));
    }
}

// a.bmp, ./a.bmp and a.bmp again count as one file. A quoted empty name fails with status 1 and is
// shown as ''.
INSTANTIATE_TEST_SUITE_P(Runs, CliStderr, ::testing::Values(
    StderrCase{"OutputNotNamedBmp", "a.bmp out.png", 0,
               "bmpframe: warning: out.png does not end in .bmp; it is written as a BMP file all the same\n", "out.png"},
    StderrCase{"SameFileGivenTwice", "-o out a.bmp ./a.bmp a.bmp", 0, "framed 1 of 1 file\n", "out/a.bmp"},
    StderrCase{"EmptyNameQuoted", "-q -o out ''", 1,
               "bmpframe: '': cannot open the file (No such file or directory)\n", ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// In a terminal 30 columns wide every redraw fits one line, so it is redrawn
// in place instead of wrapping.
TEST(CliProgress, TheBarFitsANarrowTerminal) {
    TempDir dir;
    std::string names;
    for (int32_t i = 0; i < 12; ++i) {
        WriteBytes(dir.File("f" + std::to_string(i) + ".bmp"), Sample(4, 4));
        names += " f" + std::to_string(i) + ".bmp";
    }
    // script runs bmpframe on a pseudo-terminal so the progress bar is drawn, and stty narrows it
    // to 30 columns. Everything shown is saved in .terminal.
    const std::string command = "cd '" + dir.Path() + "' && script -qec \"stty cols 30; " + BmpframeCommand() +
                                " -j 1 -o out" + names + "\" /dev/null > .terminal 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string screen = Text(dir.File(".terminal"));
    EXPECT_NE(screen.find("12/12"), std::string::npos) << screen;
    size_t longest = 0;
    size_t start = 0;
    // Splits the screen text at every CR and LF. The pass at == size closes the last piece, and no
    // piece may reach 30 characters.
    for (size_t at = 0; at <= screen.size(); ++at) {
        if (at < screen.size() && screen[at] != '\r' && screen[at] != '\n') continue;
        longest = std::max(longest, at - start);
        start = at + 1;
    }
    EXPECT_LT(longest, 30u) << screen;
}
}  // namespace
