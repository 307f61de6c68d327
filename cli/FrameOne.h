#pragma once

#include <string>
#include <vector>

#include "OutputFile.h"

class BMPImage;

enum class FrameOutcome { Framed, ReadFailed, WriteFailed };

struct FrameResult {
    FrameOutcome outcome = FrameOutcome::Framed;
    std::string message;                // for a failure: the file and why, ready to print
    std::vector<std::string> warnings;  // what the input lacked or the output cannot keep
};

// Loads `input` ("-": standard input) into `image`, applies the circular
// frame and saves it to `output` ("-": standard output) at the input's bit
// depth, replacing an existing file only once the new one is complete. With
// `strict` a warning fails the file before anything is written. One image
// serves many files in turn, so its pixel memory is reused instead of faulted
// in afresh for each.
FrameResult FrameOne(BMPImage& image, const std::string& input, const std::string& output,
                     const OutputOptions& options, bool strict = false);
