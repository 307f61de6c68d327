// The recipes of README.md's "A large collection on several machines", taken
// from the README as written and run on this machine, where the cluster is
// stood in for:
// - every "/srv/" in a recipe names the test's own folder srv/ instead (a
//   textual substitution), which holds photos/ and, once a recipe ran, framed/;
// - `ssh HOST COMMAND...` runs COMMAND here, through sh, from an empty folder
//   (as a remote shell starts in its home folder);
// - a Slurm job script (a block that reads SLURM_ARRAY_TASK_ID) runs once per
//   task of a three-task array, all at once, with Slurm's variables set, after
//   the block just before it, which prepares what the tasks share.
// Every block runs with `bash -c` from an empty folder, `bmpframe` first on the
// PATH.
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
#include <sstream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
// README.md lies two folders above the corpus.
const std::string ReadmePath = (fs::path(VELMORA_CORPUS_DIR) / "../../README.md").lexically_normal().string();
constexpr const char* Section = "### A large collection on several machines";
constexpr int32_t ArrayTasks = 3;
constexpr const char* CpusPerTask = "2";

// Photos below srv/photos: spaces, quotes, a line break, an upper-case
// extension and one file name in two folders.
const std::vector<std::string> PhotoNames = {
    "2019/img1.bmp", "2020/img1.bmp", "2020/IMG2.BMP", "my holiday.bmp",
    "it's.bmp",      "my trips/say \"cheese\".bmp",   "new\nline.bmp",
};
constexpr const char* NotAPhoto = "notes.txt";
constexpr const char* Unreadable = "2020/broken.bmp";

struct Recipe {
    std::string setup;  // run once before the body, or empty
    std::string body;
    bool jobScript;     // the body runs once per array task
};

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

bool IsJobScript(const std::string& block) { return block.find("SLURM_ARRAY_TASK_ID") != std::string::npos; }

// Each block is a recipe of its own, except the one before a job script,
// which prepares it.
std::vector<Recipe> Recipes(const std::vector<std::string>& blocks) {
    std::vector<Recipe> recipes;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const bool preparesNext = i + 1 < blocks.size() && IsJobScript(blocks[i + 1]) && !IsJobScript(blocks[i]);
        if (preparesNext) continue;
        const bool jobScript = IsJobScript(blocks[i]);
        const std::string setup = jobScript && i > 0 && !IsJobScript(blocks[i - 1]) ? blocks[i - 1] : "";
        recipes.push_back(Recipe{setup, blocks[i], jobScript});
    }
    return recipes;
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

// How one command of a recipe ended.
struct Outcome {
    std::string command;  // "setup", "body" or "task N"
    int status;           // the exit status, or -1 when it died by a signal
    std::string errors;   // what it wrote on stderr
};

std::string Report(const std::vector<Outcome>& outcomes) {
    std::string report;
    for (const Outcome& outcome : outcomes)
        report += outcome.command + ": status " + std::to_string(outcome.status) + "\n" + outcome.errors;
    return report;
}

// A folder laid out as the recipes expect: srv/photos with the photos, bin/
// with bmpframe and the stand-in ssh, and empty folders to run from.
class Cluster {
public:
    explicit Cluster(bool withUnreadable) {
        for (const char* folder :
             {"srv/photos/2019", "srv/photos/2020", "srv/photos/my trips", "bin", "run", "home", "logs"})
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
        WriteScript(dir.File("bin/ssh"), "#!/bin/sh\nshift\ncd '" + dir.File("home") + "' && exec sh -c \"$*\"\n");
        photosBefore = Tree(Photos());
    }

    std::string Photos() const { return dir.File("srv/photos"); }
    std::string Photo(const std::string& name) const { return Photos() + "/" + name; }
    std::string Framed() const { return dir.File("srv/framed"); }
    const std::map<std::string, std::vector<uint8_t>>& PhotosBefore() const { return photosBefore; }

    // The README's block as it runs here.
    std::string Local(const std::string& block) const { return ReplaceAll(block, "/srv/", dir.File("srv/")); }

    // Starts `block` with bash -c; `environment` is added to the test's own.
    pid_t Start(const std::string& block, const std::map<std::string, std::string>& environment,
                const std::string& command) const {
        const std::string script = Local(block);
        const char* inherited = std::getenv("PATH");
        const std::string path = dir.File("bin") + ":" + (inherited != nullptr ? inherited : "/usr/bin:/bin");
        const std::string errors = dir.File("logs/" + command);
        const std::string run = dir.File("run");
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(run.c_str()) != 0) _exit(126);
            setenv("PATH", path.c_str(), 1);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errors.c_str(), "w", stderr)) _exit(126);
            execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    Outcome Finish(pid_t child, const std::string& command) const {
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return {command, -1, "not started\n"};
        return {command, WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(dir.File("logs/" + command))};
    }

private:
    TempDir dir;
    std::map<std::string, std::vector<uint8_t>> photosBefore;
};

// Runs the recipe's setup, then its body, or each task of a job script at
// once; returns how each ended.
std::vector<Outcome> RunRecipe(const Recipe& recipe, const Cluster& cluster) {
    std::vector<Outcome> outcomes;
    if (!recipe.setup.empty()) outcomes.push_back(cluster.Finish(cluster.Start(recipe.setup, {}, "setup"), "setup"));
    if (!recipe.jobScript) {
        outcomes.push_back(cluster.Finish(cluster.Start(recipe.body, {}, "body"), "body"));
        return outcomes;
    }
    std::vector<pid_t> tasks;
    for (int32_t task = 0; task < ArrayTasks; ++task) {
        const std::map<std::string, std::string> slurm = {
            {"SLURM_ARRAY_TASK_ID", std::to_string(task)},
            {"SLURM_ARRAY_TASK_MIN", "0"},
            {"SLURM_ARRAY_TASK_MAX", std::to_string(ArrayTasks - 1)},
            {"SLURM_ARRAY_TASK_COUNT", std::to_string(ArrayTasks)},
            {"SLURM_CPUS_PER_TASK", CpusPerTask},
        };
        tasks.push_back(cluster.Start(recipe.body, slurm, "task " + std::to_string(task)));
    }
    for (int32_t task = 0; task < ArrayTasks; ++task)
        outcomes.push_back(cluster.Finish(tasks[size_t(task)], "task " + std::to_string(task)));
    return outcomes;
}

// Each photo has exactly its own framed file below framed/, at its path
// below photos/, and nothing else is there; the photos are as they were.
void ExpectEachPhotoFramedOnce(const Cluster& cluster) {
    const std::map<std::string, std::vector<uint8_t>> framed = Tree(cluster.Framed());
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

class ReadmeRecipes : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> blocks = ShellBlocks(Text(ReadmePath), Section);
        ASSERT_FALSE(blocks.empty()) << ReadmePath << " has no ```sh block under \"" << Section
                                     << "\": the scale-out recipes this test runs belong there";
        recipes = Recipes(blocks);
        bool jobScript = false;
        for (const Recipe& recipe : recipes) {
            if (!recipe.jobScript) continue;
            jobScript = true;
            // The tasks' CPU count cannot be seen from here: the script must pass it.
            EXPECT_TRUE(recipe.body.find("-j \"$SLURM_CPUS_PER_TASK\"") != std::string::npos)
                << "the job script does not pass -j \"$SLURM_CPUS_PER_TASK\":\n" << recipe.body;
        }
        ASSERT_TRUE(jobScript) << ReadmePath << " has no Slurm job script (a ```sh block using SLURM_ARRAY_TASK_ID)"
                               << " under \"" << Section << "\"";
    }

    std::vector<Recipe> recipes;
};

TEST_F(ReadmeRecipes, FrameEachPhotoIntoItsOwnFile) {
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE("recipe:\n" + recipe.setup + recipe.body);
        Cluster cluster(false);
        const std::vector<Outcome> outcomes = RunRecipe(recipe, cluster);
        for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.status, 0) << Report(outcomes);
        ExpectEachPhotoFramedOnce(cluster);
    }
}

// A file that cannot be read fails the one command that met it, with
// bmpframe's status 1 kept; every photo is framed all the same.
TEST_F(ReadmeRecipes, FailWhereAFileCannotBeRead) {
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE("recipe:\n" + recipe.setup + recipe.body);
        Cluster cluster(true);
        const std::vector<Outcome> outcomes = RunRecipe(recipe, cluster);
        int32_t failed = 0;
        for (const Outcome& outcome : outcomes) {
            EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << Report(outcomes);
            failed += outcome.status == 1 ? 1 : 0;
        }
        EXPECT_EQ(failed, 1) << Report(outcomes);
        ExpectEachPhotoFramedOnce(cluster);
    }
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
