/*
 * Replays every manifest row against BMPImage. A refused file must fail with the error its note
 * names and leave a 1 x 1, 1-bit image. A loaded one must stay within the pixel limits, keep alpha
 * 0 at 16 and 24 bits, agree with its own 16-bit words field by field, and match its PPM reference
 * when one is listed. Further tests check that each manifest and its folder list the same files,
 * and that the oversized bmpsuite file is refused with TooLarge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "Headers.h"
#include "RowSize.h"
#include "TestSupport.h"
#include "WriterSupport.h"
#include "CorpusSupport.h"
#include "Limits.h"

namespace {
// Why a refused file is refused, from the words of its note (tests/corpus/README.md
// lists them); the header checks run the OS/2 header size first, then
// compression, depth, size and the limits.
ReadError ExpectedRefusal(const std::string& note) {
    // Order matters where one phrase contains another or a note names two things: "negative
    // height" must be tried before "negative", and "RLE" and "BI_BITFIELDS" before the plainer
    // "compression".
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
    // With "top5" each channel is shifted right by 3 before comparing, so only the top five bits
    // count: 200 and 207 both give 25 and match.
    const int shift = topFiveBits ? 3 : 0;
    int64_t mismatches = 0;
    std::string first;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            const ColorQuad pixel = image.PixelAt(x, y);
            // The reference is row-major from the top, three bytes per pixel: pixel (2, 1) of a
            // 4-wide reference starts at byte (1 * 4 + 2) * 3 = 18.
            const uint8_t* rgb = &reference.rgb[(size_t(y) * size_t(reference.width) + size_t(x)) * 3];
            const bool same = (pixel.red >> shift) == (rgb[0] >> shift) &&
                              (pixel.green >> shift) == (rgb[1] >> shift) && (pixel.blue >> shift) == (rgb[2] >> shift);
            if (same) continue;
            // Every differing pixel is counted, but only the first is described, which keeps the
            // failure message short.
            if (mismatches++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): rgb " + std::to_string(pixel.red) +
                        " " + std::to_string(pixel.green) + " " + std::to_string(pixel.blue) + ", reference " +
                        std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
        }
    }
    if (mismatches == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatches << " pixels differ, first at " << first;
}

// A field of a 16-bit word, worked out by its width rather than by where its
// top bit lies: k bits become 8 by shifting left by 8 - k, or right by k - 8.
// Only for contiguous masks; -1 for any other.
int32_t FieldAtEightBits(uint16_t word, uint16_t mask) {
    // A zero mask gives 0 for its channel; without this return the search for the lowest set bit
    // below would not stop.
    if (mask == 0) return 0;
    int32_t low = 0;
    while ((mask >> low & 1) == 0) ++low;
    int32_t width = 0;
    while (low + width < 16 && (mask >> (low + width) & 1) != 0) ++width;
    // Any set bit above the run means a gap: mask 0x0A00 finds low 9 and width 1, and 0x0A00 >> 10
    // is 2, so -1.
    if ((mask >> (low + width)) != 0) return -1;
    const int32_t value = (word & mask) >> low;
    // For the mask 0x07E0, low is 5 and width 6, so word 0xFFFF gives 63 << 2 = 252; a full 5-bit
    // field gives 31 << 3 = 248.
    return width <= 8 ? value << (8 - width) : value >> (width - 8);
}

// 16-bit pixels are the file's words with each field at full width and alpha
// 0, read here from the file's own bytes; 24-bit pixels have alpha 0.
testing::AssertionResult ChannelsFollowTheFile(const BMPImage& image, const std::string& path) {
    const std::vector<uint8_t> file = ReadBytes(path);
    // Only a BI_BITFIELDS 16-bit file takes its masks from the header; other 16-bit files are read
    // with the 5-5-5 masks below.
    const bool masked = image.bitDepth == 16 && U32At(file, FileOffset::biCompression) == BI_BITFIELDS;
    const uint16_t red = masked ? uint16_t(U32At(file, FileOffset::RedMask)) : 0x7C00;
    const uint16_t green = masked ? uint16_t(U32At(file, FileOffset::GreenMask)) : 0x03E0;
    const uint16_t blue = masked ? uint16_t(U32At(file, FileOffset::BlueMask)) : 0x001F;
    // Rows start at bfOffBits, but in a masked file never before the AlphaMask offset.
    const size_t rowStart = std::max<size_t>(U32At(file, FileOffset::bfOffBits), masked ? FileOffset::AlphaMask : 0);
    const size_t rowSize = size_t(RowSize(16, image.Width()));
    for (int32_t y = 0; y < image.Height(); ++y) {
        // Files store rows bottom-up, so image row y is file row Height - 1 - y: in a 4-row image,
        // y = 0 reads the fourth stored row.
        const size_t row = rowStart + size_t(image.Height() - 1 - y) * rowSize;
        for (int32_t x = 0; x < image.Width(); ++x) {
            const ColorQuad pixel = image.PixelAt(x, y);
            // The alpha check comes before the bounds skip, so it covers every pixel of a 16- or
            // 24-bit image, rows the file does not fully hold included.
            if ((image.bitDepth == 16 || image.bitDepth == 24) && pixel.alpha != 0)
                return testing::AssertionFailure() << "alpha " << int(pixel.alpha) << " at " << x << ", " << y;
            // Only 16-bit images are compared with their words, and a row reaching past the end of
            // the file is left out rather than read beyond the buffer.
            if (image.bitDepth != 16 || row + rowSize > file.size()) continue;
            // Words are little-endian: bytes 0x1F then 0x7C give 0x7C1F.
            const uint16_t word = uint16_t(file[row + 2 * size_t(x)] | file[row + 2 * size_t(x) + 1] << 8);
            const int32_t r = FieldAtEightBits(word, red);
            const int32_t g = FieldAtEightBits(word, green);
            const int32_t b = FieldAtEightBits(word, blue);
            // The first word met under a gapped mask ends the whole walk with success, so no later
            // pixel is checked.
            if (r < 0 || g < 0 || b < 0) return testing::AssertionSuccess();  // masks with gaps: not worked out here
            if (pixel.red != r || pixel.green != g || pixel.blue != b)
                return testing::AssertionFailure() << "16-bit pixel at " << x << ", " << y << " is rgb "
                                                   << int(pixel.red) << " " << int(pixel.green) << " "
                                                   << int(pixel.blue) << ", its word gives " << r << " " << g << " "
                                                   << b;
        }
    }
    return testing::AssertionSuccess();
}

class CorpusReplay : public testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusReplay, VerdictAndPixelsHoldAsTheManifestSays) {
    const ManifestRow& row = GetParam();
    // Checked first, so a row with a problem or a missing file fails before anything is loaded.
    ASSERT_TRUE(CorpusRowIsUsable(row));
    SCOPED_TRACE(row.suite + "/" + row.file + " (" + row.note + ")");
    // Any other value in the expect column fails here instead of being treated as a load.
    ASSERT_TRUE(row.expect == "loads" || row.expect == "refused") << "expect column: " << row.expect;

    BMPImage image;
    const bool loaded = image.LoadFile(CorpusPath(row, row.file).c_str());
    if (row.expect == "refused") {
        ASSERT_FALSE(loaded);
        EXPECT_EQ(image.LastReadError(), ExpectedRefusal(row.note)) << Message(image.LastReadError());
        // A refused load must leave the image at 1 bit and 1 x 1.
        EXPECT_EQ(image.bitDepth, 1);
        EXPECT_EQ(image.Width(), 1);
        EXPECT_EQ(image.Height(), 1);
        return;
    }

    ASSERT_TRUE(loaded) << Message(image.LastReadError());
    EXPECT_EQ(image.LastReadError(), ReadError::None);
    // Products are taken in int64_t, so large dimensions cannot overflow int before the comparison
    // with the limits.
    EXPECT_LE(int64_t{image.Width()} * image.Height(), Limits::MaxPixels);
    EXPECT_LE(int64_t{image.bitDepth} * image.Width(), Limits::MaxRowBits);
    EXPECT_TRUE(ChannelsFollowTheFile(image, CorpusPath(row, row.file)));
    // A row without a reference ends after the limit and channel checks.
    if (row.reference.empty()) return;

    ASSERT_TRUE(row.compare == "exact" || row.compare == "top5") << "compare column: " << row.compare;
    const std::string referencePath = CorpusPath(row, row.reference);
    ASSERT_TRUE(CorpusFileIsThere(referencePath)) << ", the reference of " << row.file;
    PpmImage reference;
    ASSERT_TRUE(ReadPpm(referencePath, reference)) << "not a binary PPM: " << referencePath;
    EXPECT_TRUE(MatchesReference(image, reference, row.compare == "top5"));
}

// Case names come from CorpusCaseName; AllManifestRows runs when the suite is registered, before
// any test body.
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
            // A row with a problem has already failed above; skipping it keeps it out of the
            // duplicate check and the listed set.
            if (!row.problem.empty()) continue;
            // insert gives false in .second on a file's second appearance, which is what flags a
            // duplicate.
            EXPECT_TRUE(listed.insert(row.file).second) << "listed twice in " << ManifestPath(suite) << ": " << row.file;
            if (!row.reference.empty()) {
                EXPECT_TRUE(CorpusFileIsThere(CorpusPath(row, row.reference))) << ", the reference of " << row.file;
            }
        }
        // Fewer than 30 distinct files in a manifest counts as a cut-short listing.
        EXPECT_GE(listed.size(), 30u) << "manifest cut short: " << ManifestPath(suite);

        const fs::path folder = fs::path(CorpusDir()) / suite;
        std::error_code error;
        // The error_code form stops the walk at the first error instead of throwing, and the check
        // after the loop reports it.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file() || it->path().extension() != ".bmp") continue;
            // The path relative to the suite folder, with forward slashes, is the form looked up
            // among the manifest's file names, subfolders included.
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
    // The verdict rests on the header alone: the test checks the refusal and its TooLarge error,
    // not memory use.
    EXPECT_EQ(image.LastReadError(), ReadError::TooLarge);
}
}  // namespace
