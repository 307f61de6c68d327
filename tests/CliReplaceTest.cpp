// bmpframe never loses a file: outputs are written beside the destination and
// renamed over it only when complete, so failures, kills and signals leave
// the old file; pipes, links, devices and terminals are handled as a user of
// command-line tools expects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* TemporaryMarker = ".bmpframe-";

// The files in `folder` that a run left besides the test's own (.stdout,
// .stderr, .expected.bmp and the names in `expected`).
std::vector<std::string> Leftovers(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == ".stdout" || name == ".stderr" || name == ".expected.bmp") continue;
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
    }
    return left;
}

std::string TemporaryFileIn(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(TemporaryMarker) != std::string::npos) return entry.path().string();
    return std::string();
}

mode_t Mode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Checks `condition` every millisecond for at most a minute.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Opens the FIFO's writing end once bmpframe has opened it to read, which is
// where it then waits for data; -1 when it never does.
int WriterOnceReaderWaits(const std::string& fifo) {
    int writer = -1;
    Eventually([&] {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    });
    return writer;
}

TEST(CliReplace, AFileSizeLimitWhileFramingInPlaceLeavesTheInputAsItWas) {
    TempDir dir;
    WriteBytes(dir.File("photo.bmp"), Sample(300, 300));  // 270,054 bytes
    const std::vector<uint8_t> original = ReadBytes(dir.File("photo.bmp"));
    const pid_t child = StartBmpframe(dir, "photo.bmp photo.bmp", [] {
        const rlimit limit{100 * 1024, 100 * 1024};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write photo.bmp: write failed (File too large)"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("photo.bmp")), original);
    EXPECT_EQ(Leftovers(dir.Path(), {"photo.bmp"}), std::vector<std::string>());
}

// However late the kill comes, the photo is either untouched or completely
// framed, and nothing but one recognisable temporary file can be left.
TEST(CliReplace, AKillWhileWritingInPlaceLeavesTheOldOrTheNewFile) {
    TempDir dir;
    WriteBytes(dir.File("big.bmp"), Sample(4000, 3000));
    const std::vector<uint8_t> original = ReadBytes(dir.File("big.bmp"));
    const std::vector<uint8_t> framed = Framed(dir.File("big.bmp"), dir);
    fs::remove(dir.File(".expected.bmp"));
    for (const uintmax_t grownTo : {uintmax_t{0}, uintmax_t{original.size() / 8}}) {
        SCOPED_TRACE(grownTo);
        WriteBytes(dir.File("big.bmp"), original);
        const pid_t child = StartBmpframe(dir, "big.bmp big.bmp");
        std::error_code error;
        ASSERT_TRUE(Eventually([&] {
            const std::string temporary = TemporaryFileIn(dir.Path());
            return !temporary.empty() && fs::file_size(temporary, error) > grownTo;
        })) << "no temporary file of more than " << grownTo << " bytes was seen";
        kill(child, SIGKILL);
        FinishBmpframe(child, dir);
        const std::vector<uint8_t> after = ReadBytes(dir.File("big.bmp"));
        EXPECT_TRUE(after == original || after == framed) << after.size() << " bytes";
        const std::vector<std::string> left = Leftovers(dir.Path(), {"big.bmp"});
        EXPECT_LE(left.size(), 1u);
        for (const std::string& name : left) {
            EXPECT_EQ(name.rfind(".big.bmp.bmpframe-", 0), 0u) << name;
            fs::remove(dir.File(name));
        }
    }
}

TEST(CliReplace, AnExistingOtherFileIsReplacedOnlyWithForce) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(12, 9));
    WriteBytes(dir.File("b.bmp"), Sample(5, 5));
    const std::vector<uint8_t> before = ReadBytes(dir.File("b.bmp"));
    const ToolRun refused = Bmpframe(dir, "a.bmp b.bmp");
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("use -f to replace it"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(dir.File("b.bmp")), before);
    for (const char* force : {"-f", "--force"}) {
        WriteBytes(dir.File("b.bmp"), before);
        EXPECT_EQ(Bmpframe(dir, std::string(force) + " a.bmp b.bmp").status, 0);
        EXPECT_EQ(ReadBytes(dir.File("b.bmp")), Framed(dir.File("a.bmp"), dir));
    }
}

TEST(CliReplace, AFolderNamedLikeABmpFileIsNotCreated) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    EXPECT_EQ(Bmpframe(dir, "a.bmp -o out.bmp").status, 2);
    EXPECT_FALSE(fs::exists(dir.File("out.bmp")));
    fs::create_directory(dir.File("old.bmp"));  // one the user made is used
    EXPECT_EQ(Bmpframe(dir, "-o old.bmp a.bmp").status, 0);
    EXPECT_TRUE(FileExists(dir.File("old.bmp/a.bmp")));
}

// A replaced file keeps its permission bits; a new one gets 0666 less the umask.
TEST(CliReplace, PermissionsAreKeptOrFollowTheUmask) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(6, 6));
    ASSERT_EQ(chmod(dir.File("a.bmp").c_str(), 0604), 0);
    EXPECT_EQ(Bmpframe(dir, "a.bmp a.bmp").status, 0);
    EXPECT_EQ(Mode(dir.File("a.bmp")), mode_t{0604});
    const pid_t child = StartBmpframe(dir, "a.bmp new.bmp", [] {
        umask(027);
        return true;
    });
    EXPECT_EQ(FinishBmpframe(child, dir).status, 0);
    EXPECT_EQ(Mode(dir.File("new.bmp")), mode_t{0640});
}

// As root the run drops to an ordinary user first, who may write in the
// folder but not the read-only file. That user runs a copy of bmpframe in the
// folder, since the build may lie where only its owner can reach.
TEST(CliReplace, AReadOnlyDestinationIsRefusedForAnOrdinaryUser) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    WriteBytes(dir.File("a.bmp"), Sample(6, 6));
    WriteBytes(dir.File("locked.bmp"), Sample(3, 3));
    const std::vector<uint8_t> before = ReadBytes(dir.File("locked.bmp"));
    ASSERT_EQ(chmod(dir.File("a.bmp").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.File("locked.bmp").c_str(), 0444), 0);
    for (const char* ends : {".stdout", ".stderr"}) WriteBytes(dir.File(ends), {});
    for (const char* ends : {".stdout", ".stderr"}) ASSERT_EQ(chmod(dir.File(ends).c_str(), 0666), 0);
    fs::copy_file(VELMORA_BMPFRAME, dir.File("bmpframe"));
    ASSERT_EQ(chmod(dir.File("bmpframe").c_str(), 0755), 0);
    const pid_t child = StartBmpframe(
        dir, "-f a.bmp locked.bmp", [] { return geteuid() != 0 || BecomeNobody(); },
        BmpframeCommand(dir.File("bmpframe")));
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot write locked.bmp: Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("locked.bmp")), before);
    EXPECT_EQ(Leftovers(dir.Path(), {"a.bmp", "locked.bmp", "bmpframe"}), std::vector<std::string>());
}

// The single-file form writes through a link to the file it names, which
// keeps being a link; a batch refuses a link planted in its folder.
TEST(CliReplace, SymbolicLinks) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(7, 5));
    WriteBytes(dir.File("target.bmp"), Sample(3, 3));
    fs::create_symlink("target.bmp", dir.File("link.bmp"));
    EXPECT_EQ(Bmpframe(dir, "-f a.bmp link.bmp").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.bmp")));
    EXPECT_EQ(ReadBytes(dir.File("target.bmp")), Framed(dir.File("a.bmp"), dir));

    fs::create_directory(dir.File("out"));
    WriteBytes(dir.File("elsewhere.bmp"), Sample(3, 3));
    const std::vector<uint8_t> elsewhere = ReadBytes(dir.File("elsewhere.bmp"));
    fs::create_symlink("../elsewhere.bmp", dir.File("out/a.bmp"));
    const ToolRun batch = Bmpframe(dir, "-o out a.bmp");
    EXPECT_EQ(batch.status, 3);
    EXPECT_NE(batch.err.find("cannot write out/a.bmp: it is a symbolic link"), std::string::npos) << batch.err;
    EXPECT_EQ(ReadBytes(dir.File("elsewhere.bmp")), elsewhere);
    EXPECT_TRUE(fs::is_symlink(dir.File("out/a.bmp")));

    // A dangling link would have the batch create a file outside its folder.
    WriteBytes(dir.File("b.bmp"), Sample(4, 4));
    fs::create_symlink("../outside.bmp", dir.File("out/b.bmp"));
    const ToolRun dangling = Bmpframe(dir, "-o out b.bmp");
    EXPECT_EQ(dangling.status, 3);
    EXPECT_NE(dangling.err.find("cannot write out/b.bmp: it is a symbolic link"), std::string::npos) << dangling.err;
    EXPECT_FALSE(fs::exists(dir.File("outside.bmp")));
}

// What is not a regular file is written directly: nothing there to keep.
TEST(CliReplace, AFifoAndDevNullAreWrittenDirectly) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(9, 4));
    ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] { return ReadBytes(dir.File("pipe.bmp")); });
    EXPECT_EQ(Bmpframe(dir, "a.bmp pipe.bmp").status, 0);
    EXPECT_EQ(received.get(), Framed(dir.File("a.bmp"), dir));
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe.bmp")));  // not renamed over
    EXPECT_EQ(Bmpframe(dir, "a.bmp /dev/null").status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Leftovers(dir.Path(), {"a.bmp", "pipe.bmp"}), std::vector<std::string>());
}

// --sync changes when the bytes reach the disk, not which bytes.
TEST(CliReplace, SyncWritesTheSameFiles) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(11, 7));
    const std::vector<uint8_t> expected = Framed(dir.File("a.bmp"), dir);
    EXPECT_EQ(Bmpframe(dir, "--sync -o out a.bmp").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("out/a.bmp")), expected);
    EXPECT_EQ(Bmpframe(dir, "--sync a.bmp a.bmp").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), expected);
    EXPECT_EQ(Leftovers(dir.Path(), {"a.bmp", "out"}), std::vector<std::string>());
}

TEST(CliReplace, ATerminalIsRefusedByPathAndAsStandardOutput) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string device = ptsname(terminal);
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    const ToolRun byPath = Bmpframe(dir, "a.bmp " + device);
    EXPECT_EQ(byPath.status, 3);
    EXPECT_NE(byPath.err.find("will not write a BMP file to the terminal " + device), std::string::npos) << byPath.err;
    const std::string line = "cd '" + dir.Path() + "' && " + BmpframeCommand() + " a.bmp - >" + device + " 2>.stderr";
    const int status = std::system(line.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(Text(dir.File(".stderr")).find("will not write a BMP file to a terminal"), std::string::npos);
    close(terminal);
}

TEST(CliReplace, StandardInputAndOutputGiveTheFileFormsBytes) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(13, 7));
    ASSERT_EQ(Bmpframe(dir, "a.bmp b.bmp").status, 0);
    const std::string line = "cd '" + dir.Path() + "' && cat a.bmp | " + BmpframeCommand() + " - - > piped.bmp";
    ASSERT_EQ(std::system(line.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir.File("piped.bmp")), ReadBytes(dir.File("b.bmp")));
    const ToolRun notBmp = Bmpframe(dir, "- out.bmp < /dev/null");
    EXPECT_EQ(notBmp.status, 1);
    EXPECT_NE(notBmp.err.find("standard input:"), std::string::npos) << notBmp.err;
}

TEST(CliReplace, DoubleDashEndsTheOptions) {
    TempDir dir;
    WriteBytes(dir.File("-in.bmp"), Sample(5, 6));
    EXPECT_EQ(Bmpframe(dir, "-- -in.bmp -out.bmp").status, 0);
    EXPECT_EQ(ReadBytes(dir.File("-out.bmp")), Framed(dir.File("-in.bmp"), dir));
    EXPECT_EQ(Bmpframe(dir, "-in.bmp x.bmp").status, 2);  // without it, an unknown option
}

class CliInterrupt : public ::testing::TestWithParam<int> {};

// A batch of 40 files of a few megabytes each on one thread, interrupted as
// soon as the first is written: the ones done stay, no temporary file
// remains, and the run dies by the signal it got.
TEST_P(CliInterrupt, EndsTheBatchCleanlyAndDiesByTheSignal) {
    const int signal = GetParam();
    TempDir dir;
    const std::vector<uint8_t> image = Sample(800, 800);
    std::string names;
    for (int32_t i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bmp";
        WriteBytes(dir.File(name), image);
        names += " " + name;
    }
    const pid_t child = StartBmpframe(dir, "-j 1 -o out" + names);
    ASSERT_TRUE(Eventually([&] { return FileExists(dir.File("out/f0.bmp")); }));
    kill(child, signal);
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(run.signal, signal);
    const size_t at = run.err.find("interrupted: framed ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const int framed = std::atoi(run.err.c_str() + at + 20);
    EXPECT_GE(framed, 1);
    EXPECT_LT(framed, 40);
    EXPECT_NE(run.err.find(" of 40 files; 0 could not be read, 0 could not be written, " + std::to_string(40 - framed) +
                           " not finished"),
              std::string::npos)
        << run.err;
    std::vector<std::string> written;
    for (int32_t i = 0; i < framed; ++i) written.push_back("f" + std::to_string(i) + ".bmp");
    EXPECT_EQ(Leftovers(dir.File("out"), written), std::vector<std::string>());
}

// One file, replacing another with -f, while its input is still to come.
TEST_P(CliInterrupt, LeavesTheOneFilesDestinationAsItWas) {
    const int signal = GetParam();
    TempDir dir;
    WriteBytes(dir.File("old.bmp"), Sample(5, 5));
    const std::vector<uint8_t> old = ReadBytes(dir.File("old.bmp"));
    ASSERT_EQ(mkfifo(dir.File("in.bmp").c_str(), 0600), 0);
    const pid_t child = StartBmpframe(dir, "-f in.bmp old.bmp");
    const int writer = WriterOnceReaderWaits(dir.File("in.bmp"));
    ASSERT_GE(writer, 0);
    kill(child, signal);
    const ToolRun run = FinishBmpframe(child, dir);
    close(writer);
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), old);
    EXPECT_EQ(Leftovers(dir.Path(), {"old.bmp", "in.bmp"}), std::vector<std::string>());
}

// nohup, or a background job of a script, ignores SIGHUP or SIGINT: the run
// goes on through them, as it did before it watched for signals.
TEST(CliInterruptIgnored, SignalsTheCallerIgnoresStayIgnored) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(6, 5));
    ASSERT_EQ(mkfifo(dir.File("in.bmp").c_str(), 0600), 0);
    const pid_t child = StartBmpframe(dir, "in.bmp out.bmp", [] {
        return std::signal(SIGHUP, SIG_IGN) != SIG_ERR && std::signal(SIGINT, SIG_IGN) != SIG_ERR;
    });
    const int writer = WriterOnceReaderWaits(dir.File("in.bmp"));
    ASSERT_GE(writer, 0);
    kill(child, SIGHUP);
    kill(child, SIGINT);
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("a.bmp"));
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(writer);
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("a.bmp"), dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                             return std::string(testCase.param == SIGINT    ? "Interrupt"
                                                : testCase.param == SIGTERM ? "Terminate"
                                                                        : "HangUp");
                         });
}  // namespace
