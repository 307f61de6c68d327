#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "Arguments.h"
#include "BatchRunner.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "Printable.h"
#include "Progress.h"

namespace fs = std::filesystem;

namespace {
constexpr int ExitFramed = 0;
constexpr int ExitReadFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 3;

int ExitStatus(const BatchCounts& counts) {
    if (counts.writeFailed > 0) return ExitWriteFailed;
    if (counts.readFailed > 0) return ExitReadFailed;
    return ExitFramed;
}

// Why OUTPUT may not be written in the single-file form, or empty: an
// existing regular file other than INPUT is the user's, replaced only with -f.
std::string SingleRefusal(const Arguments& arguments) {
    const std::string& output = arguments.output;
    std::error_code error;
    if (arguments.force || output == "-" || !fs::is_regular_file(output, error)) return std::string();
    const std::string outputIdentity = FileIdentity(output);
    if (arguments.inputs[0] != "-" && outputIdentity == FileIdentity(arguments.inputs[0])) return std::string();
    return "cannot write " + output + ": it exists and is not the input (use -f to replace it)";
}

int RunSingle(const Arguments& arguments) {
    RunOptions options;
    options.output.sync = arguments.sync;
    const BatchCounts counts = RunJobs({{arguments.inputs[0], arguments.output, SingleRefusal(arguments)}}, options);
    if (counts.signal != 0) {
        // Only a file replaced by a rename is known to be untouched; a pipe
        // or a device may have had part of the image.
        std::error_code error;
        const bool replacedByRename = arguments.output != "-" && (!fs::exists(arguments.output, error) ||
                                                                  fs::is_regular_file(arguments.output, error));
        if (counts.framed > 0)
            std::fprintf(stderr, "bmpframe: interrupted after %s was written\n", Printable(arguments.output).c_str());
        else if (replacedByRename)
            std::fprintf(stderr, "bmpframe: interrupted; %s was left as it was\n", Printable(arguments.output).c_str());
        else
            std::fprintf(stderr, "bmpframe: interrupted\n");
        Interrupts::DieBy(counts.signal);
    }
    return ExitStatus(counts);
}

int32_t DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int32_t(cores);
}

bool EndsWithBmp(std::string name) {
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".bmp";
}

int RunMany(const Arguments& arguments) {
    const std::string& directory = arguments.outputDirectory;
    std::error_code error;
    if (!fs::is_directory(directory, error) && EndsWithBmp(directory)) {
        std::fprintf(stderr,
                     "bmpframe: will not create a directory named %s, which looks like a file name; "
                     "to frame one file, use: bmpframe INPUT OUTPUT\n",
                     Printable(directory).c_str());
        return ExitUsage;
    }
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "bmpframe: cannot create the directory %s: %s\n", Printable(directory).c_str(),
                     error ? error.message().c_str() : "a file of that name is in the way");
        return ExitWriteFailed;
    }
    RunOptions options;
    options.threads = arguments.jobs > 0 ? arguments.jobs : DefaultJobs();
    options.progress = !arguments.quiet && StderrIsTerminal();
    options.output.sync = arguments.sync;
    options.output.refuseLinks = true;  // a link planted in DIR is not the user's file
    const BatchCounts counts = RunJobs(PlanBatch(arguments.inputs, directory, arguments.overwrite), options);
    const size_t total = arguments.inputs.size();
    if (counts.signal != 0) {
        const size_t finished = size_t(counts.framed + counts.readFailed + counts.writeFailed);
        std::printf("interrupted: framed %d of %zu files; %d could not be read, %d could not be written, "
                    "%zu not finished\n",
                    counts.framed, total, counts.readFailed, counts.writeFailed, total - finished);
        Interrupts::DieBy(counts.signal);
    }
    if (!arguments.quiet)
        std::printf("framed %d of %zu files; %d could not be read, %d could not be written\n", counts.framed, total,
                    counts.readFailed, counts.writeFailed);
    return ExitStatus(counts);
}

int Run(int argc, char** argv) {
    Arguments arguments;
    std::string error;
    if (!ParseArguments(argc, argv, arguments, error)) {
        std::fprintf(stderr, "bmpframe: %s\nTry 'bmpframe --help' for more information.\n",
                     Printable(error).c_str());
        return ExitUsage;
    }
    if (arguments.help) {
        std::fputs(UsageText(), stdout);
        return ExitFramed;
    }
    if (arguments.version) {
        std::printf("bmpframe %s\n", VELMORA_VERSION);
        return ExitFramed;
    }
    ReadCreationMode();
    Interrupts::Start();
    return arguments.outputDirectory.empty() ? RunSingle(arguments) : RunMany(arguments);
}
}  // namespace

// Whatever fails, the tool ends with a message and a status, never through
// an uncaught exception.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bmpframe: %s\n", Printable(error.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "bmpframe: an unexpected error\n");
    }
    return ExitWriteFailed;
}
