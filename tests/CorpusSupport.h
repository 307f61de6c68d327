#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platforms/CorpusManifest.h"  // ManifestRow and the one manifest parser

// Names the row in test output.
void PrintTo(const ManifestRow& row, std::ostream* out);

// The one place that says where the corpus is: tests/corpus in the source tree.
std::string CorpusDir();
std::string ManifestPath(const std::string& suite);
std::string CorpusPath(const ManifestRow& row, const std::string& relative);

// ReadManifestRows of the corpus in the source tree: the rows of
// <corpus>/<suite>/manifest.tsv, a row with `problem` set for missing data.
std::vector<ManifestRow> ReadManifest(const std::string& suite);

// The rows of every suite, in order.
std::vector<ManifestRow> AllManifestRows();

// LoadableManifestRowsIn of the corpus in the source tree: the rows of every
// suite whose file loads; a suite that lists none gives one row with
// `problem` set instead.
std::vector<ManifestRow> LoadableManifestRows();

// Fails, naming what is missing, for a row with a problem or whose file is not there.
testing::AssertionResult CorpusRowIsUsable(const ManifestRow& row);

// Fails, naming the path, unless it is a regular file.
testing::AssertionResult CorpusFileIsThere(const std::string& path);

// A test name for a row: SafeTestName of its suite and file, joined by '_'.
std::string CorpusCaseName(const ManifestRow& row);

// A binary PPM (P6, maxval 255): red, green, blue per pixel, top row first.
struct PpmImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// False when the file cannot be read or is not such a PPM.
bool ReadPpm(const std::string& path, PpmImage& image);
