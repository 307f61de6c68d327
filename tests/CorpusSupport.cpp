#include "CorpusSupport.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

constexpr const char* ColumnNames = "file\texpect\treference\tcompare\tnote";

// A row that stands for missing or unreadable manifest data.
ManifestRow ProblemRow(const std::string& suite, const std::string& file, const std::string& problem) {
    ManifestRow row;
    row.suite = suite;
    row.file = file;
    row.problem = problem;
    return row;
}

std::string Field(const std::vector<std::string>& fields, size_t i) {
    if (i >= fields.size() || fields[i] == "-") return "";
    return fields[i];
}

// Skips whitespace and '#' comments between the tokens of a PPM header.
bool ReadPpmNumber(std::istream& in, int64_t& value) {
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c != EOF && std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    return static_cast<bool>(in >> value);
}
}  // namespace

void PrintTo(const ManifestRow& row, std::ostream* out) { *out << row.suite << "/" << row.file; }

std::string CorpusDir() { return VELMORA_CORPUS_DIR; }

std::string ManifestPath(const std::string& suite) { return CorpusDir() + "/" + suite + "/manifest.tsv"; }

std::string CorpusPath(const ManifestRow& row, const std::string& relative) {
    return CorpusDir() + "/" + row.suite + "/" + relative;
}

const std::vector<std::string>& CorpusSuites() {
    static const std::vector<std::string> suites{"bmpsuite", "peers"};
    return suites;
}

std::vector<ManifestRow> ReadManifest(const std::string& suite) {
    const std::string path = ManifestPath(suite);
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

std::vector<ManifestRow> AllManifestRows() {
    std::vector<ManifestRow> rows;
    for (const std::string& suite : CorpusSuites()) {
        const std::vector<ManifestRow> suiteRows = ReadManifest(suite);
        rows.insert(rows.end(), suiteRows.begin(), suiteRows.end());
    }
    return rows;
}

std::vector<ManifestRow> LoadableManifestRows() {
    std::vector<ManifestRow> rows;
    for (const std::string& suite : CorpusSuites()) {
        bool any = false;
        for (const ManifestRow& row : ReadManifest(suite)) {
            if (!row.problem.empty() || row.expect == "loads") {
                rows.push_back(row);
                any = true;
            }
        }
        if (!any)
            rows.push_back(ProblemRow(suite, "manifest.tsv",
                                      "no corpus files that load (expect \"loads\") listed in " + ManifestPath(suite)));
    }
    return rows;
}

testing::AssertionResult CorpusFileIsThere(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing corpus file " << path;
}

testing::AssertionResult CorpusRowIsUsable(const ManifestRow& row) {
    if (!row.problem.empty()) return testing::AssertionFailure() << row.problem;
    const testing::AssertionResult there = CorpusFileIsThere(CorpusPath(row, row.file));
    if (!there) return testing::AssertionFailure() << there.message() << ", listed in " << ManifestPath(row.suite);
    return there;
}

std::string CorpusCaseName(const ManifestRow& row) {
    std::string name = row.suite + "_" + row.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

bool ReadPpm(const std::string& path, PpmImage& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!(in >> magic) || magic != "P6") return false;
    int64_t width = 0;
    int64_t height = 0;
    int64_t maxValue = 0;
    if (!ReadPpmNumber(in, width) || !ReadPpmNumber(in, height) || !ReadPpmNumber(in, maxValue)) return false;
    if (width <= 0 || height <= 0 || width * height > (int64_t{1} << 26) || maxValue != 255) return false;
    if (!std::isspace(in.get())) return false;  // one whitespace byte ends the header
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.rgb.assign(size_t(width * height * 3), 0);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    return in.gcount() == std::streamsize(image.rgb.size());
}
