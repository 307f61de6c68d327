// The recipes of docs/scale-out.md, taken from the page as written and run on
// this machine, where the cluster is stood in for:
// - every "/srv/" in a recipe names the test's own folder srv/ instead (a
//   textual substitution), which holds photos/ and, once a recipe ran,
//   framed/ and reports/;
// - `sbatch [--array=RANGES] [--export=ALL,NAME=VALUE,...] SCRIPT` runs SCRIPT
//   once per task of RANGES (ids and ranges, a %N throttle ignored), all at
//   once, with Slurm's variables and the exported ones set, waits for them
//   and exits with the highest status, as `sbatch --wait` does; each call is
//   a job of its own, numbered from 1.
// The page's scripts (the blocks marked <!-- file: PATH -->) must be the
// shipped files byte for byte; its ```sh blocks are each marked
// <!-- recipe: NAME -->, and each is run here or, for those that need GNU
// parallel and ssh, by .ci/checks/65-scale-out.sh on real engines. Every
// block runs with `bash -c` from a folder holding the job script, `bmpframe`
// first on the PATH.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
// A file of the repository, whose root lies two folders above the corpus.
std::string InRoot(const std::string& name) {
    return (fs::path(VELMORA_CORPUS_DIR) / "../.." / name).lexically_normal().string();
}
const std::string ReadmePath = InRoot("README.md");
const std::string PagePath = InRoot("docs/scale-out.md");
constexpr const char* JobScript = "frame-array.sbatch";

// The recipes the CI check runs on real engines instead.
const std::set<std::string> RunByTheCheck = {"parallel-shared", "parallel-transfers"};

// Photos below srv/photos: spaces, quotes, a line break, an upper-case
// extension and one file name in two folders.
const std::vector<std::string> PhotoNames = {
    "2019/img1.bmp", "2020/img1.bmp", "2020/IMG2.BMP", "my holiday.bmp",
    "it's.bmp",      "my trips/say \"cheese\".bmp",   "new\nline.bmp",
};
constexpr const char* NotAPhoto = "notes.txt";
constexpr const char* Unreadable = "2020/broken.bmp";

// A block of the page: the text between a marked fence and its end.
struct Block {
    std::string mark;  // "recipe: NAME", "file: PATH", or empty
    std::string fence;  // the opening fence line, e.g. "```sh"
    std::string text;
};

std::vector<Block> Blocks(const std::string& page) {
    std::istringstream lines(page);
    std::vector<Block> blocks;
    std::string line;
    std::string mark;
    bool inFence = false;
    while (std::getline(lines, line)) {
        if (inFence) {
            if (line == "```") {
                inFence = false;
            } else {
                blocks.back().text += line + "\n";
            }
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            inFence = true;
            blocks.push_back(Block{mark, line, ""});
            mark.clear();
            continue;
        }
        if (line.rfind("<!-- ", 0) == 0 && line.size() > 9 && line.compare(line.size() - 4, 4, " -->") == 0) {
            mark = line.substr(5, line.size() - 9);
        } else if (!line.empty()) {
            mark.clear();
        }
    }
    return blocks;
}

// The ```sh blocks of the README section under `heading`, up to the next heading.
std::vector<std::string> ShellBlocks(const std::string& readme, const std::string& heading) {
    std::istringstream lines(readme);
    std::vector<std::string> blocks;
    std::string line;
    bool inSection = false;
    bool inFence = false;
    bool shellFence = false;
    while (std::getline(lines, line)) {
        if (inFence) {
            if (line.rfind("```", 0) == 0) {
                inFence = false;
            } else if (shellFence) {
                blocks.back() += line + "\n";
            }
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            inFence = true;
            shellFence = inSection && line == "```sh";
            if (shellFence) blocks.emplace_back();
            continue;
        }
        if (line.rfind("#", 0) == 0) {
            if (inSection) break;
            inSection = line == heading;
        }
    }
    return blocks;
}

std::string Recipe(const std::vector<Block>& blocks, const std::string& name) {
    for (const Block& block : blocks)
        if (block.mark == "recipe: " + name) return block.text;
    ADD_FAILURE() << PagePath << " has no block marked <!-- recipe: " << name << " -->";
    return "false\n";
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void WriteScript(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Every file below `root` by its path relative to `root`, with its bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) continue;
        files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path().string());
    }
    return files;
}

std::string Printable(const std::string& name) { return ReplaceAll(name, "\n", "\\n"); }

// The stand-in for sbatch; see the head of this file.
constexpr const char* StandInSbatch = R"(#!/bin/bash
array=0 exports=() script=
for argument in "$@"; do
  case $argument in
    --array=*) array=${argument#--array=} ;;
    --export=*) IFS=, read -r -a exports <<< "${argument#--export=}" ;;
    -*) ;;
    *) script=$argument ;;
  esac
done
job=$(( $(cat "$SBATCH_JOBS" 2> /dev/null || echo 0) + 1 ))
echo "$job" > "$SBATCH_JOBS"
echo "Submitted batch job $job"
ids=()
IFS=, read -r -a ranges <<< "${array%%\%*}"
for range in "${ranges[@]}"; do
  if [[ $range == *-* ]]; then ids+=($(seq "${range%-*}" "${range#*-}")); else ids+=("$range"); fi
done
pids=()
for id in "${ids[@]}"; do
  (
    for export in "${exports[@]}"; do [ "$export" = ALL ] || export "$export"; done
    export SLURM_ARRAY_JOB_ID=$job SLURM_ARRAY_TASK_ID=$id SLURM_JOB_ID=$((job * 1000 + id))
    exec bash "$script" > "slurm-${job}_$id.out" 2>&1
  ) &
  pids+=($!)
done
highest=0
for pid in "${pids[@]}"; do wait "$pid"; status=$?; [ "$status" -gt "$highest" ] && highest=$status; done
exit "$highest"
)";

// How one command of a recipe ended.
struct Outcome {
    std::string command;
    int status;           // the exit status, or -1 when it died by a signal
    std::string output;   // what it wrote on stdout
    std::string errors;   // what it wrote on stderr
};

std::string Report(const Outcome& outcome) {
    return outcome.command + ": status " + std::to_string(outcome.status) + "\n" + outcome.errors;
}

// A folder laid out as the recipes expect: srv/photos with the photos, bin/
// with bmpframe and the stand-in sbatch, and run/ to run from, which holds
// the job script as the page shows it.
class Cluster {
public:
    Cluster(bool withUnreadable, const std::string& jobScript) {
        for (const char* folder : {"srv/photos/2019", "srv/photos/2020", "srv/photos/my trips", "bin", "run", "logs"})
            fs::create_directories(dir.File(folder));
        int32_t size = 5;
        for (const std::string& name : PhotoNames) {
            WriteBytes(Photo(name), Sample(size, 13 - size / 2));
            size += 2;
        }
        WriteBytes(Photo(NotAPhoto), {'n', 'o', 't', 'e', 's'});
        if (withUnreadable) WriteBytes(Photo(Unreadable), {'B', 'M', 'n', 'o', 't'});
        if (Emulated) {
            WriteScript(dir.File("bin/bmpframe"), "#!/bin/sh\nexec " + BmpframeCommand() + " \"$@\"\n");
        } else {
            fs::create_symlink(VELMORA_BMPFRAME, dir.File("bin/bmpframe"));
        }
        WriteScript(dir.File("bin/sbatch"), StandInSbatch);
        WriteScript(dir.File(std::string("run/") + JobScript), jobScript);
        photosBefore = Tree(Photos());
    }

    std::string Photos() const { return dir.File("srv/photos"); }
    std::string Photo(const std::string& name) const { return Photos() + "/" + name; }
    std::string Srv(const std::string& name) const { return dir.File("srv/" + name); }
    const std::map<std::string, std::vector<uint8_t>>& PhotosBefore() const { return photosBefore; }

    // Runs the page's block with bash -c from run/, /srv/ being srv/.
    Outcome Run(const std::string& block, const std::string& command) const {
        const std::string script = ReplaceAll(block, "/srv/", dir.File("srv/"));
        const char* inherited = std::getenv("PATH");
        const std::string path = dir.File("bin") + ":" + (inherited != nullptr ? inherited : "/usr/bin:/bin");
        const std::string output = dir.File("logs/" + command + ".out");
        const std::string errors = dir.File("logs/" + command + ".err");
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.File("run").c_str()) != 0) _exit(126);
            setenv("PATH", path.c_str(), 1);
            setenv("SBATCH_JOBS", dir.File("logs/jobs").c_str(), 1);
            if (!std::freopen(output.c_str(), "w", stdout) || !std::freopen(errors.c_str(), "w", stderr)) _exit(126);
            execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return {command, -1, "", "not started\n"};
        std::string taskLogs;
        for (const auto& entry : fs::directory_iterator(dir.File("run")))
            if (entry.path().filename().string().rfind("slurm-", 0) == 0) taskLogs += Text(entry.path().string());
        return {command, WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(output), Text(errors) + taskLogs};
    }

private:
    TempDir dir;
    std::map<std::string, std::vector<uint8_t>> photosBefore;
};

// Each photo has exactly its own framed file below framed/, at its path
// below photos/, and nothing else is there; the photos are as they were.
void ExpectEachPhotoFramedOnce(const Cluster& cluster) {
    const std::map<std::string, std::vector<uint8_t>> framed = Tree(cluster.Srv("framed"));
    TempDir scratch;
    for (const std::string& name : PhotoNames) {
        const auto output = framed.find(name);
        if (output == framed.end()) {
            ADD_FAILURE() << "no framed file for photos/" << Printable(name);
            continue;
        }
        EXPECT_EQ(output->second, Framed(cluster.Photo(name), scratch)) << "framed/" << Printable(name);
    }
    for (const auto& entry : framed) {
        const bool photo = std::find(PhotoNames.begin(), PhotoNames.end(), entry.first) != PhotoNames.end();
        EXPECT_TRUE(photo) << "framed/" << Printable(entry.first) << " should not be there";
    }
    EXPECT_TRUE(Tree(cluster.Photos()) == cluster.PhotosBefore()) << "the photos changed";
}

// The lines of `text` that hold `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

bool HaveJq() { return std::system("jq --version > /dev/null 2>&1") == 0; }

class ScaleOutRecipes : public ::testing::Test {
protected:
    void SetUp() override {
        blocks = Blocks(Text(PagePath));
        ASSERT_FALSE(blocks.empty()) << PagePath << " has no blocks: the scale-out recipes this test runs belong there";
        for (const Block& block : blocks)
            if (block.mark == std::string("file: examples/slurm/") + JobScript) jobScript = block.text;
        ASSERT_FALSE(jobScript.empty()) << PagePath << " does not show examples/slurm/" << JobScript;
    }

    std::vector<Block> blocks;
    std::string jobScript;
};

// The scripts the page shows are the shipped ones, and every shell block is
// a recipe that a test runs.
TEST_F(ScaleOutRecipes, ShowTheShippedScriptsAndOnlyRecipesThatRun) {
    const std::set<std::string> runHere = {"one-machine",   "slurm-submit",  "slurm-resubmit",
                                           "failures-jq",   "failures-grep", "remove-temporaries"};
    int32_t files = 0;
    for (const Block& block : blocks) {
        if (block.mark.rfind("file: ", 0) == 0) {
            const std::string path = InRoot(block.mark.substr(6));
            ASSERT_TRUE(fs::exists(path)) << block.mark;
            EXPECT_EQ(block.text, Text(path)) << PagePath << " shows " << block.mark.substr(6) << " otherwise";
            ++files;
        } else if (block.fence == "```sh") {
            const std::string name = block.mark.rfind("recipe: ", 0) == 0 ? block.mark.substr(8) : "";
            EXPECT_TRUE(runHere.count(name) == 1 || RunByTheCheck.count(name) == 1)
                << "a ```sh block that no test runs (mark it <!-- recipe: NAME --> and run it):\n" << block.text;
        }
    }
    EXPECT_EQ(files, 3) << "the job script and the two parallel scripts";
}

TEST_F(ScaleOutRecipes, OneMachineFramesEachPhotoIntoItsOwnFile) {
    Cluster cluster(false, jobScript);
    const Outcome outcome = cluster.Run(Recipe(blocks, "one-machine"), "one-machine");
    EXPECT_EQ(outcome.status, 0) << Report(outcome);
    ExpectEachPhotoFramedOnce(cluster);
}

// The array frames every photo once, each task its shard; submitted again,
// its tasks skip what is framed; the report recipes find nothing to list.
TEST_F(ScaleOutRecipes, SlurmArrayFramesEachPhotoOnceAndGoesOnWhereItStopped) {
    Cluster cluster(false, jobScript);
    const Outcome submit = cluster.Run(Recipe(blocks, "slurm-submit"), "submit");
    EXPECT_EQ(submit.status, 0) << Report(submit);
    ExpectEachPhotoFramedOnce(cluster);
    const Outcome again = cluster.Run(Recipe(blocks, "slurm-resubmit"), "resubmit");
    EXPECT_EQ(again.status, 0) << Report(again);
    ExpectEachPhotoFramedOnce(cluster);
    std::string secondReports;
    for (const auto& entry : fs::directory_iterator(cluster.Srv("reports")))
        if (entry.path().filename().string().rfind("2_", 0) == 0) secondReports += Text(entry.path().string());
    EXPECT_TRUE(LinesWith(secondReports, "\"status\":\"framed\"").empty()) << secondReports;
    const Outcome grep = cluster.Run(Recipe(blocks, "failures-grep"), "failures-grep");
    EXPECT_EQ(grep.status, 1) << "grep finds no failure:\n" << grep.output << Report(grep);
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed: its recipe runs in .ci/checks/65-scale-out.sh";
    const Outcome jq = cluster.Run(Recipe(blocks, "failures-jq"), "failures-jq");
    EXPECT_EQ(jq.status, 0) << Report(jq);
    EXPECT_EQ(jq.output, "");
}

// A file that cannot be read fails the one task that met it, with
// bmpframe's status 1 kept; every photo is framed all the same, and the
// report recipes list that file and nothing else.
TEST_F(ScaleOutRecipes, SlurmArrayFailsWhereAFileCannotBeRead) {
    Cluster cluster(true, jobScript);
    const Outcome submit = cluster.Run(Recipe(blocks, "slurm-submit"), "submit");
    EXPECT_EQ(submit.status, 1) << Report(submit);
    EXPECT_EQ(LinesWith(submit.errors, "framed ").size(), 10u) << "a summary line a task:\n" << submit.errors;
    EXPECT_EQ(LinesWith(submit.errors, "could not be read").size(), 1u) << submit.errors;
    ExpectEachPhotoFramedOnce(cluster);
    const Outcome grep = cluster.Run(Recipe(blocks, "failures-grep"), "failures-grep");
    EXPECT_EQ(grep.status, 0) << Report(grep);
    const std::vector<std::string> listed = LinesWith(grep.output, "\"status\":\"refused\"");
    ASSERT_EQ(listed.size(), 1u) << grep.output;
    EXPECT_NE(listed[0].find("broken.bmp"), std::string::npos) << listed[0];
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed: its recipe runs in .ci/checks/65-scale-out.sh";
    const Outcome jq = cluster.Run(Recipe(blocks, "failures-jq"), "failures-jq");
    EXPECT_EQ(jq.status, 0) << Report(jq);
    EXPECT_EQ(jq.output.rfind("refused\t" + cluster.Photo(Unreadable) + "\t", 0), 0u) << jq.output;
    EXPECT_EQ(LinesWith(jq.output, "\t").size(), 1u) << jq.output;
}

// The recipe removes what a killed run leaves and nothing else.
TEST_F(ScaleOutRecipes, RemoveTheTemporaryFilesOfAKilledRun) {
    Cluster cluster(false, jobScript);
    fs::create_directories(cluster.Srv("framed/2019"));
    const std::vector<std::string> leftovers = {"framed/2019/.img1.bmp.bmpframe-a1b2c3d4", "framed/.x.bmp.bmpframe-00000000"};
    const std::vector<std::string> kept = {"framed/2019/img1.bmp", "framed/.notes.bmpframe-old",
                                           "framed/2019/img1.bmp.bmpframe-a1b2c3d4"};
    for (const std::string& name : leftovers) WriteBytes(cluster.Srv(name), {1});
    for (const std::string& name : kept) WriteBytes(cluster.Srv(name), {2});
    const Outcome outcome = cluster.Run(Recipe(blocks, "remove-temporaries"), "remove-temporaries");
    EXPECT_EQ(outcome.status, 0) << Report(outcome);
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(cluster.Srv(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(cluster.Srv(name))) << name;
    EXPECT_TRUE(Tree(cluster.Photos()) == cluster.PhotosBefore()) << "the photos changed";
}

// The examples of the README's "Command-line tool" section, each line run as
// written with bash from a folder that holds the files they name.
TEST(ReadmeToolExamples, EachRunsAsWritten) {
    std::ifstream in(ReadmePath, std::ios::binary);
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> blocks = ShellBlocks(readme, "## Command-line tool");
    ASSERT_EQ(blocks.size(), 1u) << "one ```sh block of examples under \"## Command-line tool\" in " << ReadmePath;
    TempDir dir;
    for (const char* folder : {"bin", "photos/2019"}) fs::create_directories(dir.File(folder));
    const std::map<std::string, std::vector<uint8_t>> inputs = {
        {"holiday.bmp", Sample(9, 7)}, {"photo.bmp", Sample(8, 6)},           {"scan.bmp", Sample(7, 9)},
        {"photos/a.bmp", Sample(6, 5)}, {"photos/2019/a.bmp", Sample(5, 6)}};
    for (const auto& [name, bytes] : inputs) WriteBytes(dir.File(name), bytes);
    if (Emulated) {
        WriteScript(dir.File("bin/bmpframe"), "#!/bin/sh\nexec " + BmpframeCommand() + " \"$@\"\n");
    } else {
        fs::create_symlink(VELMORA_BMPFRAME, dir.File("bin/bmpframe"));
    }
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const auto& [name, bytes] : inputs) expected[name] = Framed(dir.File(name), dir);
    fs::remove(dir.File(".expected.bmp"));

    std::istringstream lines(blocks[0]);
    std::string line;
    int32_t run = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const std::string command = "cd '" + dir.Path() + "' && PATH='" + dir.File("bin") + "':\"$PATH\" bash -c " +
                                    "'" + ReplaceAll(line, "'", "'\\''") + "' 2>'" + dir.File(".stderr") + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line << "\n" << Text(dir.File(".stderr"));
        ++run;
    }
    EXPECT_EQ(run, 5) << "examples in the README's block: update this test with them";
    EXPECT_EQ(ReadBytes(dir.File("holiday-framed.bmp")), expected["holiday.bmp"]);
    EXPECT_EQ(ReadBytes(dir.File("photo.bmp")), expected["photo.bmp"]);  // framed in place
    EXPECT_EQ(ReadBytes(dir.File("scan-framed.bmp")), expected["scan.bmp"]);
    EXPECT_EQ(ReadBytes(dir.File("framed/a.bmp")), expected["photos/a.bmp"]);
    EXPECT_EQ(ReadBytes(dir.File("framed/photos/a.bmp")), expected["photos/a.bmp"]);
    EXPECT_EQ(ReadBytes(dir.File("framed/photos/2019/a.bmp")), expected["photos/2019/a.bmp"]);
    for (const auto& [name, bytes] : inputs) {
        if (name != "photo.bmp") {
            EXPECT_EQ(ReadBytes(dir.File(name)), bytes) << name << " changed";
        }
    }
}
}  // namespace
