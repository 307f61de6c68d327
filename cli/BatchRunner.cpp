#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string_view>
#include <unordered_map>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <sys/stat.h>
#endif

#include "FrameOne.h"
#include "Interrupts.h"
#include "Printable.h"
#include "Progress.h"
#include "Report.h"

namespace fs = std::filesystem;

#if defined(_WIN32)
// The volume and the file index, which hard links share; canonical paths
// would not see that two names are one file.
FileId IdentityOf(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FileId();
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return FileId();
    return {information.dwVolumeSerialNumber,
            uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow, true};
}
#else
FileId IdentityOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return FileId();
    return {uint64_t(status.st_dev), uint64_t(status.st_ino), true};
}
#endif

namespace {
// Why a batch input is not opened, or empty: a FIFO would block the worker
// until someone writes to it, a device may never end. A missing file is left
// to the load, which names the system's reason.
std::string InputRefusal(const std::string& input) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (error || !fs::exists(status) || fs::is_regular_file(status)) return std::string();
    if (fs::is_directory(status)) return Quoted(input) + ": is a directory";
    const char* kind = "neither a file nor a folder";
    if (fs::is_fifo(status)) kind = "a FIFO";
    if (fs::is_character_file(status)) kind = "a character device";
    if (fs::is_block_file(status)) kind = "a block device";
    if (fs::is_socket(status)) kind = "a socket";
    return Quoted(input) + ": not a regular file (" + kind + "); a batch reads only files";
}

// The input's path below the base folder, taken as written (links are not
// followed); empty when it does not lie below it.
fs::path BelowBase(const std::string& input, const std::string& base) {
    std::error_code error;
    fs::path from = fs::absolute(base.empty() ? "." : base, error).lexically_normal();
    if (!from.has_filename() && from != from.root_path()) from = from.parent_path();
    const fs::path path = fs::absolute(input, error).lexically_normal();
    const fs::path relative = path.lexically_relative(from);
    if (error || relative.empty() || *relative.begin() == ".." || relative == ".") return fs::path();
    return relative;
}

// A symbolic link or junction on Windows, where symlink_status cannot tell.
bool IsReparsePoint(const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    (void)path;
    return false;
#endif
}

// Makes the folders below the output folder that a kept path needs. A link
// among them, planted to lead the output elsewhere, is refused.
std::string MakeFolders(const std::string& outputDirectory, const std::string& folder) {
    fs::path at = outputDirectory;
    for (const fs::path& part : fs::path(folder)) {
        at /= part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (fs::is_symlink(status) || IsReparsePoint(at.string()))
            return "cannot write below " + Quoted(at.string()) + ": it is a symbolic link";
        if (fs::is_directory(status)) continue;
        if (fs::exists(status)) return "cannot write below " + Quoted(at.string()) + ": it is not a folder";
        if (!fs::create_directory(at, error) && error)
            return "cannot create the folder " + Quoted(at.string()) + ": " + error.message();
    }
    return std::string();
}

// Why the job's output must not be written, or empty. An output may replace
// only its own input, and only when asked: any other input could be in the
// middle of being read by another thread.
std::string OutputRefusal(const std::vector<Job>& jobs, size_t index, const std::vector<size_t>& inputsAtOutput,
                          bool overwrite) {
    const Job& job = jobs[index];
    for (size_t other : inputsAtOutput)
        if (other != index)
            return "cannot write " + Quoted(job.output) + ": it is the input " + Quoted(jobs[other].input);
    if (!inputsAtOutput.empty() && !overwrite)
        return "cannot write " + Quoted(job.output) + ": it is its own input (use --overwrite)";
    return std::string();
}

struct FileIdHash {
    size_t operator()(const FileId& id) const { return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15u ^ id.index); }
};
}  // namespace

std::vector<Job> PlanBatch(std::vector<std::string> inputs, const BatchPlan& plan) {
    // Planning holds, per file, the job and two small index entries: names are
    // not copied, so a list of millions costs little more than its names.
    std::vector<Job> jobs;
    jobs.reserve(inputs.size());  // no reallocation: the views below stay valid
    std::vector<FileId> identities;
    identities.reserve(inputs.size());
    std::vector<bool> inShard;
    inShard.reserve(inputs.size());
    std::unordered_map<FileId, std::vector<size_t>, FileIdHash> jobsByIdentity;
    std::unordered_map<std::string_view, size_t> jobByOutput;
    for (std::string& input : inputs) {
        Job job;
        job.input = std::move(input);
        const FileId identity = IdentityOf(job.input);
        const fs::path relative = plan.keepPaths ? BelowBase(job.input, plan.base) : fs::path(job.input).filename();
        job.output = (fs::path(plan.outputDirectory) / relative).string();
        job.makeFolders = plan.keepPaths;
        // Another shard's input is kept only as a file no output here may replace.
        // UTF-8 on every system: on Windows a narrow name is in the code page.
        const bool mine = InShard(relative.generic_u8string(), plan.shard);
        if (mine) job.refusal = InputRefusal(job.input);
        if (mine && job.refusal.empty() && plan.keepPaths && relative.empty())
            job.refusal = Quoted(job.input) + ": not below the base folder " +
                          Quoted(plan.base.empty() ? "." : plan.base) +
                          ", which --keep-paths writes below the output folder";
        job.inputRefused = !job.refusal.empty();
        if (mine && !job.inputRefused) {
            const auto taken = jobByOutput.find(job.output);
            if (taken != jobByOutput.end()) {
                // The same file under the same output again (overlapping globs, a
                // list and the command line) is framed once; another file is refused.
                if (identity.known && identities[taken->second] == identity) continue;
                job.refusal = "cannot write " + Quoted(job.output) + ": it is already the output of " +
                              Quoted(jobs[taken->second].input);
            }
        }
        jobs.push_back(std::move(job));
        identities.push_back(identity);
        inShard.push_back(mine);
        if (identity.known) jobsByIdentity[identity].push_back(jobs.size() - 1);
        if (mine && jobs.back().refusal.empty()) jobByOutput.emplace(jobs.back().output, jobs.size() - 1);
    }
    // An output that is one of the inputs may only be its own input.
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        if (!inShard[i] || !job.refusal.empty()) continue;
        const auto found = jobsByIdentity.find(IdentityOf(job.output));
        if (found != jobsByIdentity.end()) job.refusal = OutputRefusal(jobs, i, found->second, plan.overwrite);
    }
    size_t kept = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!inShard[i]) continue;
        if (kept != i) jobs[kept] = std::move(jobs[i]);
        ++kept;
    }
    if (kept < jobs.size()) {
        jobs.resize(kept);
        jobs.shrink_to_fit();  // a task keeps only its own shard for the run
    }
    return jobs;
}

int32_t AvailableCpus() {
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int32_t count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
#elif defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int32_t(cores);
}

namespace {
using Clock = std::chrono::steady_clock;

// What the workers share. They hold it themselves, since after a signal the
// run ends without waiting for them.
struct RunState {
    RunState(std::vector<Job> jobList, const RunOptions& runOptions)
        : jobs(std::move(jobList)), options(runOptions), progress(int32_t(jobs.size()), runOptions.progress) {}
    const std::vector<Job> jobs;
    RunOptions options;
    Progress progress;
    std::atomic<size_t> next{0};
    std::atomic<int32_t> framed{0}, skipped{0}, readFailed{0}, writeFailed{0}, withWarnings{0}, variants{0};
    std::atomic<size_t> working{0};
};

// Framed files are counted as they are put in place (OutputOptions::written).
void Count(RunState& state, const FrameResult& result) {
    if (result.outcome == FrameOutcome::ReadFailed) ++state.readFailed;
    if (result.outcome == FrameOutcome::WriteFailed) ++state.writeFailed;
    if (result.outcome == FrameOutcome::Framed && !result.variant.empty()) ++state.variants;
    if (!result.warnings.empty()) ++state.withWarnings;
    for (const std::string& warning : result.warnings) state.progress.Warning(warning);
    if (!result.message.empty()) state.progress.Error(result.message);
}

// A regular file's size, or -1 (standard input or output, a device, no file).
int64_t RegularFileSize(const std::string& path) {
    if (path == "-") return -1;
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? -1 : int64_t(size);
}

// Outputs only ever appear complete, by a rename, so one that exists as a
// regular file was finished by an earlier run. A link or a folder there is
// not skipped: writing it fails as it would without --skip-existing.
bool OutputExists(const Job& job, const RunOptions& options) {
    if (!options.skipExisting || !job.refusal.empty()) return false;
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(job.output, error));
}

FrameResult FrameJob(RunState& state, size_t index) {
    const Job& job = state.jobs[index];
    const RunOptions& options = state.options;
    if (!job.refusal.empty())
        return {job.inputRefused ? FrameOutcome::ReadFailed : FrameOutcome::WriteFailed, job.refusal, {}};
    OutputOptions output = options.output;
    output.written = [&state, index] {
        ++state.framed;
        if (state.options.report) state.options.report->Placed(index);
    };
    try {
        if (job.makeFolders) {
            const fs::path folder = fs::path(job.output).parent_path().lexically_relative(options.outputDirectory);
            const std::string refusal = MakeFolders(options.outputDirectory, folder.string());
            if (!refusal.empty()) return {FrameOutcome::WriteFailed, refusal, {}};
        }
        return FrameOne(job.input, job.output, output, options.strict);
    } catch (const std::bad_alloc&) {
        return {FrameOutcome::ReadFailed, Quoted(job.input) + ": not enough memory to frame it", {}};
    } catch (const std::exception& error) {  // a name the file system library cannot take, say
        return {FrameOutcome::WriteFailed, Quoted(job.input) + ": " + error.what(), {}};
    }
}

RowStatus StatusOf(const FrameResult& result) {
    switch (result.outcome) {
    case FrameOutcome::Framed: return RowStatus::Framed;
    case FrameOutcome::ReadFailed: return RowStatus::Refused;
    case FrameOutcome::WriteFailed: return RowStatus::Failed;
    }
    return RowStatus::Failed;
}

// The job's line in the report, when there is one.
void Record(RunState& state, size_t index, RowStatus status, const FrameResult& result, int64_t inputBytes,
            Clock::time_point start) {
    if (!state.options.report) return;
    const Job& job = state.jobs[index];
    ReportRow row;
    row.input = job.input;
    row.output = job.output;
    row.status = status;
    row.reason = WithoutInputName(result.message, job.input);
    for (const std::string& warning : result.warnings)
        for (const std::string& reason : WarningReasons(warning, job.input)) row.warnings.push_back(reason);
    row.inputBytes = inputBytes;
    const bool outputThere = status == RowStatus::Framed || status == RowStatus::Skipped;
    row.outputBytes = outputThere ? RegularFileSize(job.output) : -1;
    row.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string failure = state.options.report->Add(index, row);
    if (!failure.empty()) state.progress.Error(failure);
}

// Takes jobs until none is left or a signal came.
void FrameJobs(RunState& state) {
    const bool reporting = state.options.report != nullptr;
    for (size_t i = state.next++; i < state.jobs.size() && Interrupts::Received() == 0; i = state.next++) {
        const Job& job = state.jobs[i];
        const Clock::time_point start = Clock::now();
        const int64_t inputBytes = reporting ? RegularFileSize(job.input) : -1;  // before an output replaces it
        if (OutputExists(job, state.options)) {
            ++state.skipped;
            Record(state, i, RowStatus::Skipped, FrameResult(), inputBytes, start);
            state.progress.FileDone();
            continue;
        }
        const FrameResult result = FrameJob(state, i);
        // After a signal only a file put in place is known to be done: the
        // others, abandoned, are neither counted nor shown, and the report
        // says they were not reached.
        const bool interrupted = Interrupts::Received() != 0;
        if (!interrupted || result.outcome == FrameOutcome::Framed)
            Record(state, i, StatusOf(result), result, inputBytes, start);
        if (interrupted) break;
        Count(state, result);
        state.progress.FileDone();
    }
}

void Work(const std::shared_ptr<RunState>& state) {
    try {
        FrameJobs(*state);
    } catch (const std::exception&) {
        // Reporting a result ran out of memory; the jobs left stay for others.
    }
    --state->working;
    Interrupts::Wake();
}

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
#if defined(SIGHUP)
    if (signal == SIGHUP) return "SIGHUP";
#endif
    return "signal " + std::to_string(signal);
}

// The line of a job that had none when the signal came: not reached, or put
// in place just then, before its worker could write its line (what that line
// would have said beyond the output's size is lost with the worker).
ReportRow Unfinished(const Job& job, bool placed, int signal) {
    ReportRow row;
    row.input = job.input;
    row.output = job.output;
    row.status = placed ? RowStatus::Framed : RowStatus::NotReached;
    if (placed) row.outputBytes = RegularFileSize(job.output);
    else row.reason = "the run was interrupted by " + SignalName(signal) + " before this file was done";
    return row;
}
}  // namespace

BatchCounts RunJobs(std::vector<Job> jobs, const RunOptions& options) {
    const size_t wanted = std::min<size_t>(size_t(std::max(options.threads, 1)), std::max<size_t>(jobs.size(), 1));
    const auto state = std::make_shared<RunState>(std::move(jobs), options);
    const std::shared_ptr<Report>& report = state->options.report;
    if (report) report->Expect(state->jobs.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wanted; ++t) {
        ++state->working;
        try {
            threads.emplace_back(Work, state);
        } catch (const std::system_error&) {
            --state->working;  // no more threads to be had: the batch goes on with those it has
            break;
        }
    }
    int signal = Interrupts::WaitFor([&] { return state->working.load() == 0; });
    // After a signal a worker may be blocked for good (in a FIFO with no
    // writer): the process ends by the signal without joining it.
    for (std::thread& thread : threads) signal == 0 ? thread.join() : thread.detach();
    if (signal == 0) {
        FrameJobs(*state);  // what no thread took, when none could start
        signal = Interrupts::Received();
    }
    if (signal != 0) {
        AbandonTemporaryFiles();  // from here no output is put in place: what is placed is final
        if (report) {
            const std::vector<Job>& all = state->jobs;
            const std::string failure =
                report->CloseInterrupted([&](size_t job, bool placed) { return Unfinished(all[job], placed, signal); });
            if (!failure.empty()) state->progress.Error(failure);
        }
    }
    state->progress.Finish();
    BatchCounts counts;
    counts.framed = state->framed.load();
    counts.skipped = state->skipped.load();
    counts.readFailed = state->readFailed.load();
    counts.writeFailed = state->writeFailed.load();
    counts.withWarnings = state->withWarnings.load();
    counts.variants = state->variants.load();
    counts.jobs = int32_t(state->jobs.size());
    counts.signal = signal;
    return counts;
}
