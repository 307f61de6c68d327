#pragma once

#include <string>
#include <utility>
#include <vector>

#include "OutputFile.h"

enum class FrameOutcome { Framed, ReadFailed, WriteFailed };

struct FrameResult {
    // A constructor rather than an aggregate, so that results without a variant leave it out.
    FrameResult(FrameOutcome how = FrameOutcome::Framed, std::string why = std::string(),
                std::vector<std::string> lacks = {}, std::string readAs = std::string())
        : outcome(how), message(std::move(why)), warnings(std::move(lacks)), variant(std::move(readAs)) {}

    FrameOutcome outcome = FrameOutcome::Framed;
    std::string message;                // for a failure: the file and why, ready to print
    std::vector<std::string> warnings;  // what the input lacked or the output cannot keep
    std::string variant;                // what the input was read as beyond a plain file, or empty
};

// Frames `input` ("-": standard input) into `output` ("-": standard output)
// at the input's bit depth, a few rows at a time, writing the bytes the
// exported function writes; an existing file is replaced only once the new
// one is complete. With `strict` a warning fails the file: for a regular file
// before anything is written; for standard input, whose end shows only once
// it is read, and for what an RLE file's data does not set, after its rows
// went out (a file is then not put in place). It also reads the files that
// RowFrame reads beyond the exported function's, each as its plain twin.
FrameResult FrameOne(const std::string& input, const std::string& output, const OutputOptions& options,
                     bool strict = false);
