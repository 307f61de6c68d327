#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One row of a corpus manifest (tab-separated: file, expect, reference, compare, note).
struct ManifestRow {
    std::string suite;      // folder of the manifest below the corpus: "bmpsuite" or "peers"
    std::string file;       // path below the suite folder
    std::string expect;     // "loads" or "refused"
    std::string reference;  // PPM path below the suite folder; empty for "-"
    std::string compare;    // "exact", "top5"; empty for "-"
    std::string note;
    // Set on a row that stands for missing data instead of a file: a manifest
    // that is missing or lists nothing, or a line that is not a row. Tests
    // built from the rows fail with it (see CorpusRowIsUsable), so that missing
    // data never leaves a parameterised suite silently empty.
    std::string problem;
};

// Names the row in test output.
void PrintTo(const ManifestRow& row, std::ostream* out);

// The one place that says where the corpus is: tests/corpus in the source tree.
std::string CorpusDir();
std::string ManifestPath(const std::string& suite);
std::string CorpusPath(const ManifestRow& row, const std::string& relative);

// The sets of the corpus, each a folder with a manifest.tsv.
const std::vector<std::string>& CorpusSuites();

// The rows of <corpus>/<suite>/manifest.tsv after its title line. When the
// manifest cannot be read or lists no file, a single row with `problem` set
// ("no corpus files listed in <manifest path>") and file "manifest.tsv"; a
// line that is not a row gives a row with `problem` set and file "line_<n>".
std::vector<ManifestRow> ReadManifest(const std::string& suite);

// The rows of every suite, in order.
std::vector<ManifestRow> AllManifestRows();

// The rows of every suite whose file loads; a suite that lists none gives one
// row with `problem` set instead.
std::vector<ManifestRow> LoadableManifestRows();

// Fails, naming what is missing, for a row with a problem or whose file is not there.
testing::AssertionResult CorpusRowIsUsable(const ManifestRow& row);

// Fails, naming the path, unless it is a regular file.
testing::AssertionResult CorpusFileIsThere(const std::string& path);

// A test name for a row: its suite and file with every other character than a letter or digit turned into '_'.
std::string CorpusCaseName(const ManifestRow& row);

// A binary PPM (P6, maxval 255): red, green, blue per pixel, top row first.
struct PpmImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// False when the file cannot be read or is not such a PPM.
bool ReadPpm(const std::string& path, PpmImage& image);
