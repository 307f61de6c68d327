#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BatchRunner.h"

// What became of one input of a run.
enum class RowStatus { Framed, Skipped, Refused, Failed, NotReached };

// One line of the report. A name's bytes that are not UTF-8 are written as
// \udcXX, XX being the byte: the lone surrogates Python reads back with
// errors="surrogateescape".
struct ReportRow {
    std::string input;
    std::string output;
    RowStatus status = RowStatus::Framed;
    std::string reason;                 // empty for framed and skipped
    std::vector<std::string> warnings;  // what the file lacked or the output cannot keep, one each
    int64_t inputBytes = -1;            // -1: not known (null)
    int64_t outputBytes = -1;           // -1: not written or not known (null)
    double seconds = 0;
};

// `bytes` as a JSON string, quotes included.
std::string JsonString(const std::string& bytes);

// The row as one line of JSON, its newline included, its keys in this order:
// input, output, status, reason, warnings, inputBytes, outputBytes, seconds.
std::string JsonLine(const ReportRow& row);

// A message without the input's name in front, which the row holds already.
std::string WithoutInputName(const std::string& message, const std::string& input);

// A warning's reasons, each by itself and without the input's name: a
// warning line reads "NAME: REASON; REASON".
std::vector<std::string> WarningReasons(const std::string& warning, const std::string& input);

// The run report (JSON Lines), written by every worker: each line is built
// whole and handed to a single write call, under a lock, so that lines never
// interleave and a line can lack its end only when the process was killed or
// the write failed. After a failed write nothing more is written, so a cut
// line can only be the last.
class Report {
public:
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report();

    // Creates the file, or empties it; false with a message when it cannot.
    bool Open(const std::string& path, std::string& error);
    // The run's jobs, numbered from 0 in the order given; before the first Add.
    void Expect(size_t jobs);
    // The job's output is in place (see OutputOptions::written).
    void Placed(size_t job);
    // Writes the job's line unless it has one, the report was closed or a
    // write failed before; returns a message the first time a write fails.
    std::string Add(size_t job, const ReportRow& row);
    // For a run ending on a signal: lets no worker add a line any more, then
    // writes rowFor(job, placed) for every job without a line.
    std::string CloseInterrupted(const std::function<ReportRow(size_t job, bool placed)>& rowFor);
    // Closes the file at the end of a run; a message when that fails or when
    // the path no longer names the file written (replaced or removed).
    std::string Close();
    bool Failed() const;

private:
    std::string WriteLocked(const std::string& line);

    mutable std::mutex mutex;
    int descriptor = -1;
    std::string path;
    FileId identity;
    bool closed = false;
    bool failed = false;
    // Per job: 0 nothing yet, 1 output in place, 2 line written.
    std::vector<std::atomic<uint8_t>> states;
};
