// A batch shared out among tasks and run again after a stop: --shard picks
// a task's inputs by a published hash of their output paths, --skip-existing
// leaves what an earlier run finished, and --report writes one JSON line per
// input, readable even when the run was killed in the middle.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

// Writes `names` as a NUL-separated list for -0 --files-from.
void WriteList(const std::string& path, const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += name + '\0';
    WriteText(path, list);
}

// FNV-1a, 64 bits, written out again from its published definition.
uint64_t Fnv1a64(const std::string& bytes) {
    uint64_t hash = 14695981039346656037u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}

// The text's lines; the last one lacks its newline when the text does.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// The report's lines with their seconds, checked to be a number, as "S".
std::vector<std::string> ReportLines(const std::string& path) {
    static const std::regex seconds(",\"seconds\":[0-9]+\\.[0-9]{6}\\}$");
    std::vector<std::string> lines = Lines(Text(path));
    for (std::string& line : lines) {
        EXPECT_TRUE(std::regex_search(line, seconds)) << line;
        line = std::regex_replace(line, seconds, ",\"seconds\":S}");
    }
    return lines;
}

// The regular files below `folder`, by their paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
    return files;
}

// The file's text; empty while it does not exist.
std::string TextSoFar(const std::string& path) { return FileExists(path) ? Text(path) : std::string(); }

// Checks `condition` every millisecond for at most a minute.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// How often `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(CliShard, TheTestsHashIsFnv1a64) {
    // The published test vectors of FNV-1a, 64 bits.
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325u);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8u);
}

struct PinnedCase {
    const char* name;
    const char* input;
    const char* options;
    const char* key;  // the output path below DIR
    uint64_t hash;
};

void PrintTo(const PinnedCase& c, std::ostream* out) { *out << c.name; }

class CliShardPinned : public ::testing::TestWithParam<PinnedCase> {};

// The hash never changes across versions: tasks of one batch may run
// different builds. Two moduli pin 40 of its bits; the shard next to the
// key's is empty.
TEST_P(CliShardPinned, KeyHashesToThisValue) {
    const PinnedCase& c = GetParam();
    EXPECT_EQ(Fnv1a64(c.key), c.hash);
    TempDir dir;
    fs::create_directories(fs::path(dir.File(c.input)).parent_path());
    WriteBytes(dir.File(c.input), Sample(3, 3));
    WriteList(dir.File("list"), {c.input});
    const std::string common = std::string(c.options) + " -0 --files-from list -o out --shard ";
    for (const uint64_t count : {uint64_t{1000000}, uint64_t{999983}}) {
        SCOPED_TRACE(count);
        const ToolRun mine = Bmpframe(dir, common + std::to_string(c.hash % count) + "/" + std::to_string(count));
        EXPECT_EQ(mine.err, "framed 1 of 1 file\n");
        EXPECT_TRUE(FileExists(dir.File(std::string("out/") + c.key)));
        fs::remove_all(dir.File("out"));
    }
    const ToolRun other = Bmpframe(dir, common + std::to_string((c.hash + 1) % 7) + "/7");
    EXPECT_EQ(other.err, "framed 0 of 0 files\n");
    EXPECT_EQ(other.status, 0);
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

INSTANTIATE_TEST_SUITE_P(Keys, CliShardPinned, ::testing::Values(
    PinnedCase{"FileName", "photo.bmp", "", "photo.bmp", 0x9033010b3f407b82u},
    PinnedCase{"FileNameOfAPath", "2019/photo.bmp", "", "photo.bmp", 0x9033010b3f407b82u},
    PinnedCase{"KeptPath", "2019/img1.bmp", "--keep-paths", "2019/img1.bmp", 0x7d1cdb0b4f835f05u},
    PinnedCase{"Space", "my holiday.bmp", "", "my holiday.bmp", 0xd02b895a70f901deu},
    PinnedCase{"Utf8", "\xc3\xa9t\xc3\xa9.bmp", "", "\xc3\xa9t\xc3\xa9.bmp", 0x873dc320f1cfb936u},
    PinnedCase{"NotUtf8", "caf\xe9.bmp", "", "caf\xe9.bmp", 0x19578f049ad18f09u}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Names that are awkward in a list, a hash or a file system: spaces, quotes,
// UTF-8 and bytes that are not, a newline, and one name in two folders.
const std::vector<std::string> ShardNames = {
    "plain.bmp", "my holiday.bmp", "it's.bmp", "\xc3\xa9t\xc3\xa9.bmp", "\xe6\x97\xa5\xe6\x9c\xac.bmp",
    "caf\xe9.bmp", "new\nline.bmp", "photos/2019/img1.bmp", "photos/2020/img1.bmp", "photos/2020/it's.bmp",
    "deep/a/b/c.bmp", "n0.bmp", "n1.bmp", "n2.bmp", "n3.bmp", "n4.bmp", "n5.bmp", "n6.bmp", "n7.bmp", "n8.bmp"};

// What each shard of a run framed and said.
struct ShardRun {
    std::set<std::string> outputs;
    int status = 0;
    std::string err;
    size_t reportLines = 0;
};

// Writes ShardNames below `dir` and runs each of `count` shards of `names`,
// a spelling of them, into a folder of its own.
std::vector<ShardRun> RunShards(const TempDir& dir, uint32_t count, const std::string& options,
                                const std::vector<std::string>& names) {
    for (const std::string& name : ShardNames) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        WriteBytes(dir.File(name), Sample(3, 3));
    }
    WriteList(dir.File("list"), names);
    std::vector<ShardRun> runs;
    for (uint32_t index = 0; index < count; ++index) {
        const std::string out = "out" + std::to_string(index);
        const ToolRun run = Bmpframe(dir, options + " -0 --files-from list --report " + out + ".jsonl -o " + out +
                                              " --shard " + std::to_string(index) + "/" + std::to_string(count));
        runs.push_back({FilesBelow(dir.File(out)), run.status, run.err, Lines(Text(dir.File(out + ".jsonl"))).size()});
    }
    return runs;
}

// The shards are disjoint and cover ShardNames, each output in the shard its
// key hashes to; two inputs of one output meet in one shard, where the
// second is refused; each shard's report has a line per input of its own.
void ExpectShardsByKey(const std::vector<ShardRun>& runs, bool keepPaths) {
    const uint32_t count = uint32_t(runs.size());
    std::map<std::string, size_t> inputsOfKey;
    for (const std::string& name : ShardNames) ++inputsOfKey[keepPaths ? name : fs::path(name).filename().string()];
    std::set<std::string> covered;
    size_t reported = 0;
    for (uint32_t index = 0; index < count; ++index) {
        SCOPED_TRACE("shard " + std::to_string(index) + " of " + std::to_string(count));
        const ShardRun& run = runs[index];
        std::set<std::string> expected;
        size_t inputs = 0;
        size_t refused = 0;
        for (const auto& [key, number] : inputsOfKey) {
            if (Fnv1a64(key) % count != index) continue;
            expected.insert(key);
            inputs += number;
            refused += number - 1;
        }
        EXPECT_EQ(run.outputs, expected);
        for (const std::string& key : run.outputs) EXPECT_TRUE(covered.insert(key).second) << key;
        EXPECT_EQ(run.status, refused > 0 ? 3 : 0) << run.err;
        EXPECT_EQ(Count(run.err, "it is already the output of"), refused);
        EXPECT_NE(run.err.find(" of " + std::to_string(inputs) + (inputs == 1 ? " file" : " files")), std::string::npos)
            << run.err;
        EXPECT_EQ(run.reportLines, inputs);
        reported += run.reportLines;
    }
    EXPECT_EQ(covered.size(), inputsOfKey.size());
    EXPECT_EQ(reported, ShardNames.size());
}

class CliShards : public ::testing::TestWithParam<uint32_t> {};

// The kept paths backwards, each as ./NAME or as its absolute path: the
// shards cannot follow the list's order or spelling.
TEST_P(CliShards, ShareTheListOutWhateverItsOrderAndSpelling) {
    TempDir dir;
    std::vector<std::string> respelt;
    for (size_t i = ShardNames.size(); i-- > 0;)
        respelt.push_back(i % 2 == 0 ? "./" + ShardNames[i] : dir.File(ShardNames[i]));
    ExpectShardsByKey(RunShards(dir, GetParam(), "--keep-paths", respelt), true);
}

// By file name, photos/2019/img1.bmp and photos/2020/img1.bmp (and two
// it's.bmp) would write one output each pair: they meet in one shard.
TEST(CliShard, InputsOfOneOutputMeetInOneShard) {
    TempDir dir;
    ExpectShardsByKey(RunShards(dir, 7, "", ShardNames), false);
}

INSTANTIATE_TEST_SUITE_P(Counts, CliShards, ::testing::Range(uint32_t{1}, uint32_t{8}),
                         [](const ::testing::TestParamInfo<uint32_t>& test) {
                             return "Count" + std::to_string(test.param);
                         });

// p/a.bmp's kept output is out/p/a.bmp, itself an input of the batch whose
// key lands in another shard: the task of that shard may be reading it, so it
// is refused as in a single run, and left as it was.
TEST(CliShard, AnOutputThatIsAnotherShardsInputIsRefused) {
    TempDir dir;
    fs::create_directories(dir.File("p"));
    fs::create_directories(dir.File("out/p"));
    WriteBytes(dir.File("p/a.bmp"), Sample(5, 5));
    WriteBytes(dir.File("out/p/a.bmp"), Sample(3, 3));
    const std::vector<uint8_t> before = ReadBytes(dir.File("out/p/a.bmp"));
    uint32_t count = 2;
    while (Fnv1a64("p/a.bmp") % count == Fnv1a64("out/p/a.bmp") % count) ++count;
    const std::string shard = std::to_string(Fnv1a64("p/a.bmp") % count) + "/" + std::to_string(count);
    const ToolRun run = Bmpframe(dir, "--keep-paths -o out --shard " + shard + " p/a.bmp out/p/a.bmp");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "bmpframe: cannot write out/p/a.bmp: it is the input out/p/a.bmp\n"
                       "framed 0 of 1 file; 0 could not be read, 1 could not be written\n");
    EXPECT_EQ(ReadBytes(dir.File("out/p/a.bmp")), before);
}

struct UsageCase {
    const char* name;
    const char* arguments;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << "bmpframe " << c.arguments; }

class CliScaleOutUsage : public ::testing::TestWithParam<UsageCase> {};

// a.bmp is a BMP file; a usage error frames nothing.
TEST_P(CliScaleOutUsage, IsRefusedWithStatus2) {
    const UsageCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    const ToolRun run = Bmpframe(dir, c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.File("out")));
    EXPECT_FALSE(fs::exists(dir.File("b.bmp")));
}

constexpr const char* BadShard = "--shard takes INDEX/COUNT, COUNT a whole number from 1 to 1000000";

INSTANTIATE_TEST_SUITE_P(Options, CliScaleOutUsage, ::testing::Values(
    UsageCase{"ShardEmpty", "--shard '' -o out a.bmp", BadShard},
    UsageCase{"ShardNoSlash", "--shard 1 -o out a.bmp", BadShard},
    UsageCase{"ShardNoCount", "--shard 1/ -o out a.bmp", BadShard},
    UsageCase{"ShardNoIndex", "--shard /2 -o out a.bmp", BadShard},
    UsageCase{"ShardMinus", "--shard -1/2 -o out a.bmp", BadShard},
    UsageCase{"ShardPlus", "--shard +1/2 -o out a.bmp", BadShard},
    UsageCase{"ShardPlusCount", "--shard 1/+2 -o out a.bmp", BadShard},
    UsageCase{"ShardLeadingSpace", "--shard ' 1/2' -o out a.bmp", BadShard},
    UsageCase{"ShardTrailingSpace", "--shard '1/2 ' -o out a.bmp", BadShard},
    UsageCase{"ShardInnerSpace", "--shard '1 /2' -o out a.bmp", BadShard},
    UsageCase{"ShardLetters", "--shard a/2 -o out a.bmp", BadShard},
    UsageCase{"ShardHex", "--shard 0x1/2 -o out a.bmp", BadShard},
    UsageCase{"ShardFraction", "--shard 1.0/2 -o out a.bmp", BadShard},
    UsageCase{"ShardTwoSlashes", "--shard 1//2 -o out a.bmp", BadShard},
    UsageCase{"ShardThreeParts", "--shard 1/2/3 -o out a.bmp", BadShard},
    UsageCase{"ShardIndexIsCount", "--shard 2/2 -o out a.bmp", BadShard},
    UsageCase{"ShardIndexOverCount", "--shard 3/2 -o out a.bmp", BadShard},
    UsageCase{"ShardCountZero", "--shard 0/0 -o out a.bmp", BadShard},
    UsageCase{"ShardCountOverMaximum", "--shard 0/1000001 -o out a.bmp", BadShard},
    UsageCase{"ShardCountWraps32Bits", "--shard 0/4294967297 -o out a.bmp", BadShard},
    UsageCase{"ShardCountWraps64Bits", "--shard 0/18446744073709551617 -o out a.bmp", BadShard},
    UsageCase{"ShardIndexHuge", "--shard 99999999999999999999/2 -o out a.bmp", BadShard},
    UsageCase{"ShardWithoutValue", "-o out a.bmp --shard", "option --shard needs a value"},
    UsageCase{"ShardInTheOneFileForm", "--shard 0/1 a.bmp b.bmp", "--shard and --skip-existing go with -o DIR"},
    UsageCase{"SkipInTheOneFileForm", "--skip-existing a.bmp b.bmp", "--shard and --skip-existing go with -o DIR"},
    UsageCase{"SkipWithOverwrite", "--skip-existing --overwrite -o out a.bmp",
              "--skip-existing and --overwrite do not go together"},
    UsageCase{"SkipWithAValue", "--skip-existing=yes -o out a.bmp", "option --skip-existing takes no value"},
    UsageCase{"ReportEmpty", "--report '' -o out a.bmp", "the report's file name must not be empty"},
    UsageCase{"ReportDash", "--report - -o out a.bmp", "use --report /dev/stdout"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

class CliShardAccepted : public ::testing::TestWithParam<const char*> {};

TEST_P(CliShardAccepted, AtTheEdges) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    const ToolRun run = Bmpframe(dir, std::string("--shard ") + GetParam() + " -o out a.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("framed "), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Values, CliShardAccepted,
                         ::testing::Values("0/1", "999999/1000000", "0/1000000", "00/01", "6/7"),
                         [](const auto& testInfo) { return SafeTestName(testInfo.param); });

ino_t Inode(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// An output that exists is finished (outputs appear only by a rename): it is
// left byte for byte, even when it is not what framing would write, and
// counted. The temporary file a killed run left does not count as one.
TEST(CliSkipExisting, LeavesFinishedOutputsAndCountsThem) {
    TempDir dir;
    const std::vector<std::string> names = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"};
    for (size_t i = 0; i < names.size(); ++i) WriteBytes(dir.File(names[i]), Sample(int32_t(3 + i), 4));
    fs::create_directory(dir.File("out"));
    WriteText(dir.File("out/b.bmp"), "framed by an earlier run");
    WriteText(dir.File("out/.c.bmp.bmpframe-abcdefgh"), "half");
    const ToolRun first = Bmpframe(dir, "--skip-existing -o out a.bmp b.bmp c.bmp d.bmp e.bmp");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "framed 4 of 5 files; 1 skipped (its output exists)\n");
    EXPECT_EQ(Text(dir.File("out/b.bmp")), "framed by an earlier run");
    for (const char* name : {"a.bmp", "c.bmp", "d.bmp", "e.bmp"})
        EXPECT_EQ(ReadBytes(dir.File(std::string("out/") + name)), Framed(dir.File(name), dir)) << name;
    std::map<std::string, ino_t> inodes;
    for (const std::string& name : names) inodes[name] = Inode(dir.File("out/" + name));
    const ToolRun again = Bmpframe(dir, "--skip-existing -j 2 -o out a.bmp b.bmp c.bmp d.bmp e.bmp");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "framed 0 of 5 files; 5 skipped (their outputs exist)\n");
    for (const std::string& name : names)
        EXPECT_EQ(Inode(dir.File("out/" + name)), inodes[name]) << "replaced: " << name;
    EXPECT_EQ(Bmpframe(dir, "-q --skip-existing -o out a.bmp").err, "");
}

struct NotAFileCase {
    const char* name;
    std::function<void(const TempDir&)> make;  // puts something at out/a.bmp
    const char* message;
};

void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

class CliSkipExistingNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

// Only a regular file is a finished output. A folder or a link there is not
// skipped: the write is refused as without the option, and nothing it leads
// to is touched.
TEST_P(CliSkipExistingNotAFile, IsNotSkipped) {
    const NotAFileCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    WriteText(dir.File("elsewhere.bmp"), "someone else's");
    fs::create_directory(dir.File("out"));
    c.make(dir);
    const ToolRun run = Bmpframe(dir, "--skip-existing -o out a.bmp");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("framed 0 of 1 file; 0 could not be read, 1 could not be written"), std::string::npos)
        << run.err;
    EXPECT_EQ(Text(dir.File("elsewhere.bmp")), "someone else's");
}

INSTANTIATE_TEST_SUITE_P(Outputs, CliSkipExistingNotAFile, ::testing::Values(
    NotAFileCase{"Folder", [](const TempDir& dir) { fs::create_directory(dir.File("out/a.bmp")); },
                 "bmpframe: cannot write out/a.bmp: Is a directory"},
    NotAFileCase{"LinkToAFile",
                 [](const TempDir& dir) { fs::create_symlink("../elsewhere.bmp", dir.File("out/a.bmp")); },
                 "bmpframe: cannot write out/a.bmp: it is a symbolic link"},
    NotAFileCase{"DanglingLink",
                 [](const TempDir& dir) { fs::create_symlink("../nowhere.bmp", dir.File("out/a.bmp")); },
                 "bmpframe: cannot write out/a.bmp: it is a symbolic link"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A 124-byte header naming a calibrated colour space, with its last rows cut.
std::vector<uint8_t> CalibratedAndCut() {
    return BmpBuilder().HeaderSize(124).Size(2, 3).Rows(std::vector<uint8_t>(24, 7)).TruncateTo(14 + 124 + 8).Build();
}

std::string Row(const std::string& input, const std::string& status, const std::string& reason,
                const std::string& warnings, const std::string& inputBytes, const std::string& outputBytes) {
    return "{\"input\":\"" + input + "\",\"output\":\"out/" + fs::path(input).filename().string() +
           "\",\"status\":\"" + status + "\",\"reason\":\"" + reason + "\",\"warnings\":[" + warnings +
           "],\"inputBytes\":" + inputBytes + ",\"outputBytes\":" + outputBytes + ",\"seconds\":S}";
}

std::string Size(const std::string& path) { return std::to_string(fs::file_size(path)); }

// Every status with its fields, in the order of the inputs on one worker.
TEST(CliReport, SaysWhatBecameOfEachInput) {
    TempDir dir;
    WriteBytes(dir.File("good.bmp"), Sample(5, 4));
    WriteBytes(dir.File("lossy.bmp"), CalibratedAndCut());
    WriteBytes(dir.File("done.bmp"), Sample(4, 4));
    WriteText(dir.File("text.bmp"), "hello");
    fs::create_directory(dir.File("folder.bmp"));
    fs::create_directories(dir.File("x"));
    fs::create_directories(dir.File("y"));
    WriteBytes(dir.File("x/same.bmp"), Sample(3, 3));
    WriteBytes(dir.File("y/same.bmp"), Sample(4, 3));
    WriteBytes(dir.File("link.bmp"), Sample(3, 3));
    fs::create_directory(dir.File("out"));
    WriteText(dir.File("out/done.bmp"), "earlier");
    fs::create_symlink("../elsewhere.bmp", dir.File("out/link.bmp"));
    const ToolRun run = Bmpframe(dir, "-q -j 1 --skip-existing --report report.jsonl -o out good.bmp lossy.bmp "
                                      "done.bmp text.bmp missing.bmp folder.bmp x/same.bmp y/same.bmp link.bmp");
    EXPECT_EQ(run.status, 3);
    const std::string cut = "the file ends early: 2 of 3 rows are missing and were filled white";
    const std::string colour =
        "the colour space its 124-byte header names is not kept: a 40-byte header, read as sRGB, is written";
    const std::vector<std::string> expected = {
        Row("good.bmp", "framed", "", "", Size(dir.File("good.bmp")), Size(dir.File("out/good.bmp"))),
        Row("lossy.bmp", "framed", "", "\"" + cut + "\",\"" + colour + "\"", Size(dir.File("lossy.bmp")),
            Size(dir.File("out/lossy.bmp"))),
        Row("done.bmp", "skipped", "", "", Size(dir.File("done.bmp")), "7"),  // "earlier"
        Row("text.bmp", "refused", "not a BMP file", "", "5", "null"),
        Row("missing.bmp", "refused", "cannot open the file (No such file or directory)", "", "null", "null"),
        Row("folder.bmp", "refused", "is a directory", "", "null", "null"),
        Row("x/same.bmp", "framed", "", "", Size(dir.File("x/same.bmp")), Size(dir.File("out/same.bmp"))),
        Row("y/same.bmp", "failed", "cannot write out/same.bmp: it is already the output of x/same.bmp", "",
            Size(dir.File("y/same.bmp")), "null"),
        Row("link.bmp", "failed", "cannot write out/link.bmp: it is a symbolic link", "", Size(dir.File("link.bmp")),
            "null")};
    EXPECT_EQ(ReportLines(dir.File("report.jsonl")), expected);
    EXPECT_EQ(Text(dir.File("out/done.bmp")), "earlier");

    // Under --strict a warning refuses the file, and says why.
    const ToolRun strict = Bmpframe(dir, "-q --strict --report strict.jsonl -o out lossy.bmp");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(ReportLines(dir.File("strict.jsonl")),
              std::vector<std::string>{Row("lossy.bmp", "refused", cut + "; " + colour + " (--strict)", "",
                                           Size(dir.File("lossy.bmp")), "null")});
}

// The one-file form writes its one line, standard input and output
// included, whose sizes it does not know.
TEST(CliReport, TheOneFileFormWritesOneLine) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(6, 5));
    EXPECT_EQ(Bmpframe(dir, "--report r.jsonl a.bmp b.bmp").status, 0);
    EXPECT_EQ(ReportLines(dir.File("r.jsonl")),
              std::vector<std::string>{"{\"input\":\"a.bmp\",\"output\":\"b.bmp\",\"status\":\"framed\",\"reason\":"
                                       "\"\",\"warnings\":[],\"inputBytes\":" +
                                       Size(dir.File("a.bmp")) + ",\"outputBytes\":" + Size(dir.File("b.bmp")) +
                                       ",\"seconds\":S}"});
    const ToolRun piped = Bmpframe(dir, "--report r.jsonl - - < a.bmp");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(ReportLines(dir.File("r.jsonl")),
              std::vector<std::string>{"{\"input\":\"-\",\"output\":\"-\",\"status\":\"framed\",\"reason\":\"\","
                                       "\"warnings\":[],\"inputBytes\":null,\"outputBytes\":null,\"seconds\":S}"});
    EXPECT_EQ(piped.out, Text(dir.File("b.bmp")));
    EXPECT_EQ(Bmpframe(dir, "--report r.jsonl missing.bmp d.bmp").status, 1);
    EXPECT_EQ(ReportLines(dir.File("r.jsonl")),
              std::vector<std::string>{"{\"input\":\"missing.bmp\",\"output\":\"d.bmp\",\"status\":\"refused\","
                                       "\"reason\":\"cannot open the file (No such file or directory)\","
                                       "\"warnings\":[],\"inputBytes\":null,\"outputBytes\":null,\"seconds\":S}"});
}

struct NameCase {
    const char* name;
    std::string file;
    std::string json;  // between the quotes
};

// Names as JSON strings: UTF-8 as it is, the escapes JSON defines, and each
// byte that is not part of valid UTF-8 as \udcXX. (A name with a backslash
// is not framed on Linux, where the output's folder is taken to end at it;
// its line names it all the same.)
const std::vector<NameCase> JsonNames = {
    {"Plain", "plain.bmp", "plain.bmp"},
    {"Utf8", "\xc3\xa9t\xc3\xa9.bmp", "\xc3\xa9t\xc3\xa9.bmp"},
    {"FourByteUtf8", "\xf0\x9d\x84\x9e.bmp", "\xf0\x9d\x84\x9e.bmp"},
    {"Latin1", "caf\xe9.bmp", "caf\\udce9.bmp"},
    {"NoUtf8Start", "\xff\xfe.bmp", "\\udcff\\udcfe.bmp"},
    {"CutSequence", "\xe2\x82.bmp", "\\udce2\\udc82.bmp"},
    {"Overlong", "\xc0\xaf.bmp", "\\udcc0\\udcaf.bmp"},
    {"Surrogate", "\xed\xa0\x80.bmp", "\\udced\\udca0\\udc80.bmp"},
    {"PastUnicode", "\xf4\x90\x80\x80.bmp", "\\udcf4\\udc90\\udc80\\udc80.bmp"},
    {"Quotes", "say \"hi\".bmp", "say \\\"hi\\\".bmp"},
    {"Backslash", "back\\slash.bmp", "back\\\\slash.bmp"},
    {"Newline", "new\nline.bmp", "new\\nline.bmp"},
    {"Tab", "tab\t.bmp", "tab\\t.bmp"},
    {"Controls", std::string("\x01\x1b[31m.bmp"), "\\u0001\\u001b[31m.bmp"},
    {"C1Control", "\xc2\x9b.bmp", "\xc2\x9b.bmp"},
};

TEST(CliReport, NamesAreJsonStringsAndBytesThatAreNotUtf8AreEscaped) {
    TempDir dir;
    std::vector<std::string> files;
    for (const NameCase& c : JsonNames) {
        WriteBytes(dir.File(c.file), Sample(3, 3));
        files.push_back(c.file);
    }
    WriteList(dir.File("list"), files);
    Bmpframe(dir, "-q -j 1 -0 --files-from list --report r.jsonl -o out");
    const std::vector<std::string> lines = ReportLines(dir.File("r.jsonl"));
    ASSERT_EQ(lines.size(), JsonNames.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const NameCase& c = JsonNames[i];
        const std::string start = "{\"input\":\"" + c.json + "\",\"output\":\"out/" + c.json + "\",\"status\":\"";
        EXPECT_EQ(lines[i].rfind(start, 0), 0u)
            << c.name << ": " << lines[i];
    }
}

// The escape is the one Python reads back with errors="surrogateescape":
// every name comes back byte for byte.
TEST(CliReport, PythonReadsTheNamesBackByteForByte) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 to read the report";
    TempDir dir;
    std::vector<std::string> files;
    for (const NameCase& c : JsonNames) {
        WriteBytes(dir.File(c.file), Sample(3, 3));
        files.push_back(c.file);
    }
    WriteList(dir.File("list"), files);
    Bmpframe(dir, "-q -0 --files-from list --report r.jsonl -o out");
    const std::string script =
        "import json, sys\n"
        "with open('r.jsonl', 'rb') as report, open('names', 'wb') as names:\n"
        "    for line in report:\n"
        "        names.write(json.loads(line)['input'].encode('utf-8', 'surrogateescape') + b'\\0')\n";
    WriteText(dir.File("read.py"), script);
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && python3 read.py").c_str()), 0);
    std::vector<std::string> read;
    const std::string names = Text(dir.File("names"));
    for (size_t from = 0, at = names.find('\0'); at != std::string::npos; from = at + 1, at = names.find('\0', from))
        read.push_back(names.substr(from, at - from));
    std::sort(read.begin(), read.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(read, files);
}

TEST(CliReport, IsEmptiedWhenTheRunStarts) {
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    WriteText(dir.File("r.jsonl"), std::string(5000, 'x') + "\n{\"input\":\"old.bmp\"}\n");
    EXPECT_EQ(Bmpframe(dir, "-q --report r.jsonl -o out a.bmp").status, 0);
    const std::vector<std::string> lines = ReportLines(dir.File("r.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"input\":\"a.bmp\",", 0), 0u) << lines[0];
}

// Four workers finishing small files at once never mix their lines.
TEST(CliReport, ManyWorkersWriteWholeLines) {
    TempDir dir;
    std::vector<std::string> names;
    for (int32_t i = 0; i < 400; ++i) {
        names.push_back("f" + std::to_string(i) + ".bmp");
        WriteBytes(dir.File(names.back()), Sample(2 + i % 5, 2));
    }
    WriteList(dir.File("list"), names);
    ASSERT_EQ(Bmpframe(dir, "-q -j 4 -0 --files-from list --report r.jsonl -o out").status, 0);
    const std::string text = Text(dir.File("r.jsonl"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::regex whole(
        "\\{\"input\":\"(f[0-9]+\\.bmp)\",\"output\":\"out/\\1\",\"status\":\"framed\",\"reason\":\"\","
        "\"warnings\":\\[\\],\"inputBytes\":[0-9]+,\"outputBytes\":[0-9]+,\"seconds\":[0-9]+\\.[0-9]{6}\\}");
    std::set<std::string> inputs;
    for (const std::string& line : Lines(text)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        EXPECT_TRUE(inputs.insert(match[1]).second) << "twice: " << match[1];
    }
    EXPECT_EQ(inputs, std::set<std::string>(names.begin(), names.end()));
}

struct UnwritableCase {
    const char* name;
    const char* arguments;
    const char* message;
    bool framed;  // whether out/a.bmp is framed all the same
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << "bmpframe " << c.arguments; }

class CliReportUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

// A report that cannot be written fails the run with status 3 and says so,
// once; one that would empty a file the run reads, or an OUTPUT only -f may
// replace, is never opened.
TEST_P(CliReportUnwritable, FailsTheRun) {
    const UnwritableCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("a.bmp"), Sample(4, 4));
    WriteBytes(dir.File("b.bmp"), Sample(5, 4));
    WriteText(dir.File("list"), "a.bmp\n");
    const std::vector<uint8_t> a = ReadBytes(dir.File("a.bmp"));
    const std::vector<uint8_t> b = ReadBytes(dir.File("b.bmp"));
    const ToolRun run = Bmpframe(dir, c.arguments);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(Count(run.err, c.message), 1u) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), a);
    EXPECT_EQ(ReadBytes(dir.File("b.bmp")), b);
    EXPECT_EQ(Text(dir.File("list")), "a.bmp\n");
    if (c.framed) {
        EXPECT_EQ(ReadBytes(dir.File("out/a.bmp")), Framed(dir.File("a.bmp"), dir));
    } else {
        EXPECT_FALSE(fs::exists(dir.File("out/a.bmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, CliReportUnwritable, ::testing::Values(
    UnwritableCase{"FullDisk", "-q -j 1 --report /dev/full -o out a.bmp b.bmp",
                   "bmpframe: cannot write the report /dev/full: No space left on device\n", true},
    UnwritableCase{"FullDiskOneFile", "--report /dev/full a.bmp out/a.bmp",
                   "bmpframe: cannot write the report /dev/full: No space left on device\n", false},
    UnwritableCase{"NoSuchFolder", "--report nowhere/r.jsonl -o out a.bmp",
                   "bmpframe: cannot write the report nowhere/r.jsonl: No such file or directory\n", false},
    UnwritableCase{"AnInput", "--report a.bmp -o out b.bmp a.bmp",
                   "bmpframe: will not write the report to a.bmp: it is the input a.bmp\n", false},
    UnwritableCase{"AnInputInTheOneFileForm", "--report ./a.bmp a.bmp b.bmp",
                   "bmpframe: will not write the report to ./a.bmp: it is the input a.bmp\n", false},
    UnwritableCase{"TheOutputInTheOneFileForm", "--report b.bmp a.bmp b.bmp",
                   "bmpframe: will not write the report to b.bmp: it is the output b.bmp\n", false},
    UnwritableCase{"TheFileList", "--files-from list --report list -o out",
                   "bmpframe: will not write the report to list: it is the file list\n", false},
    // An output would be written over the report, or --skip-existing would
    // take the report for a finished output.
    UnwritableCase{"AnOutput", "--report out/a.bmp -o out a.bmp",
                   "bmpframe: will not write the report to out/a.bmp: it is the output of a.bmp\n", false},
    UnwritableCase{"AnOutputSpeltOtherwise", "--report ./out/../out/a.bmp --skip-existing -o out b.bmp a.bmp",
                   "bmpframe: will not write the report to ./out/../out/a.bmp: it is the output of a.bmp\n", false},
    UnwritableCase{"TheOneFileFormsNewOutput", "--report c.bmp a.bmp ./c.bmp",
                   "bmpframe: will not write the report to c.bmp: it is the output ./c.bmp\n", false},
    UnwritableCase{"StandardOutputWhereTheImageGoes", "--report /dev/stdout a.bmp -",
                   "bmpframe: will not write the report to /dev/stdout: it is standard output, where the framed "
                   "image goes\n",
                   false},
    UnwritableCase{"StandardErrorsFile", "--report /dev/stderr -o out a.bmp",
                   "bmpframe: will not write the report to /dev/stderr: it is the file standard error writes to, "
                   "whose messages would land on it\n",
                   false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The reading recipe the documentation gives: the lines that end as a
// whole report line does, after its last field.
const char* const ReadingRecipe = "grep -a '\"seconds\":[0-9.]*}$'";

// What the recipe reads of `report`.
std::vector<std::string> ReadByRecipe(const TempDir& dir, const std::string& report, const std::string& recipe) {
    const std::string command =
        "cd '" + dir.Path() + "' && " + recipe + " '" + report + "' > .recipe; test $? -le 1";
    EXPECT_EQ(std::system(command.c_str()), 0) << recipe;
    return Lines(Text(dir.File(".recipe")));
}

// A file-size limit cuts the report's line in the middle: the run fails
// with status 3, frames every file all the same, and writes nothing after
// the cut line, which the reading recipe skips.
TEST(CliReport, AFileSizeLimitCutsTheLastLineOnly) {
    TempDir dir;
    std::string names;
    for (int32_t i = 0; i < 10; ++i) {
        WriteBytes(dir.File("f" + std::to_string(i) + ".bmp"), Sample(2, 2));
        names += " f" + std::to_string(i) + ".bmp";
    }
    const pid_t child = StartBmpframe(dir, "-j 2 --report r.jsonl -o out" + names, [] {
        const rlimit limit{400, 400};  // two lines and a piece; a framed 2 x 2 file is 70 bytes
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
    const ToolRun run = FinishBmpframe(child, dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(Count(run.err, "bmpframe: cannot write the report r.jsonl: File too large\n"), 1u) << run.err;
    EXPECT_NE(run.err.find("framed 10 of 10 files"), std::string::npos) << run.err;
    const std::string text = Text(dir.File("r.jsonl"));
    EXPECT_EQ(text.size(), 400u);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> whole(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(ReadByRecipe(dir, "r.jsonl", ReadingRecipe), whole);
}

// A run killed with SIGKILL leaves whole lines only, each written by one
// call. A line cut anyway (by a full disk, say) is skipped by the reading
// recipe, wherever it was cut: even just after a '}' in a name, or in a
// name that spells the last field.
class CliReportKilled : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::vector<std::string> names = {"a}b.bmp", "x\"seconds\":1}.bmp"};
        WriteBytes(dir->File(names[0]), Sample(3, 3));
        WriteBytes(dir->File(names[1]), Sample(3, 3));
        const std::vector<uint8_t> large = Sample(800, 800);
        for (int32_t i = 0; i < 40; ++i) {
            names.push_back("large" + std::to_string(i) + ".bmp");
            WriteBytes(dir->File(names.back()), large);
        }
        WriteList(dir->File("list"), names);
        const pid_t child = StartBmpframe(*dir, "-j 1 -0 --files-from list --report r.jsonl -o out");
        const bool seen = Eventually([] { return Lines(TextSoFar(dir->File("r.jsonl"))).size() >= 3; });
        kill(child, SIGKILL);
        const ToolRun run = FinishBmpframe(child, *dir);
        EXPECT_TRUE(seen);
        EXPECT_EQ(run.signal, SIGKILL);
        report = new std::string(Text(dir->File("r.jsonl")));
    }
    static void TearDownTestSuite() {
        delete report;
        delete dir;
    }

    // The report with `line` cut after `bytes` bytes appended.
    static std::vector<std::string> Cut(const std::string& line, size_t bytes) {
        WriteText(dir->File("cut.jsonl"), *report + line.substr(0, bytes));
        return Lines(*report);
    }

    static TempDir* dir;
    static std::string* report;
};

TempDir* CliReportKilled::dir = nullptr;
std::string* CliReportKilled::report = nullptr;

TEST_F(CliReportKilled, LeavesWholeLines) {
    ASSERT_FALSE(report->empty());
    EXPECT_EQ(report->back(), '\n');
    const std::vector<std::string> lines = Lines(*report);
    EXPECT_LT(lines.size(), 42u);
    EXPECT_EQ(ReadByRecipe(*dir, "r.jsonl", ReadingRecipe), lines);
}

TEST_F(CliReportKilled, TheRecipeSkipsALineCutAnywhere) {
    const std::vector<std::string> lines = Lines(*report);
    ASSERT_GE(lines.size(), 2u);
    for (const std::string& line : {lines[0], lines[1]}) {
        std::vector<size_t> cuts = {1, line.find('}') + 1, line.find("seconds") + 5, line.size() - 1};
        for (size_t at = 1; at < line.size(); at += 7) cuts.push_back(at);
        for (const size_t at : cuts) {
            const std::vector<std::string> whole = Cut(line, at);
            EXPECT_EQ(ReadByRecipe(*dir, "cut.jsonl", ReadingRecipe), whole) << line.substr(0, at);
        }
    }
}

// jq, where installed, reads the same lines with fromjson?, which skips a
// line that is not whole JSON.
TEST_F(CliReportKilled, JqReadsTheSameLines) {
    if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    const std::vector<std::string> lines = Lines(*report);
    ASSERT_GE(lines.size(), 2u);
    for (const size_t at : {size_t{1}, lines[0].find('}') + 1, lines[0].size() - 1}) {
        const std::vector<std::string> whole = Cut(lines[0], at);
        std::vector<std::string> inputs = {"a}b.bmp", "x\"seconds\":1}.bmp"};
        while (inputs.size() < whole.size()) inputs.push_back("large" + std::to_string(inputs.size() - 2) + ".bmp");
        EXPECT_EQ(ReadByRecipe(*dir, "cut.jsonl", "jq -rR 'fromjson? // empty | .input'"), inputs)
            << lines[0].substr(0, at);
        EXPECT_EQ(ReadByRecipe(*dir, "cut.jsonl", "jq -cR 'fromjson? // empty'").size(), whole.size());
    }
}

std::string TemporaryFileIn(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".bmpframe-") != std::string::npos) return entry.path().string();
    return std::string();
}

// The inputs of the report's lines with status `status`, by what the line
// starts with: {"input":"NAME","output":"out/NAME","status":"STATUS".
std::set<std::string> InputsWith(const std::vector<std::string>& lines, const std::string& status) {
    static const std::regex start(
        "^\\{\"input\":\"(large[0-9]+\\.bmp)\",\"output\":\"out/\\1\",\"status\":\"([a-z-]+)\"");
    std::set<std::string> inputs;
    for (const std::string& line : lines) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, start)) << line;
        if (match[2] == status) inputs.insert(match[1]);
    }
    return inputs;
}

// The run of `arguments`, whose report is first.jsonl and output folder out,
// sent SIGTERM as soon as its report shows a framed file. It runs at the
// lowest priority, so that a busy machine slows it rather than the test
// watching it; if it ends before the signal comes all the same, it is run
// again from nothing, at most three times.
ToolRun TerminatedOnceOneIsFramed(const TempDir& dir, const std::string& arguments) {
    ToolRun run{};
    for (int attempt = 0; attempt < 3 && run.signal == 0; ++attempt) {
        fs::remove_all(dir.File("out"));
        fs::remove(dir.File("first.jsonl"));
        const pid_t child = StartBmpframe(dir, arguments, [] { return setpriority(PRIO_PROCESS, 0, 19) == 0; });
        Eventually([&] { return TextSoFar(dir.File("first.jsonl")).find("\"framed\"") != std::string::npos; });
        kill(child, SIGTERM);
        run = FinishBmpframe(child, dir);
    }
    return run;
}

// SIGTERM (as a batch system sends before its kill) in the middle of a run
// on two workers: the report ends with a not-reached line for every input
// not done, the one in progress included, and agrees with what is in place.
// The run again with --skip-existing frames exactly those, and leaves the
// rest.
TEST(CliReportInterrupted, SaysWhatWasNotReachedAndTheNextRunFramesIt) {
    TempDir dir;
    // Enough work left when the first line shows that the signal lands in the
    // middle: a sanitized or emulated build frames many times slower.
    const int32_t count = Sanitized || Emulated ? 8 : 30;
    const std::vector<uint8_t> large = Sample(800, 800);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        names.push_back("large" + std::to_string(i) + ".bmp");
        WriteBytes(dir.File(names.back()), large);
    }
    WriteList(dir.File("list"), names);
    const ToolRun run =
        TerminatedOnceOneIsFramed(dir, "-j 2 -0 --files-from list --skip-existing --report first.jsonl -o out");
    ASSERT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_EQ(TemporaryFileIn(dir.File("out")), "");
    const std::vector<std::string> first = ReportLines(dir.File("first.jsonl"));
    EXPECT_EQ(first.size(), names.size());
    const std::set<std::string> framed = InputsWith(first, "framed");
    const std::set<std::string> notReached = InputsWith(first, "not-reached");
    EXPECT_EQ(framed.size() + notReached.size(), names.size());
    EXPECT_FALSE(notReached.empty());
    std::set<std::string> inPlace;
    for (const std::string& output : FilesBelow(dir.File("out"))) inPlace.insert(output);
    EXPECT_EQ(framed, inPlace);
    EXPECT_NE(run.err.find("interrupted: framed " + std::to_string(framed.size()) + " of " + std::to_string(count) +
                           " files"),
              std::string::npos)
        << run.err;
    for (const std::string& line : first) {
        if (line.find("\"not-reached\"") == std::string::npos) continue;
        EXPECT_NE(line.find("\"reason\":\"the run was interrupted by SIGTERM before this file was done\","
                            "\"warnings\":[],\"inputBytes\":null,\"outputBytes\":null,"),
                  std::string::npos)
            << line;
    }

    const ToolRun again = Bmpframe(dir, "-q -j 2 -0 --files-from list --skip-existing --report second.jsonl -o out");
    EXPECT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> second = ReportLines(dir.File("second.jsonl"));
    EXPECT_EQ(second.size(), names.size());
    EXPECT_EQ(InputsWith(second, "skipped"), framed);
    EXPECT_EQ(InputsWith(second, "framed"), notReached);
    const std::vector<uint8_t> expected = Framed(dir.File(names[0]), dir);
    for (const std::string& name : names) EXPECT_EQ(ReadBytes(dir.File("out/" + name)), expected) << name;
}
}  // namespace
