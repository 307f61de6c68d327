#pragma once

#include <string>
#include <vector>

#include "OutputFile.h"

enum class FrameOutcome { Framed, ReadFailed, WriteFailed };

struct FrameResult {
    FrameOutcome outcome = FrameOutcome::Framed;
    std::string message;                // for a failure: the file and why, ready to print
    std::vector<std::string> warnings;  // what the input lacked or the output cannot keep
};

// Frames `input` ("-": standard input) into `output` ("-": standard output)
// at the input's bit depth, a few rows at a time, writing the bytes the
// exported function writes; an existing file is replaced only once the new
// one is complete. With `strict` a warning fails the file: for a regular file
// before anything is written; for standard input, whose end shows only once
// it is read, after its rows went out (a file is then not put in place).
FrameResult FrameOne(const std::string& input, const std::string& output, const OutputOptions& options,
                     bool strict = false);
