#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "BMPImage.h"
#include "FrameOne.h"
#include "Interrupts.h"
#include "Progress.h"

namespace fs = std::filesystem;

namespace {

}  // namespace

std::string FileIdentity(const std::string& path) {
#if defined(_WIN32)
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? std::string() : canonical.string();
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::string();
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#endif
}

namespace {
// Why the job's output must not be written, or empty. An output may replace
// only its own input, and only when asked: any other input could be in the
// middle of being read by another thread.
std::string Refusal(const Job& job, size_t index, const std::vector<size_t>& inputsAtOutput,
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
        Job job{inputs[i], (fs::path(outputDirectory) / fs::path(inputs[i]).filename()).string(), {}};
        const auto taken = firstInputByOutput.emplace(job.output, job.input);
        const auto found = inputsByIdentity.find(FileIdentity(job.output));
        if (!taken.second)
            job.refusal = "cannot write " + job.output + ": it is already the output of " + taken.first->second;
        else if (found != inputsByIdentity.end())
            job.refusal = Refusal(job, i, found->second, inputs, overwrite);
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
    const RunOptions options;
    Progress progress;
    std::atomic<size_t> next{0};
    std::atomic<int32_t> framed{0}, readFailed{0}, writeFailed{0};
    std::atomic<size_t> working{0};
};

void Work(const std::shared_ptr<RunState>& state) {
    BMPImage image;
    for (size_t i = state->next++; i < state->jobs.size() && Interrupts::Received() == 0; i = state->next++) {
        const Job& job = state->jobs[i];
        if (!job.refusal.empty()) {
            state->progress.Error(job.refusal);
            ++state->writeFailed;
        } else {
            const FrameResult result = FrameOne(image, job.input, job.output, state->options.output);
            if (Interrupts::Received() != 0) break;  // abandoned: neither counted nor reported
            if (result.outcome == FrameOutcome::ReadFailed) ++state->readFailed;
            if (result.outcome == FrameOutcome::WriteFailed) ++state->writeFailed;
            if (result.outcome == FrameOutcome::Framed) ++state->framed;
            if (!result.message.empty()) state->progress.Error(result.message);
        }
        state->progress.FileDone();
    }
    --state->working;
    Interrupts::Wake();
}
}  // namespace

BatchCounts RunJobs(const std::vector<Job>& jobs, const RunOptions& options) {
    const auto state = std::make_shared<RunState>(jobs, options);
    const size_t threadCount = std::min<size_t>(size_t(std::max(options.threads, 1)), std::max<size_t>(jobs.size(), 1));
    state->working = threadCount;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(Work, state);
    const int signal = Interrupts::WaitFor([&] { return state->working.load() == 0; });
    // After a signal a worker may be blocked for good (in a FIFO with no
    // writer): the process ends by the signal without joining it.
    for (std::thread& thread : threads) signal == 0 ? thread.join() : thread.detach();
    if (signal != 0) AbandonTemporaryFiles();
    state->progress.Finish();
    return {state->framed.load(), state->readFailed.load(), state->writeFailed.load(), signal};
}
