/*
 * Checks that what BMPImage saves loads back to the pixels the format keeps, as PixelsAfterSave
 * predicts from the image before saving. Images built in memory cover each depth, small and wide
 * sizes, own or standard palettes and palette-exact or arbitrary colours, plus pixels-per-metre
 * values. Corpus files listed in the manifests must load, save, reload to the predicted pixels,
 * and save again to the very same bytes. That second file must also carry a bfSize equal to its
 * length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BMPImage.h"
#include "CorpusSupport.h"
#include "FormatSupport.h"
#include "TestSupport.h"
#include "WriterSupport.h"

namespace {
// The pixels a reload gives back once `image` is saved, in `expected`.
bool PixelsAfterSave(const BMPImage& image, BMPImage& expected) {
    // A false return here makes the caller's assertion fail before any pixel is compared.
    if (!expected.SetDimensions(image.Width(), image.Height())) return false;
    // afterSave maps each colour to the one a reload gives back once it is saved.
    AfterSaveMemo afterSave(image);
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) expected.PixelAt(x, y) = afterSave(image.PixelAt(x, y));
    return true;
}

struct RoundTripCase {
    int32_t depth, width, height;
    bool ownPalette;       // random palette entries, alpha included, instead of the standard ones
    bool paletteColours;   // at depths 1, 4, 8: pixels taken from the palette rather than any colour
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadingBackGivesWhatTheFormatKeeps) {
    const RoundTripCase& c = GetParam();
    // The seed differs per case: depth 8 and width 37 give 8037.
    ColourSource colours(uint32_t(c.depth * 1000 + c.width));
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(c.depth));
    ASSERT_TRUE(image.SetDimensions(c.width, c.height));
    if (c.ownPalette)
        for (int32_t i = 0; i < image.ColorCount(); ++i) image.SetPaletteColor(i, colours.Next());
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            ColorQuad colour = colours.Next();
            // Picks an entry by the blue channel so the pixel equals a palette colour exactly;
            // only cases at depths 1, 4 and 8 set paletteColours.
            if (c.paletteColours) colour = image.PaletteColor(colour.blue % image.ColorCount());
            image.PixelAt(x, y) = colour;
        }
    }
    // A negative vertical resolution checks that a signed value survives the round trip, as
    // asserted below.
    image.xPelsPerMeter = 1234;
    image.yPelsPerMeter = -42;

    BMPImage expected;
    // The prediction is taken from the in-memory image before it is saved.
    ASSERT_TRUE(PixelsAfterSave(image, expected));

    TempDir dir;
    ASSERT_TRUE(image.SaveFile(dir.File("out.bmp").c_str())) << Message(image.LastWriteError());
    BMPImage again;
    ASSERT_TRUE(again.LoadFile(dir.File("out.bmp").c_str())) << Message(again.LastReadError());
    EXPECT_EQ(again.bitDepth, c.depth);
    EXPECT_EQ(again.xPelsPerMeter, 1234);
    EXPECT_EQ(again.yPelsPerMeter, -42);
    EXPECT_TRUE(SamePixels(expected, again));
    // The depth condition limits the palette check to depths 1, 4 and 8.
    for (int32_t i = 0; i < image.ColorCount() && c.depth <= 8; ++i)
        ASSERT_EQ(again.PaletteColor(i), image.PaletteColor(i)) << "palette entry " << i;
}

// Widths such as 1, 2 and 37 need row padding: 24 bits times 2 pixels is 6 bytes, padded to 8. The
// 40000-pixel rows test a wide image.
INSTANTIATE_TEST_SUITE_P(
    Depths, RoundTrip,
    ::testing::Values(RoundTripCase{1, 37, 23, false, true}, RoundTripCase{1, 9, 130, true, true},
                      RoundTripCase{1, 17, 5, false, false}, RoundTripCase{4, 37, 23, false, true},
                      RoundTripCase{4, 5, 70, true, true}, RoundTripCase{4, 33, 9, true, false},
                      RoundTripCase{8, 37, 23, false, true}, RoundTripCase{8, 3, 66, true, true},
                      RoundTripCase{8, 41, 17, false, false}, RoundTripCase{16, 37, 23, false, false},
                      RoundTripCase{16, 1, 129, false, false}, RoundTripCase{24, 37, 23, false, false},
                      RoundTripCase{24, 2, 65, false, false}, RoundTripCase{24, 40000, 2, false, false},
                      RoundTripCase{32, 37, 23, false, false}, RoundTripCase{32, 1, 200, false, false}),
    [](const ::testing::TestParamInfo<RoundTripCase>& testCase) {
        const RoundTripCase& c = testCase.param;
        // Names read like Depth1_9x130_OwnPalette or Depth16_37x23_AnyColours.
        return "Depth" + std::to_string(c.depth) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
               (c.ownPalette ? "_OwnPalette" : "") + (c.paletteColours ? "" : "_AnyColours");
    });

// ---------------------------------------------------------------------------
// Files written by other programs: what loads must save, load back to the
// same pixels, and save again to the very same bytes.

TEST(CorpusManifest, ListsLoadableFiles) {
    size_t loadable = 0;
    for (const ManifestRow& row : LoadableManifestRows()) {
        EXPECT_TRUE(row.problem.empty()) << row.problem;
        if (row.problem.empty()) ++loadable;
    }
    // Fewer than 50 loadable files fails the test.
    EXPECT_GE(loadable, 50u) << "too few files that load, listed in the manifests under " << CorpusDir();
}

class CorpusRoundTrip : public ::testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusRoundTrip, SavesReloadsAndSavesTheSameBytes) {
    ASSERT_TRUE(CorpusRowIsUsable(GetParam()));
    const std::string input = CorpusPath(GetParam(), GetParam().file);
    BMPImage original;
    ASSERT_TRUE(original.LoadFile(input.c_str())) << Message(original.LastReadError());

    TempDir dir;
    ASSERT_TRUE(original.SaveFile(dir.File("first.bmp").c_str())) << Message(original.LastWriteError());
    BMPImage reloaded;
    ASSERT_TRUE(reloaded.LoadFile(dir.File("first.bmp").c_str())) << Message(reloaded.LastReadError());
    EXPECT_EQ(reloaded.bitDepth, original.bitDepth);
    BMPImage expected;
    // The pixels are predicted from the original as loaded, not from the first saved file.
    ASSERT_TRUE(PixelsAfterSave(original, expected));
    EXPECT_TRUE(SamePixels(expected, reloaded));
    ASSERT_TRUE(reloaded.SaveFile(dir.File("second.bmp").c_str())) << Message(reloaded.LastWriteError());
    const std::vector<uint8_t> first = ReadBytes(dir.File("first.bmp"));
    // The size field written into the header must equal the file's real length.
    EXPECT_EQ(first.size(), U32At(first, FileOffset::bfSize));
    // Saving the reloaded image must repeat the first save byte for byte.
    EXPECT_TRUE(first == ReadBytes(dir.File("second.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusRoundTrip, ::testing::ValuesIn(LoadableManifestRows()),
                         [](const ::testing::TestParamInfo<ManifestRow>& testCase) {
                             return CorpusCaseName(testCase.param);
                         });
}  // namespace
