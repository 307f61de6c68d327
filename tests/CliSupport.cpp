/*
 * Runs bmpframe through /bin/sh and gathers its status, signal and printed text, and builds sample
 * images and the bytes the library makes of them. Each run's shell line sends stdout and stderr to
 * .stdout and .stderr in the temporary directory, and Outcome reads those files after the process
 * ends. StartBmpframe must be paired with FinishBmpframe, which waits for it.
 */
#include "CliSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "BMPImage.h"
#include "CircularFrame.h"

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string BmpframeCommand(const std::string& path) {
#if defined(VELMORA_EMULATOR)
    return VELMORA_EMULATOR " '" + path + "'";
#else
    return "'" + path + "'";
#endif
}

namespace {
std::string ShellLine(const TempDir& dir, const std::string& arguments, const std::string& command) {
    // exec makes the tool replace the shell, so a signal that kills it shows in the status instead
    // of being masked by the shell; arguments go in unquoted.
    return "cd '" + dir.Path() + "' && exec " + command + " " + arguments + " >'" + dir.File(".stdout") + "' 2>'" +
           dir.File(".stderr") + "'";
}

ToolRun Outcome(int status, const TempDir& dir) {
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(dir.File(".stdout")), Text(dir.File(".stderr"))};
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}
}  // namespace

ToolRun Bmpframe(const TempDir& dir, const std::string& arguments) {
    return Outcome(std::system(ShellLine(dir, arguments, BmpframeCommand()).c_str()), dir);
}

pid_t StartBmpframe(const TempDir& dir, const std::string& arguments, const std::function<bool()>& inChild,
                    const std::string& command) {
    const std::string line = ShellLine(dir, arguments, command);
    const pid_t child = fork();
    if (child == 0) {
        // Runs after fork and before exec, so a limit set here binds the shell and the tool; 127
        // means execl itself failed.
        if (inChild && !inChild()) _exit(126);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

ToolRun FinishBmpframe(pid_t process, const TempDir& dir) {
    int status = 0;
    if (waitpid(process, &status, 0) != process) ADD_FAILURE() << "bmpframe was not started";
    return Outcome(status, dir);
}

std::vector<uint8_t> Sample(int32_t width, int32_t height) {
    // Blue x * 9, green 13 times the stored row, red 200.
    const std::vector<uint8_t> rows = PatternRows(24, width, height, [](int32_t row, int64_t i) {
        const int64_t x = i / 3;
        return i % 3 == 0 ? uint8_t(x * 9) : i % 3 == 1 ? uint8_t(row * 13) : uint8_t{200};
    });
    return BmpBuilder().Size(width, height).Rows(rows).Build();
}

std::vector<uint8_t> Framed(const std::string& input, const TempDir& dir) {
    BMPImage image;
    EXPECT_TRUE(image.LoadFile(input.c_str()));
    ApplyCircularFrame(image);
    const std::string path = dir.File(".expected.bmp");
    EXPECT_TRUE(image.SaveFile(path.c_str()));
    return ReadBytes(path);
}
