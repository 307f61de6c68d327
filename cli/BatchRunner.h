#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OutputFile.h"

// One file to frame, or the reason its output is refused before any work.
struct Job {
    std::string input;
    std::string output;
    std::string refusal;
    bool inputRefused = false;  // the refusal is the input's (counted as not read), not the output's
};

struct RunOptions {
    int32_t threads = 1;
    bool progress = false;
    OutputOptions output;
};

struct BatchCounts {
    int32_t framed = 0;
    int32_t readFailed = 0;
    int32_t writeFailed = 0;  // refused outputs included
    int32_t signal = 0;       // the signal that interrupted the run, or 0
};

// The same file under any of its names (hard and symbolic links, "a/../b"):
// device and inode; empty for a file that does not exist.
std::string FileIdentity(const std::string& path);

// The batch form: every input framed into `outputDirectory` under its own
// file name. An output may replace its own input only with `overwrite`, and
// never another input of the batch, which another thread may be reading.
std::vector<Job> PlanBatch(const std::vector<std::string>& inputs, const std::string& outputDirectory, bool overwrite);

// Frames the jobs on `threads` threads, reporting each failure on stderr and
// going on with the rest, until all are done or a signal arrives (see
// Interrupts.h); the main thread only waits.
BatchCounts RunJobs(const std::vector<Job>& jobs, const RunOptions& options);
