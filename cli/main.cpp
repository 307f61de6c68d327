#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Arguments.h"
#include "BatchRunner.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "Printable.h"
#include "Progress.h"
#include "Report.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {
constexpr int ExitFramed = 0;
constexpr int ExitReadFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 3;

int ExitStatus(const BatchCounts& counts, const std::shared_ptr<Report>& report) {
    if (counts.writeFailed > 0 || (report && report->Failed())) return ExitWriteFailed;
    if (counts.readFailed > 0) return ExitReadFailed;
    return ExitFramed;
}

// Why OUTPUT may not be written in the single-file form, or empty: an
// existing regular file other than INPUT is the user's, replaced only with -f.
std::string SingleRefusal(const Arguments& arguments) {
    const std::string& output = arguments.output;
    std::error_code error;
    if (arguments.force || output == "-" || !fs::is_regular_file(output, error)) return std::string();
    if (arguments.inputs[0] != "-" && IdentityOf(output) == IdentityOf(arguments.inputs[0])) return std::string();
    return "cannot write " + Quoted(output) + ": it exists and is not the input (use -f to replace it)";
}

bool EndsWithBmp(std::string name) {
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".bmp";
}

void Warn(const std::string& message) { std::fprintf(stderr, "bmpframe: warning: %s\n", Printable(message).c_str()); }

void Fail(const std::string& message) { std::fprintf(stderr, "bmpframe: %s\n", Printable(message).c_str()); }

// Where the report goes, to tell whether another name reaches it: the same
// file where the report exists, else the same path once made absolute and
// normal. Worked out once, since every output of a batch is compared.
class ReportPlace {
public:
    explicit ReportPlace(const std::string& report) : id(IdentityOf(report)), path(Normal(report)) {}
    bool Is(const std::string& name) const {
        if (name == "-") return false;
        return id.known ? IdentityOf(name) == id : !path.empty() && Normal(name) == path;
    }

private:
    static fs::path Normal(const std::string& name) {
        std::error_code error;
        const fs::path absolute = fs::absolute(name, error);
        return error ? fs::path() : absolute.lexically_normal();
    }
    FileId id;
    fs::path path;
};

// Whether `path` is the file that descriptor `fd` (standard output or error)
// writes to; with `regularOnly`, only where that is a regular file, whose
// writes land at an offset of their own and so over the report's.
bool IsStandardStream(const std::string& path, int fd, bool regularOnly) {
#if defined(_WIN32)
    (void)path, (void)fd, (void)regularOnly;
    return false;
#else
    struct stat status {};
    const FileId report = IdentityOf(path);
    return report.known && fstat(fd, &status) == 0 && (!regularOnly || S_ISREG(status.st_mode)) &&
           report.device == uint64_t(status.st_dev) && report.index == uint64_t(status.st_ino);
#endif
}

// Why the report must not be written where it is asked for, or empty:
// emptying a file the run reads, or the one-file form's OUTPUT, which only -f
// replaces, would lose it; an output of the run would be written over it, or
// taken for a finished output by --skip-existing; the messages would be
// written over it, or it into the image on standard output.
std::string ReportRefusal(const Arguments& arguments, const std::vector<std::string>& inputs,
                          const std::vector<Job>& jobs) {
    const ReportPlace report(arguments.report);
    const auto isReport = [&report](const std::string& name) { return report.Is(name); };
    const std::string refused = "will not write the report to " + Quoted(arguments.report) + ": it is ";
    if (!arguments.filesFrom.empty() && isReport(arguments.filesFrom)) return refused + "the file list";
    if (arguments.outputDirectory.empty() && isReport(arguments.output))
        return refused + "the output " + Quoted(arguments.output);
    if (arguments.outputDirectory.empty() && arguments.output == "-" && IsStandardStream(arguments.report, 1, false))
        return refused + "standard output, where the framed image goes";
    if (IsStandardStream(arguments.report, 2, true))
        return refused + "the file standard error writes to, whose messages would land on it";
    for (const std::string& input : inputs)
        if (isReport(input)) return refused + "the input " + Quoted(input);
    for (const Job& job : jobs)
        if (isReport(job.output)) return refused + "the output of " + Quoted(job.input);
    return std::string();
}

// The report, created or emptied; null, with a message printed, when it
// cannot be, and then no file is framed.
std::shared_ptr<Report> OpenReport(const Arguments& arguments, const std::vector<std::string>& inputs,
                                   const std::vector<Job>& jobs) {
    std::string error = ReportRefusal(arguments, inputs, jobs);
    auto report = std::make_shared<Report>();
    if (error.empty() && report->Open(arguments.report, error)) return report;
    Fail(error);
    return nullptr;
}

// Closes the report at the end of a run, saying why when that fails.
void CloseReport(const std::shared_ptr<Report>& report) {
    if (!report) return;
    const std::string failure = report->Close();
    if (!failure.empty()) Fail(failure);
}

int RunSingle(const Arguments& arguments) {
    const std::string& output = arguments.output;
    std::error_code error;
    const bool device = fs::exists(output, error) && !fs::is_regular_file(output, error);  // /dev/null, a FIFO
    if (output != "-" && !device && !EndsWithBmp(output))
        Warn(Quoted(output) + " does not end in .bmp; it is written as a BMP file all the same");
    RunOptions options;
    options.strict = arguments.strict;
    options.output.sync = arguments.sync;
    if (!arguments.report.empty()) {
        options.report = OpenReport(arguments, arguments.inputs, {});
        if (!options.report) return ExitWriteFailed;
    }
    Job job;
    job.input = arguments.inputs[0];
    job.output = output;
    job.refusal = SingleRefusal(arguments);
    const BatchCounts counts = RunJobs({job}, options);
    if (counts.signal != 0) {
        // Only a file replaced by a rename is known to be untouched; a pipe
        // or a device may have had part of the image.
        const bool replacedByRename =
            output != "-" && (!fs::exists(output, error) || fs::is_regular_file(output, error));
        if (counts.framed > 0)
            std::fprintf(stderr, "bmpframe: interrupted after %s was written\n", Quoted(output).c_str());
        else if (replacedByRename)
            std::fprintf(stderr, "bmpframe: interrupted; %s was left as it was\n", Quoted(output).c_str());
        else
            std::fprintf(stderr, "bmpframe: interrupted\n");
        Interrupts::DieBy(counts.signal);
    }
    CloseReport(options.report);
    return ExitStatus(counts, options.report);
}

// "1 file", "2 files".
std::string Files(int64_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// The batch's last line, on stderr so that standard output stays free.
void PrintSummary(const BatchCounts& counts) {
    const int32_t finished = counts.framed + counts.skipped + counts.readFailed + counts.writeFailed;
    std::string line = std::string(counts.signal != 0 ? "interrupted: " : "") + "framed " +
                       std::to_string(counts.framed) + " of " + Files(counts.jobs);
    if (counts.skipped > 0)
        line += "; " + std::to_string(counts.skipped) + " skipped " +
                (counts.skipped == 1 ? "(its output exists)" : "(their outputs exist)");
    if (counts.readFailed + counts.writeFailed > 0 || counts.signal != 0)
        line += "; " + std::to_string(counts.readFailed) + " could not be read, " +
                std::to_string(counts.writeFailed) + " could not be written";
    if (counts.signal != 0) line += ", " + std::to_string(counts.jobs - finished) + " not finished";
    if (counts.withWarnings > 0) line += "; " + Files(counts.withWarnings) + " with warnings";
    if (counts.variants > 0)
        line += "; " + Files(counts.variants) + " read as RLE, 32-bit masks, top-down rows or OS/2 headers";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The paths of a --files-from list, one a line or NUL-separated; empty
// entries are skipped. False when the list cannot be read.
bool ReadList(const Arguments& arguments, std::vector<std::string>& paths, std::string& error) {
    errno = 0;
    std::FILE* list = arguments.filesFrom == "-" ? stdin : std::fopen(arguments.filesFrom.c_str(), "rb");
    if (list == nullptr) {
        error = "cannot read the file list " + Quoted(arguments.filesFrom) + ": " +
                std::generic_category().message(errno);
        return false;
    }
    const int separator = arguments.nulSeparated ? 0 : 0x0A;  // NUL, or a line feed
    std::string path;
    const auto take = [&] {
        // A line of a list written on Windows ends in CR LF. A "-" in a list
        // is a file of that name: standard input is never a batch's input.
        if (!arguments.nulSeparated && !path.empty() && path.back() == '\r') path.pop_back();
        if (path == "-") path = "./-";
        if (!path.empty()) paths.push_back(path);
        path.clear();
    };
    for (int c = std::fgetc(list); c != EOF; c = std::fgetc(list)) {
        if (c == separator) take();
        else path.push_back(char(c));
    }
    take();
    const int failure = std::ferror(list) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (list != stdin) (void)std::fclose(list);  // only read
    if (failure != 0)
        error = "cannot read the file list " + Quoted(arguments.filesFrom) + ": " +
                std::generic_category().message(failure);
    return failure == 0;
}

int RunMany(const Arguments& arguments) {
    const std::string& directory = arguments.outputDirectory;
    std::vector<std::string> inputs = arguments.inputs;
    std::string listError;
    if (!arguments.filesFrom.empty() && !ReadList(arguments, inputs, listError)) {
        std::fprintf(stderr, "bmpframe: %s\n", Printable(listError).c_str());
        return ExitReadFailed;
    }
    std::error_code error;
    if (!fs::is_directory(directory, error) && EndsWithBmp(directory)) {
        std::fprintf(stderr,
                     "bmpframe: will not create a directory named %s, which looks like a file name; "
                     "to frame one file, use: bmpframe INPUT OUTPUT\n",
                     Quoted(directory).c_str());
        return ExitUsage;
    }
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "bmpframe: cannot create the directory %s: %s\n", Quoted(directory).c_str(),
                     error ? error.message().c_str() : "a file of that name is in the way");
        return ExitWriteFailed;
    }
    RunOptions options;
    BatchPlan plan;
    plan.outputDirectory = directory;
    plan.overwrite = arguments.overwrite;
    plan.keepPaths = arguments.keepPaths;
    plan.base = arguments.base;
    plan.shard = arguments.shard;
    options.outputDirectory = directory;
    options.threads = arguments.jobs > 0 ? arguments.jobs : AvailableCpus();
    options.progress = !arguments.quiet && StderrIsTerminal();
    options.strict = arguments.strict;
    options.skipExisting = arguments.skipExisting;
    options.output.sync = arguments.sync;
    options.output.refuseLinks = true;  // a link planted in DIR is not the user's file
    std::vector<Job> jobs = PlanBatch(inputs, plan);
    if (!arguments.report.empty()) {
        options.report = OpenReport(arguments, inputs, jobs);
        if (!options.report) return ExitWriteFailed;
    }
    const BatchCounts counts = RunJobs(std::move(jobs), options);
    if (counts.signal != 0) {
        PrintSummary(counts);
        Interrupts::DieBy(counts.signal);
    }
    CloseReport(options.report);
    if (!arguments.quiet) PrintSummary(counts);
    return ExitStatus(counts, options.report);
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
    for (const std::string& warning : arguments.warnings) Warn(warning);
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
