#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "CorpusSupport.h"
#include "Limits.h"

namespace {
// Why a refused file is refused, from the words of its note (tests/corpus/README.md
// lists them); the header checks run the OS/2 header size first, then
// compression, depth, size and the limits.
ReadError ExpectedRefusal(const std::string& note) {
    auto says = [&](const char* words) { return note.find(words) != std::string::npos; };
    if (says("OS/2")) return ReadError::Os2Header;
    if (says("pixel limit")) return ReadError::TooLarge;
    if (says("RLE")) return ReadError::RleCompressed;
    if (says("BI_BITFIELDS")) return ReadError::MasksNotAt16Bits;
    if (says("compression")) return ReadError::UnsupportedCompression;
    if (says("bit count")) return ReadError::UnsupportedDepth;
    if (says("negative height")) return ReadError::TopDown;
    if (says("negative")) return ReadError::BadSize;
    return ReadError::None;  // a note this test cannot read: fails below
}

testing::AssertionResult MatchesReference(const BMPImage& image, const PpmImage& reference, bool topFiveBits) {
    if (image.Width() != reference.width || image.Height() != reference.height)
        return testing::AssertionFailure() << "size " << image.Width() << " x " << image.Height()
                                           << ", reference " << reference.width << " x " << reference.height;
    const int shift = topFiveBits ? 3 : 0;
    int64_t mismatches = 0;
    std::string first;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            const ColorQuad pixel = image.PixelAt(x, y);
            const uint8_t* rgb = &reference.rgb[(size_t(y) * size_t(reference.width) + size_t(x)) * 3];
            const bool same = (pixel.red >> shift) == (rgb[0] >> shift) &&
                              (pixel.green >> shift) == (rgb[1] >> shift) && (pixel.blue >> shift) == (rgb[2] >> shift);
            if (same) continue;
            if (mismatches++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): rgb " + std::to_string(pixel.red) +
                        " " + std::to_string(pixel.green) + " " + std::to_string(pixel.blue) + ", reference " +
                        std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
        }
    }
    if (mismatches == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatches << " pixels differ, first at " << first;
}

// 16-bit channels are a field's top five bits times 8, and only 32-bit and
// palette pixels carry an alpha of their own.
testing::AssertionResult ChannelsFollowTheDepth(const BMPImage& image) {
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            const ColorQuad pixel = image.PixelAt(x, y);
            if (image.bitDepth == 16 && ((pixel.red | pixel.green | pixel.blue) & 7) != 0)
                return testing::AssertionFailure() << "16-bit channel not a multiple of 8 at " << x << ", " << y;
            if ((image.bitDepth == 16 || image.bitDepth == 24) && pixel.alpha != 0)
                return testing::AssertionFailure() << "alpha " << int(pixel.alpha) << " at " << x << ", " << y;
        }
    }
    return testing::AssertionSuccess();
}

class CorpusReplay : public testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusReplay, VerdictAndPixelsHoldAsTheManifestSays) {
    const ManifestRow& row = GetParam();
    ASSERT_TRUE(CorpusRowIsUsable(row));
    SCOPED_TRACE(row.suite + "/" + row.file + " (" + row.note + ")");
    ASSERT_TRUE(row.expect == "loads" || row.expect == "refused") << "expect column: " << row.expect;

    BMPImage image;
    const bool loaded = image.LoadFile(CorpusPath(row, row.file).c_str());
    if (row.expect == "refused") {
        ASSERT_FALSE(loaded);
        EXPECT_EQ(image.LastReadError(), ExpectedRefusal(row.note)) << Message(image.LastReadError());
        EXPECT_EQ(image.bitDepth, 1);
        EXPECT_EQ(image.Width(), 1);
        EXPECT_EQ(image.Height(), 1);
        return;
    }

    ASSERT_TRUE(loaded) << Message(image.LastReadError());
    EXPECT_EQ(image.LastReadError(), ReadError::None);
    EXPECT_LE(int64_t{image.Width()} * image.Height(), Limits::MaxPixels);
    EXPECT_LE(int64_t{image.bitDepth} * image.Width(), Limits::MaxRowBits);
    EXPECT_TRUE(ChannelsFollowTheDepth(image));
    if (row.reference.empty()) return;

    ASSERT_TRUE(row.compare == "exact" || row.compare == "top5") << "compare column: " << row.compare;
    const std::string referencePath = CorpusPath(row, row.reference);
    ASSERT_TRUE(CorpusFileIsThere(referencePath)) << ", the reference of " << row.file;
    PpmImage reference;
    ASSERT_TRUE(ReadPpm(referencePath, reference)) << "not a binary PPM: " << referencePath;
    EXPECT_TRUE(MatchesReference(image, reference, row.compare == "top5"));
}

INSTANTIATE_TEST_SUITE_P(Manifest, CorpusReplay, testing::ValuesIn(AllManifestRows()),
                         [](const testing::TestParamInfo<ManifestRow>& testCase) { return CorpusCaseName(testCase.param); });

// Each manifest lists a good number of files, each once, and each there; and
// every image in a suite's folder has its row.
TEST(CorpusManifest, ListsEveryCorpusFileOnce) {
    namespace fs = std::filesystem;
    for (const std::string& suite : CorpusSets()) {
        const std::vector<ManifestRow> rows = ReadManifest(suite);
        std::set<std::string> listed;
        for (const ManifestRow& row : rows) {
            EXPECT_TRUE(CorpusRowIsUsable(row));
            if (!row.problem.empty()) continue;
            EXPECT_TRUE(listed.insert(row.file).second) << "listed twice in " << ManifestPath(suite) << ": " << row.file;
            if (!row.reference.empty()) {
                EXPECT_TRUE(CorpusFileIsThere(CorpusPath(row, row.reference))) << ", the reference of " << row.file;
            }
        }
        EXPECT_GE(listed.size(), 30u) << "manifest cut short: " << ManifestPath(suite);

        const fs::path folder = fs::path(CorpusDir()) / suite;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file() || it->path().extension() != ".bmp") continue;
            const std::string relative = it->path().lexically_relative(folder).generic_string();
            EXPECT_EQ(listed.count(relative), 1u) << it->path().generic_string() << " is not listed in "
                                                  << ManifestPath(suite);
        }
        EXPECT_FALSE(error) << "cannot list " << folder.generic_string() << ": " << error.message();
    }
}

TEST(CorpusManifest, TheReallyBigFileIsRefusedBeforeAllocating) {
    const std::string path = CorpusDir() + "/bmpsuite/b/reallybig.bmp";
    ASSERT_TRUE(CorpusFileIsThere(path));
    BMPImage image;
    EXPECT_FALSE(image.LoadFile(path.c_str()));
    EXPECT_EQ(image.LastReadError(), ReadError::TooLarge);
}
}  // namespace
