#include <gtest/gtest.h>

#include "BMPImage.h"
#include "CorpusSupport.h"
#include "ExportSupport.h"
#include "TestSupport.h"

namespace {
constexpr int32_t Framed = BMPFFrameFramed;

// Every file the manifests say this library loads.
class ExportCorpus : public ::testing::TestWithParam<ManifestRow> {};

// The output must hold, at the input's depth, the input's pixels inside the
// circle and black (at depths 1, 4 and 8: the palette entry nearest to black)
// outside. "The input's pixels" are those the input has once saved at its
// depth, which differ from the loaded ones only at 16 bits, where the file's
// masks may keep other bits than the 5-6-5 layout written.
TEST_P(ExportCorpus, KeepsTheCircleAndBlackensTheRest) {
    ASSERT_TRUE(CorpusRowIsUsable(GetParam()));
    const std::string input = CorpusPath(GetParam(), GetParam().file);
    TempDir dir;
    const std::string output = dir.File("framed.bmp");
    const std::string unframed = dir.File("unframed.bmp");
    ASSERT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(output).c_str()), Framed);

    BMPImage original;
    ASSERT_TRUE(original.LoadFile(input.c_str()));
    ASSERT_TRUE(original.SaveFile(unframed.c_str()));
    BMPImage saved;
    ASSERT_TRUE(saved.LoadFile(unframed.c_str()));
    BMPImage framed;
    ASSERT_TRUE(framed.LoadFile(output.c_str()));

    ASSERT_EQ(framed.bitDepth, original.bitDepth);
    ASSERT_EQ(framed.Width(), original.Width());
    ASSERT_EQ(framed.Height(), original.Height());
    const bool paletted = framed.bitDepth <= 8;
    const ColorQuad nearestBlack = framed.PaletteColor(framed.NearestPaletteIndex(ColorQuad{0, 0, 0, 0}));
    int32_t mismatches = 0;
    for (int32_t y = 0; y < framed.Height() && mismatches < 5; ++y)
        for (int32_t x = 0; x < framed.Width() && mismatches < 5; ++x) {
            const ColorQuad got = framed.PixelAt(x, y);
            ColorQuad want = saved.PixelAt(x, y);
            if (!InsideCircle(framed, x, y)) {
                want = paletted ? nearestBlack : ColorQuad{0, 0, 0, want.alpha};
            } else if (framed.bitDepth != 16) {
                EXPECT_EQ(got, original.PixelAt(x, y)) << "at (" << x << ", " << y << ")";
            }
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << "at (" << x << ", " << y << "): got " << int(got.red) << "," << int(got.green)
                              << "," << int(got.blue) << "," << int(got.alpha) << " want " << int(want.red) << ","
                              << int(want.green) << "," << int(want.blue) << "," << int(want.alpha);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Loadable, ExportCorpus, ::testing::ValuesIn(LoadableManifestRows()),
    [](const auto& testInfo) { return CorpusCaseName(testInfo.param); });
}  // namespace
