// A batch fed what it should not be: inputs that are not files, names that
// would drive the terminal, and too little memory for its threads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
// Waits at most a minute for the run, then kills it: a batch that hangs
// fails the test instead of hanging it.
ToolRun FinishWithin(pid_t child, const TempDir& dir) {
    for (int i = 0; i < 12000; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(dir.File(".stdout")),
                        Text(dir.File(".stderr"))};
            if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    ADD_FAILURE() << "bmpframe did not end within a minute";
    return FinishBmpframe(child, dir);
}

bool MakeSocket(const std::string& path) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(listener);  // the socket file stays
    return bound;
}

struct NotAFileCase {
    const char* name;
    const char* input;  // below the test's folder, or an absolute path
    const char* reason;
};

class CliBatchInput : public ::testing::TestWithParam<NotAFileCase> {};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

// Each is refused before it is opened, and the file after it is framed all
// the same; a FIFO no one writes would otherwise block its worker for good.
TEST_P(CliBatchInput, WhatIsNotAFileIsRefusedBeforeOpening) {
    const NotAFileCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("good.bmp"), Sample(6, 6));
    ASSERT_EQ(mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocket(dir.File("socket.bmp")));
    fs::create_directory(dir.File("folder.bmp"));
    const ToolRun run = FinishWithin(StartBmpframe(dir, std::string("-q -j 1 -o out ") + c.input + " good.bmp"), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "bmpframe: " + std::string(c.input) + ": " + c.reason + "\n");
    EXPECT_EQ(ReadBytes(dir.File("out/good.bmp")), Framed(dir.File("good.bmp"), dir));
}

INSTANTIATE_TEST_SUITE_P(Inputs, CliBatchInput, ::testing::Values(
    NotAFileCase{"Fifo", "fifo.bmp", "not a regular file (a FIFO); a batch reads only files"},
    NotAFileCase{"CharacterDevice", "/dev/null", "not a regular file (a character device); a batch reads only files"},
    NotAFileCase{"Socket", "socket.bmp", "not a regular file (a socket); a batch reads only files"},
    NotAFileCase{"Directory", "folder.bmp", "is a directory"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The single-file form reads a FIFO: pipes are a feature there.
TEST(CliSingleInput, ReadsAFifo) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(7, 3));
    ASSERT_EQ(mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
    std::thread writer([&] { WriteBytes(dir.File("fifo.bmp"), ReadBytes(dir.File("a.bmp"))); });
    const ToolRun run = Bmpframe(dir, "fifo.bmp out.bmp");
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), Framed(dir.File("a.bmp"), dir));
}

// ESC [ 2 J clears a terminal; a newline would fake a line of its own.
TEST(CliNames, ControlCharactersInNamesAreShownEscaped) {
    TempDir dir;
    const ToolRun run = Bmpframe(dir, "-o out \"$(printf 'bad\\033[2J.bmp')\" \"$(printf 'two\\nlines.bmp')\" "
                                      "\"$(printf 'c1\\302\\233.bmp')\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bmpframe: 'bad\\x1b[2J.bmp': cannot open the file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bmpframe: 'two\\x0alines.bmp': cannot open the file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bmpframe: 'c1\\xc2\\x9b.bmp': cannot open the file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\033'), std::string::npos);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4);  // three messages and the summary
}

// Under a small address-space cap most of the eight workers cannot start:
// the batch goes on with those that did, and nothing aborts.
TEST(CliResources, WorkersThatCannotStartDoNotAbortTheBatch) {
    if (Sanitized) GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space cap";
    if (Emulated) GTEST_SKIP() << "the emulator does not pass an address-space cap on";
    TempDir dir;
    std::string names;
    for (int32_t i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bmp";
        WriteBytes(dir.File(name), Sample(20, 20));
        names += " " + name;
    }
    // Room for the program and a thread or two of 8 MiB stacks, not for eight.
    const pid_t child = StartBmpframe(dir, "-q -j 8 -o out" + names, [] {
        const rlimit limit{40u << 20, 40u << 20};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    });
    const ToolRun run = FinishWithin(child, dir);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(FileExists(dir.File("out/f" + std::to_string(i) + ".bmp"))) << i;
}
}  // namespace
