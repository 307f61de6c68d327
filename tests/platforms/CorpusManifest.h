#pragma once

// The corpus manifests (<corpus>/<set>/manifest.tsv), read in one place for
// every program that needs them: the test suite (through CorpusSupport.h),
// velmora_frame_corpus and the Windows tests. No gtest here. The parser is
// header-only, so that each of those targets gets it without another source
// file to build; the functions declared last are in CorpusManifest.cpp, which
// only velmora_frame_corpus and the Windows tests build.

#include <cstdint>
#include <fstream>
#include <sstream>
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
    // that is missing or lists nothing, or a line that is not a row. Users of
    // the rows fail with it, so that missing data never passes for an empty
    // corpus.
    std::string problem;
};

// The sets of the corpus, each a folder with a manifest.tsv.
inline const std::vector<std::string>& CorpusSets() {
    static const std::vector<std::string> sets{"bmpsuite", "peers"};
    return sets;
}

inline std::string ManifestPathIn(const std::string& corpusDir, const std::string& suite) {
    return corpusDir + "/" + suite + "/manifest.tsv";
}

namespace manifest_detail {
inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

constexpr const char* ColumnNames = "file\texpect\treference\tcompare\tnote";

// A row that stands for missing or unreadable manifest data.
inline ManifestRow ProblemRow(const std::string& suite, const std::string& file, const std::string& problem) {
    ManifestRow row;
    row.suite = suite;
    row.file = file;
    row.problem = problem;
    return row;
}

inline std::string Field(const std::vector<std::string>& fields, size_t i) {
    if (i >= fields.size() || fields[i] == "-") return "";
    return fields[i];
}
}  // namespace manifest_detail

// The rows of <corpusDir>/<suite>/manifest.tsv after its title line. When the
// manifest cannot be read or lists no file, a single row with `problem` set
// ("no corpus files listed in <manifest path>") and file "manifest.tsv"; a
// line that is not a row gives a row with `problem` set and file "line_<n>".
inline std::vector<ManifestRow> ReadManifestRows(const std::string& corpusDir, const std::string& suite) {
    using namespace manifest_detail;
    const std::string path = ManifestPathIn(corpusDir, suite);
    std::vector<ManifestRow> rows;
    std::ifstream in(path);
    if (!in) return {ProblemRow(suite, "manifest.tsv", "no corpus files listed in " + path + ": it cannot be read")};
    std::string line;
    int32_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1) {
            if (line != ColumnNames)
                rows.push_back(ProblemRow(suite, "line_1", path + ", line 1: not the column names " + ColumnNames));
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() < 4 || fields.size() > 5 || Field(fields, 0).empty()) {
            rows.push_back(ProblemRow(suite, "line_" + std::to_string(lineNumber),
                                      path + ", line " + std::to_string(lineNumber) + ": not a row of " +
                                          "file, expect, reference, compare and note separated by tabs"));
            continue;
        }
        ManifestRow row;
        row.suite = suite;
        row.file = Field(fields, 0);
        row.expect = Field(fields, 1);
        row.reference = Field(fields, 2);
        row.compare = Field(fields, 3);
        row.note = Field(fields, 4);
        rows.push_back(row);
    }
    if (rows.empty()) rows.push_back(ProblemRow(suite, "manifest.tsv", "no corpus files listed in " + path));
    return rows;
}

// The rows of every set whose file loads (expect "loads"), and every row with
// a problem; a set that lists no such file gives one row with `problem` set
// instead.
inline std::vector<ManifestRow> LoadableManifestRowsIn(const std::string& corpusDir) {
    std::vector<ManifestRow> rows;
    for (const std::string& suite : CorpusSets()) {
        bool any = false;
        for (const ManifestRow& row : ReadManifestRows(corpusDir, suite)) {
            if (!row.problem.empty() || row.expect == "loads") {
                rows.push_back(row);
                any = true;
            }
        }
        if (!any)
            rows.push_back(manifest_detail::ProblemRow(suite, "manifest.tsv",
                                                       "no corpus files that load (expect \"loads\") listed in " +
                                                           ManifestPathIn(corpusDir, suite)));
    }
    return rows;
}

// The corpus files the reader supports (LoadableManifestRowsIn), as paths
// below the corpus folder ("bmpsuite/g/rgb24.bmp"). Throws
// std::runtime_error with the problem of the first row that has one: missing
// test data must not pass for an empty corpus.
std::vector<std::string> SupportedCorpusFiles(const std::string& corpusDir);

// Whether the file can be opened and holds at least one byte.
bool CorpusFileReadable(const std::string& path);

// The name a framed copy of a corpus file gets in an output folder: its path
// below the corpus folder with '/' turned into '_'. Builds for different
// platforms are compared by these names, so this is not a test name (see
// SafeTestName in TestSupport.h) and keeps every other character.
std::string FramedName(const std::string& corpusFile);

// A path of ASCII characters as the export takes it; the corpus and build
// folders have ASCII names, and widening byte by byte is only right for those.
std::wstring WidenAscii(const std::string& path);
