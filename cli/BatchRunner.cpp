#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "BMPImage.h"
#include "FrameOne.h"
#include "Interrupts.h"
#include "Progress.h"

namespace fs = std::filesystem;

#if defined(_WIN32)
// The volume and the file index, which hard links share; canonical paths
// would not see that two names are one file.
std::string FileIdentity(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return std::string();
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(information.nFileIndexHigh) + ":" +
           std::to_string(information.nFileIndexLow);
}
#else
std::string FileIdentity(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::string();
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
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
    if (fs::is_directory(status)) return input + ": is a directory";
    const char* kind = "neither a file nor a folder";
    if (fs::is_fifo(status)) kind = "a FIFO";
    if (fs::is_character_file(status)) kind = "a character device";
    if (fs::is_block_file(status)) kind = "a block device";
    if (fs::is_socket(status)) kind = "a socket";
    return input + ": not a regular file (" + kind + "); a batch reads only files";
}

// Why the job's output must not be written, or empty. An output may replace
// only its own input, and only when asked: any other input could be in the
// middle of being read by another thread.
std::string OutputRefusal(const Job& job, size_t index, const std::vector<size_t>& inputsAtOutput,
                          const std::vector<std::string>& inputs, bool overwrite) {
    for (size_t other : inputsAtOutput)
        if (other != index) return "cannot write " + job.output + ": it is the input " + inputs[other];
    if (!inputsAtOutput.empty() && !overwrite)
        return "cannot write " + job.output + ": it is its own input (use --overwrite)";
    return std::string();
}
}  // namespace

std::vector<Job> PlanBatch(const std::vector<std::string>& inputs, const std::string& outputDirectory, bool overwrite) {
    std::map<std::string, std::vector<size_t>> inputsByIdentity;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string identity = FileIdentity(inputs[i]);
        if (!identity.empty()) inputsByIdentity[identity].push_back(i);
    }
    std::vector<Job> jobs;
    std::map<std::string, std::string> firstInputByOutput;
    for (size_t i = 0; i < inputs.size(); ++i) {
        Job job{inputs[i], (fs::path(outputDirectory) / fs::path(inputs[i]).filename()).string(), {}, false};
        const auto taken = firstInputByOutput.emplace(job.output, job.input);
        const auto found = inputsByIdentity.find(FileIdentity(job.output));
        job.refusal = InputRefusal(job.input);
        job.inputRefused = !job.refusal.empty();
        if (job.inputRefused) {
            // Not read, so it claims no output.
        } else if (!taken.second) {
            job.refusal = "cannot write " + job.output + ": it is already the output of " + taken.first->second;
        } else if (found != inputsByIdentity.end()) {
            job.refusal = OutputRefusal(job, i, found->second, inputs, overwrite);
        }
        jobs.push_back(job);
    }
    return jobs;
}

namespace {
// What the workers share. They hold it themselves, since after a signal the
// run ends without waiting for them.
struct RunState {
    RunState(std::vector<Job> jobList, const RunOptions& runOptions)
        : jobs(std::move(jobList)), options(runOptions), progress(int32_t(jobs.size()), runOptions.progress) {}
    const std::vector<Job> jobs;
    RunOptions options;
    Progress progress;
    std::atomic<size_t> next{0};
    std::atomic<int32_t> framed{0}, readFailed{0}, writeFailed{0};
    std::atomic<size_t> working{0};
};

// Framed files are counted as they are put in place (OutputOptions::written).
void Count(RunState& state, const FrameResult& result) {
    if (result.outcome == FrameOutcome::ReadFailed) ++state.readFailed;
    if (result.outcome == FrameOutcome::WriteFailed) ++state.writeFailed;
    if (!result.message.empty()) state.progress.Error(result.message);
}

FrameResult FrameJob(BMPImage& image, const Job& job, const OutputOptions& options) {
    if (!job.refusal.empty())
        return {job.inputRefused ? FrameOutcome::ReadFailed : FrameOutcome::WriteFailed, job.refusal};
    try {
        return FrameOne(image, job.input, job.output, options);
    } catch (const std::bad_alloc&) {
        return {FrameOutcome::ReadFailed, job.input + ": not enough memory to frame it"};
    }
}

// Takes jobs until none is left or a signal came. False when this thread
// cannot even have its image, so that another one takes the jobs.
bool FrameJobs(RunState& state) {
    std::unique_ptr<BMPImage> image(new (std::nothrow) BMPImage);
    if (!image) return false;
    for (size_t i = state.next++; i < state.jobs.size() && Interrupts::Received() == 0; i = state.next++) {
        const FrameResult result = FrameJob(*image, state.jobs[i], state.options.output);
        if (Interrupts::Received() != 0) break;  // abandoned: neither counted nor reported
        Count(state, result);
        state.progress.FileDone();
    }
    return true;
}

void Work(const std::shared_ptr<RunState>& state) {
    try {
        FrameJobs(*state);
    } catch (const std::bad_alloc&) {
        // Only the image's own first pixel can throw here; the jobs stay for others.
    }
    --state->working;
    Interrupts::Wake();
}

// Jobs no worker could take (none could start, or none had memory for its
// image) are done here, or reported.
void FinishOnThisThread(RunState& state) {
    bool done = false;
    try {
        done = FrameJobs(state);
    } catch (const std::bad_alloc&) {
    }
    if (done) return;
    for (size_t i = state.next++; i < state.jobs.size(); i = state.next++) {
        Count(state, {FrameOutcome::ReadFailed, state.jobs[i].input + ": not enough memory to frame it"});
        state.progress.FileDone();
    }
}
}  // namespace

BatchCounts RunJobs(const std::vector<Job>& jobs, const RunOptions& options) {
    const auto state = std::make_shared<RunState>(jobs, options);
    std::atomic<int32_t>& framed = state->framed;
    state->options.output.written = [&framed] { ++framed; };
    const size_t wanted = std::min<size_t>(size_t(std::max(options.threads, 1)), std::max<size_t>(jobs.size(), 1));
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
        FinishOnThisThread(*state);
        signal = Interrupts::Received();
    }
    if (signal != 0) AbandonTemporaryFiles();
    state->progress.Finish();
    return {state->framed.load(), state->readFailed.load(), state->writeFailed.load(), signal};
}
