/*
 * Finds the test corpus, turns its manifests into test rows, checks that listed files are present,
 * and reads the binary PPM references that loaded pixels are compared against. Every path helper
 * starts from CorpusDir: a row's suite folder joined with a relative name gives the path of its
 * image or its reference. Reading and filtering the manifests is handed to ReadManifestRows and
 * LoadableManifestRowsIn from the platform header, always with the source-tree corpus.
 */
#include "CorpusSupport.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "TestSupport.h"

namespace {
// Skips whitespace and '#' comments between the tokens of a PPM header.
bool ReadPpmNumber(std::istream& in, int64_t& value) {
    // Loops until the next byte starts a token: a '#' drops the rest of its line, whitespace is
    // consumed one byte at a time, and anything else, end of stream included, ends the skip.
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
    // Extraction fails on a non-digit or at end of stream, and the bool conversion turns that into
    // false.
    return static_cast<bool>(in >> value);
}
}  // namespace

void PrintTo(const ManifestRow& row, std::ostream* out) { *out << row.suite << "/" << row.file; }

std::string CorpusDir() { return VELMORA_CORPUS_DIR; }

std::string ManifestPath(const std::string& suite) { return ManifestPathIn(CorpusDir(), suite); }

std::string CorpusPath(const ManifestRow& row, const std::string& relative) {
    return CorpusDir() + "/" + row.suite + "/" + relative;
}

std::vector<ManifestRow> ReadManifest(const std::string& suite) { return ReadManifestRows(CorpusDir(), suite); }

std::vector<ManifestRow> AllManifestRows() {
    std::vector<ManifestRow> rows;
    // Rows keep the order of CorpusSets and, inside a suite, the order of its manifest.
    for (const std::string& suite : CorpusSets()) {
        const std::vector<ManifestRow> suiteRows = ReadManifest(suite);
        rows.insert(rows.end(), suiteRows.begin(), suiteRows.end());
    }
    return rows;
}

std::vector<ManifestRow> LoadableManifestRows() { return LoadableManifestRowsIn(CorpusDir()); }

testing::AssertionResult CorpusFileIsThere(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing corpus file " << path;
}

testing::AssertionResult CorpusRowIsUsable(const ManifestRow& row) {
    // A row's own problem is reported before the file is looked for, so a row with no usable data
    // never reaches the filesystem check.
    if (!row.problem.empty()) return testing::AssertionFailure() << row.problem;
    const testing::AssertionResult there = CorpusFileIsThere(CorpusPath(row, row.file));
    if (!there) return testing::AssertionFailure() << there.message() << ", listed in " << ManifestPath(row.suite);
    return there;
}

std::string CorpusCaseName(const ManifestRow& row) { return SafeTestName(row.suite + "_" + row.file); }

bool ReadPpm(const std::string& path, PpmImage& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!(in >> magic) || magic != "P6") return false;
    int64_t width = 0;
    int64_t height = 0;
    int64_t maxValue = 0;
    if (!ReadPpmNumber(in, width) || !ReadPpmNumber(in, height) || !ReadPpmNumber(in, maxValue)) return false;
    // The cap of 1 << 26 pixels (67,108,864) also bounds width and height on their own, so the
    // int32_t casts and the buffer size width * height * 3 below stay in range.
    if (width <= 0 || height <= 0 || width * height > (int64_t{1} << 26) || maxValue != 255) return false;
    if (!std::isspace(in.get())) return false;  // one whitespace byte ends the header
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.rgb.assign(size_t(width * height * 3), 0);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    // A truncated pixel body leaves gcount short and gives false; bytes after the body are not
    // looked at.
    return in.gcount() == std::streamsize(image.rgb.size());
}
