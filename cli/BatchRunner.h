#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "Shard.h"

class Report;

// One file to frame, or the reason its output is refused before any work.
struct Job {
    std::string input;
    std::string output;
    std::string refusal;
    bool inputRefused = false;  // the refusal is the input's (counted as not read), not the output's
    bool makeFolders = false;   // the output's folders below the output folder are made when missing
};

struct RunOptions {
    std::string outputDirectory;  // where the jobs' folders are made
    int32_t threads = 1;
    bool progress = false;
    bool strict = false;        // a warning fails its file
    bool skipExisting = false;  // an output that exists as a regular file is left as it is
    std::shared_ptr<Report> report;  // a line for every job, when set
    OutputOptions output;
};

struct BatchCounts {
    int32_t framed = 0;
    int32_t skipped = 0;  // their outputs existed (RunOptions::skipExisting)
    int32_t readFailed = 0;
    int32_t writeFailed = 0;  // refused outputs included
    int32_t withWarnings = 0;
    int32_t variants = 0;     // framed files read as RLE, 32-bit masks, top-down rows or OS/2 headers
    int32_t jobs = 0;         // files to frame, each input once
    int32_t signal = 0;       // the signal that interrupted the run, or 0
};

// The same file under any of its names (hard and symbolic links, "a/../b"):
// device and inode (on Windows volume and file index); not known for a file
// that does not exist.
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;
    bool known = false;
    bool operator==(const FileId& other) const {
        return known && other.known && device == other.device && index == other.index;
    }
};
FileId IdentityOf(const std::string& path);

struct BatchPlan {
    std::string outputDirectory;
    bool overwrite = false;  // an output may replace its own input
    bool keepPaths = false;  // outputs keep the inputs' paths below `base`
    std::string base;        // empty: the current folder
    Shard shard;             // the jobs returned: those of this shard
};

// The batch form: every input framed into the output folder under its own
// file name, or its path below the base. The same file given twice is framed
// once. An output may replace its own input only with `overwrite`, and never
// another input of the batch, which another thread, or the task of another
// shard, may be reading. Only the jobs of the plan's shard are returned;
// inputs that would write one output share a key, hence a shard, where all
// but the first are refused.
std::vector<Job> PlanBatch(std::vector<std::string> inputs, const BatchPlan& plan);

// The CPUs this process may run on (its affinity set), at least 1.
int32_t AvailableCpus();

// Frames the jobs on `threads` threads, reporting each failure on stderr (and
// each job in the report) and going on with the rest, until all are done or a
// signal arrives (see Interrupts.h); the main thread only waits. After a
// signal the report gets a line for each job that has none yet.
BatchCounts RunJobs(std::vector<Job> jobs, const RunOptions& options);
