#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

// How a run of bmpframe ended and what it printed.
struct ToolRun {
    int status;  // the exit status, or -1 when it died by a signal
    std::string out;
    std::string err;
    int signal = 0;  // the signal it died by, or 0
};

std::string Text(const std::string& path);

// The shell words that start bmpframe, or the program at `path` standing in
// for it: through the emulator in a cross build.
std::string BmpframeCommand(const std::string& path = VELMORA_BMPFRAME);

// Runs bmpframe with `arguments` (already quoted for the shell) in `dir`.
ToolRun Bmpframe(const TempDir& dir, const std::string& arguments);

// Starts bmpframe in `dir` without waiting for it, after running `inChild`
// in the child (a false result ends the child with status 126); the output
// goes to files read by FinishBmpframe.
pid_t StartBmpframe(const TempDir& dir, const std::string& arguments, const std::function<bool()>& inChild = {},
                    const std::string& command = BmpframeCommand());
ToolRun FinishBmpframe(pid_t process, const TempDir& dir);

// A 24-bit image whose pixels differ from their neighbours.
std::vector<uint8_t> Sample(int32_t width, int32_t height);

// The bytes the library writes for `input` framed.
std::vector<uint8_t> Framed(const std::string& input, const TempDir& dir);
