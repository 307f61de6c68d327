#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shard.h"

// What the command line asks for. With an output directory every input is
// framed into it; without one there are exactly two paths, the input and the
// output.
struct Arguments {
    std::vector<std::string> inputs;
    std::string output;
    std::string outputDirectory;
    std::string filesFrom;     // a list of inputs to read as well ("-": standard input)
    bool nulSeparated = false;  // the list is separated by NUL bytes, not by lines
    bool keepPaths = false;     // outputs keep the inputs' paths below `base`
    std::string base;           // with keepPaths; empty: the current folder
    int32_t jobs = 0;           // 0: one per CPU this process may run on
    bool quiet = false;
    bool overwrite = false;
    bool force = false;  // the single-file form may replace an OUTPUT that is not INPUT
    bool sync = false;
    bool strict = false;  // a warning fails its file
    Shard shard;          // with -o: frame only this shard's inputs
    bool sharded = false;  // --shard was given
    bool skipExisting = false;  // with -o: leave outputs that exist
    std::string report;   // a JSON line per input to this file, or empty
    bool help = false;
    bool version = false;
    std::vector<std::string> warnings;  // about the command line itself
};

// False with a message in `error` when the command line cannot be understood;
// --help and --version are honoured all the same.
bool ParseArguments(int argc, const char* const* argv, Arguments& arguments, std::string& error);

const char* UsageText();
