/*
 * Turns the command line into an Arguments record. ParseArguments sorts each word into a path, the
 * "--" end marker, or a long or bundled short option. ParseLong and ParseShort find the option in
 * the table and hand it, with its value, to Parser::Apply, which sets a flag or checks the value.
 * Only the first error is kept and parsing goes on past it, so --help or --version anywhere still
 * wins. Otherwise CheckForm enforces which options go together and fills in inputs and output.
 */
#include "Arguments.h"

#include <cstdlib>
#include <cstring>

#include "Printable.h"

namespace {
// Upper bound for --jobs; 0 is allowed and means one job per CPU.
constexpr int32_t MaxJobs = 1024;

// Accepts only plain decimal digits, with no sign or spaces; on any rejection `jobs` keeps its old
// value.
bool ParseJobs(const std::string& text, int32_t& jobs) {
    // Six digits at most keep strtol from overflowing before the bound check, since 999999 fits a
    // long; leading zeros pass, so "0008" is 8.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > MaxJobs) return false;
    jobs = int32_t(value);
    return true;
}

// An option's long name, short name (or 0), and whether it takes a value.
struct Option {
    const char* longName;
    char shortName;
    bool takesValue;
};

// FindLong and FindShort search this table linearly. A shortName of 0 marks an option with only a
// long form, and takesValue decides whether the parsers consume a value.
const Option Options[] = {
    {"--help", 'h', false},      {"--version", 0, false},     {"--quiet", 'q', false},
    {"--overwrite", 0, false},   {"--force", 'f', false},     {"--sync", 0, false},
    {"--strict", 0, false},      {"--null", '0', false},      {"--keep-paths", 0, false},
    {"--output-dir", 'o', true}, {"--jobs", 'j', true},       {"--files-from", 0, true},
    {"--base", 0, true},         {"--shard", 0, true},        {"--skip-existing", 0, false},
    {"--report", 0, true},
};

const Option* FindLong(const std::string& name) {
    for (const Option& option : Options)
        if (name == option.longName) return &option;
    return nullptr;
}

const Option* FindShort(char name) {
    for (const Option& option : Options)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

// Sets a value option, warning when it was given before with another value.
void SetValue(std::string& field, bool& seen, const std::string& value, const char* name, Arguments& arguments) {
    // Only a differing repeat warns: "--base a --base a" is silent, while "--base a --base b"
    // warns and b wins, since the latest value is always stored.
    if (seen && field != value)
        arguments.warnings.push_back(std::string(name) + " given twice; using " + Quoted(value));
    field = value;
    seen = true;
}

class Parser {
public:
    explicit Parser(Arguments& parsed) : arguments(parsed) {}

    // Applies one option; false with `error` set when it cannot be.
    bool Apply(const Option& option, const std::string& value) {
        // Dispatches on the long name whichever form was typed. Flag options just set their field,
        // so repeating them is harmless, and they always succeed; value options return their own
        // verdict.
        const std::string name = option.longName;
        if (name == "--help") arguments.help = true;
        if (name == "--version") arguments.version = true;
        if (name == "--quiet") arguments.quiet = true;
        if (name == "--overwrite") arguments.overwrite = true;
        if (name == "--force") arguments.force = true;
        if (name == "--sync") arguments.sync = true;
        if (name == "--strict") arguments.strict = true;
        if (name == "--null") arguments.nulSeparated = true;
        if (name == "--keep-paths") arguments.keepPaths = true;
        if (name == "--skip-existing") arguments.skipExisting = true;
        if (name == "--output-dir") return OutputDirectory(value);
        // Any value is stored here, empty included; an empty one later counts as not given in
        // CheckForm.
        if (name == "--files-from") SetValue(arguments.filesFrom, filesFromSeen, value, "--files-from", arguments);
        if (name == "--base") SetValue(arguments.base, baseSeen, value, "--base", arguments);
        if (name == "--jobs") return Jobs(value);
        if (name == "--shard") return ShardOption(value);
        if (name == "--report") return ReportOption(value);
        return true;
    }

    std::string error;

private:
    bool OutputDirectory(const std::string& value) {
        if (value.empty()) return Fail("the output directory must not be empty");
        if (value == "-") return Fail("'-' is no directory: standard output takes one file (bmpframe INPUT -)");
        SetValue(arguments.outputDirectory, directorySeen, value, "-o", arguments);
        return true;
    }

    bool Jobs(const std::string& value) {
        // The old value is saved first because ParseJobs writes straight into arguments.jobs; a
        // warning is given only when a repeat changes it.
        const int32_t before = arguments.jobs;
        if (!ParseJobs(value, arguments.jobs))
            return Fail("the number of jobs must be a whole number from 0 (one per CPU) to " +
                        std::to_string(MaxJobs) + ": " + Quoted(value));
        if (jobsSeen && before != arguments.jobs) arguments.warnings.push_back("-j given twice; using " + value);
        jobsSeen = true;
        return true;
    }

    bool ShardOption(const std::string& value) {
        // Parsed into a local so a rejected value leaves any earlier shard in place.
        Shard shard;
        if (!ParseShard(value, shard))
            return Fail("--shard takes INDEX/COUNT, COUNT a whole number from 1 to " + std::to_string(MaxShards) +
                        " and INDEX one from 0 to COUNT-1: " + Quoted(value));
        // A repeat warns only when the index or count differs; the new shard always replaces the
        // old one.
        if (arguments.sharded && (shard.index != arguments.shard.index || shard.count != arguments.shard.count))
            arguments.warnings.push_back("--shard given twice; using " + value);
        arguments.shard = shard;
        arguments.sharded = true;
        return true;
    }

    bool ReportOption(const std::string& value) {
        if (value.empty()) return Fail("the report's file name must not be empty");
        if (value == "-") return Fail("--report writes a file, not standard output: use --report /dev/stdout");
        SetValue(arguments.report, reportSeen, value, "--report", arguments);
        return true;
    }

    // Keeps only the first message, so the error shown is the earliest one on the line; it returns
    // false so callers can return it directly.
    bool Fail(const std::string& message) {
        if (error.empty()) error = message;
        return false;
    }

    Arguments& arguments;
    bool directorySeen = false;
    bool filesFromSeen = false;
    bool baseSeen = false;
    bool jobsSeen = false;
    bool reportSeen = false;
};

// "--name", "--name=value" or "--name value".
bool ParseLong(int argc, const char* const* argv, int& index, Parser& parser) {
    // With no '=', the substring is the whole word, so "--help" is looked up as is; an unknown
    // word is quoted through Printable in full, value included.
    const std::string word = argv[index];
    const size_t equals = word.find('=');
    const Option* option = FindLong(word.substr(0, equals));
    if (option == nullptr) {
        parser.error = parser.error.empty() ? "unknown option '" + Printable(word) + "'" : parser.error;
        return false;
    }
    if (!option->takesValue) {
        // A flag written as "--quiet=x" is an error rather than having its value ignored.
        if (equals == std::string::npos) return parser.Apply(*option, std::string());
        parser.error = parser.error.empty() ? std::string("option ") + option->longName + " takes no value" : parser.error;
        return false;
    }
    // "--output-dir=" passes an empty value on to Apply, and --output-dir, --jobs and --report
    // each reject it.
    if (equals != std::string::npos) return parser.Apply(*option, word.substr(equals + 1));
    if (index + 1 >= argc) {
        parser.error = parser.error.empty() ? "option " + word + " needs a value" : parser.error;
        return false;
    }
    // The next word is the value whatever it looks like, so "--base -x" sets -x; advancing index
    // stops the main loop from treating it as a path.
    return parser.Apply(*option, argv[++index]);
}

// Short options, bundled as people type them: "-q", "-qj2", "-o DIR", "-oDIR".
bool ParseShort(int argc, const char* const* argv, int& index, Parser& parser) {
    const std::string word = argv[index];
    // Each letter after '-' is one option. In "-qj2", q sets quiet, then j takes the rest, "2", as
    // its value and ends the word; "-jq" would hand "q" to --jobs, which fails.
    for (size_t at = 1; at < word.size(); ++at) {
        const Option* option = FindShort(word[at]);
        if (option == nullptr) {
            parser.error =
                parser.error.empty() ? "unknown option '-" + Printable(std::string(1, word[at])) + "'" : parser.error;
            return false;
        }
        if (!option->takesValue) {
            // Flags always succeed, so the result is not checked.
            parser.Apply(*option, std::string());
            continue;
        }
        if (at + 1 < word.size()) return parser.Apply(*option, word.substr(at + 1));
        if (index + 1 >= argc) {
            parser.error =
                parser.error.empty() ? std::string("option -") + word[at] + " needs a value" : parser.error;
            return false;
        }
        return parser.Apply(*option, argv[++index]);
    }
    return true;
}

// The form's own rules, once every option is known.
bool CheckForm(const std::vector<std::string>& paths, Arguments& arguments, std::string& error) {
    // Checks run in a fixed order, and the first that fails names the error; -0 without a list is
    // refused in either form.
    if (arguments.nulSeparated && arguments.filesFrom.empty()) {
        error = "-0 says how --files-from's list is separated, and there is no --files-from";
        return false;
    }
    // Without -o the single-file form applies: directory-only options are refused, and there must
    // be exactly two paths, both non-empty.
    if (arguments.outputDirectory.empty()) {
        if (!arguments.filesFrom.empty() || arguments.keepPaths || !arguments.base.empty()) {
            error = "--files-from, --keep-paths and --base go with -o DIR";
            return false;
        }
        if (arguments.sharded || arguments.skipExisting) {
            error = "--shard and --skip-existing go with -o DIR";
            return false;
        }
        if (paths.size() != 2) {
            error = paths.size() < 2 ? "expected an input and an output file"
                                     : "more than two files: use -o DIR to frame several files into a directory";
            return false;
        }
        if (paths[0].empty() || paths[1].empty()) {
            error = "an empty name names no file";
            return false;
        }
        // In this form inputs holds exactly one path, and output is set only here.
        arguments.inputs = {paths[0]};
        arguments.output = paths[1];
        return true;
    }
    // From here on -o was given; inputs may all come from --files-from, so paths may be empty as
    // long as a list was named.
    if (!arguments.base.empty() && !arguments.keepPaths) {
        error = "--base goes with --keep-paths";
        return false;
    }
    if (arguments.skipExisting && arguments.overwrite) {
        // An input framed in place is its own existing output: it would be skipped.
        error = "--skip-existing and --overwrite do not go together";
        return false;
    }
    if (paths.empty() && arguments.filesFrom.empty()) {
        error = "no input files";
        return false;
    }
    // Any "-" among the paths fails, wherever it stands.
    for (const std::string& path : paths) {
        if (path != "-") continue;
        error = "'-' (standard input) cannot be framed into a directory; use bmpframe - OUTPUT, "
                "or --files-from - for a list of files";
        return false;
    }
    // In this form output is left unset.
    arguments.inputs = paths;
    return true;
}
}  // namespace

bool ParseArguments(int argc, const char* const* argv, Arguments& arguments, std::string& error) {
    std::vector<std::string> paths;
    Parser parser(arguments);
    bool optionsEnded = false;
    // Index starts at 1 to skip the program name; ParseLong and ParseShort may advance it past a
    // value they consume.
    for (int index = 1; index < argc; ++index) {
        const char* word = argv[index];
        // A word is a path when options have ended, or when it does not start with '-' (an empty
        // word included, since its first char is the terminator), or when it is exactly "-", which
        // stands for standard input or output.
        if (optionsEnded || word[0] != '-' || std::strcmp(word, "-") == 0) {
            paths.push_back(word);
        } else if (std::strcmp(word, "--") == 0) {
            // Only the first "--" ends options; a later "--" falls into the first branch and is a
            // path.
            optionsEnded = true;
        } else if (word[1] == '-') {
            // Results are not checked: a failure only sets parser.error and the loop goes on to
            // the next word, so a --help after a bad option is still seen.
            ParseLong(argc, argv, index, parser);
        } else {
            ParseShort(argc, argv, index, parser);
        }
    }
    // In this case `error` is left untouched, even when an option failed.
    if (arguments.help || arguments.version) return true;  // whatever else the line holds
    error = parser.error;
    if (!error.empty()) return false;
    // CheckForm runs only when every option parsed, so its rules see the final values.
    return CheckForm(paths, arguments, error);
}

// Returns a fixed string literal, which the caller prints and must not free.
const char* UsageText() {
    return "Usage: bmpframe [OPTIONS] INPUT OUTPUT\n"
           "       bmpframe [OPTIONS] -o DIR [INPUT...]\n"
           "\n"
           "Blacken every pixel of a BMP image outside the circle centred on the image\n"
           "whose radius is half its longer side, and write it at the input's bit depth.\n"
           "The first form frames INPUT into OUTPUT: '-' is standard input or output,\n"
           "OUTPUT may be INPUT (framing in place), and an OUTPUT that exists and is\n"
           "another file is only replaced with -f. The second form frames every INPUT\n"
           "into DIR under its own file name, replacing what an earlier run wrote there.\n"
           "\n"
           "A file is never written in place: the new one is written beside it under a\n"
           "temporary name (.NAME.bmpframe-XXXXXXXX) and renamed over it once complete,\n"
           "so a failure, Ctrl-C or a kill leaves the old file as it was.\n"
           "\n"
           "Options:\n"
           "  -o, --output-dir DIR  write the framed files into DIR (created if missing)\n"
           "      --files-from FILE frame the files listed in FILE too, one a line\n"
           "                        ('-': standard input)\n"
           "  -0, --null            the list is separated by NUL bytes (find -print0)\n"
           "      --keep-paths      write each file to DIR/PATH, PATH being its path below\n"
           "                        the base folder, so same-named files never meet\n"
           "      --base BASE       the base folder for --keep-paths (default: .)\n"
           "      --shard I/N       frame only the inputs of shard I of N (N from 1 to\n"
           "                        1000000, I from 0 to N-1): those whose output path\n"
           "                        below DIR, with '/' between folders, hashes to I\n"
           "                        modulo N; the hash is 64-bit FNV-1a of the path's\n"
           "                        bytes (offset basis 14695981039346656037, prime\n"
           "                        1099511628211), the same on every machine\n"
           "      --skip-existing   leave an input whose output exists as a regular file\n"
           "                        (outputs appear only complete), counted as skipped\n"
           "      --report FILE     write a JSON line per input to FILE, emptied first,\n"
           "                        as each file ends: input, output, status (framed,\n"
           "                        skipped, refused, failed, not-reached), reason,\n"
           "                        warnings, inputBytes, outputBytes, seconds; bytes\n"
           "                        of a name that are not UTF-8 are written \\udcXX\n"
           "  -j, --jobs N          frame N files at once (default and 0: one per CPU\n"
           "                        this process may run on)\n"
           "  -f, --force           let OUTPUT replace an existing file other than INPUT\n"
           "      --overwrite       let an output replace its own input in DIR\n"
           "      --sync            flush each new file and its folder to the disk\n"
           "      --strict          a warning (a file cut short, a detail the written\n"
           "                        file cannot keep) fails that file\n"
           "  -q, --quiet           no progress bar and no summary line\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "      --                end of options: what follows are file names\n"
           "\n"
           "Exit status: 0 all files framed (or skipped), 1 some input could not be\n"
           "read (or failed under --strict), 2 usage error, 3 some output or the\n"
           "report could not be written, or an output was refused (3 wins over 1);\n"
           "after SIGINT, SIGTERM or SIGHUP the signal's own status (130, 143, 129).\n";
}
