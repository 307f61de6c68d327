/*
 * Checks ApplyCircularFrame and KeptSpanOfRow against a per-pixel definition written out in this
 * file. The centre is (width / 2, height / 2) and the radius is the larger of the two. A pixel is
 * blackened when k = 1 - distance times the inverse radius is below zero. Painted images are
 * framed and compared with listed patterns, with the definition on thousands of shapes, and at a
 * radius of 2^24. KeptSpanOfRow is held to the same definition: the pixels inside each row's span
 * must be exactly the ones kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "BMPImage.h"
#include "CircularFrame.h"

namespace {
using Positions = std::set<std::pair<int32_t, int32_t>>;

// Every pixel a different colour, with alphas 0 and 255 both present.
BMPImage PaintedImage(int32_t width, int32_t height) {
    BMPImage image;
    // EXPECT_TRUE rather than ASSERT_TRUE, because googletest's ASSERT macros can only be used in
    // functions that return void.
    EXPECT_TRUE(image.SetDimensions(width, height));
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
            image.PixelAt(x, y) =
                ColorQuad{uint8_t(x * 7 + 1), uint8_t(y * 13 + 1), uint8_t(x + y + 1), uint8_t((x + y) % 2 ? 255 : 0)};
    return image;
}

// The frame computed exactly as defined: per pixel, in double precision,
// with the distance multiplied by the row's inverse radius.
bool LiterallyBlack(int32_t width, int32_t height, int32_t x, int32_t y) {
    // Each step is stored in a volatile double, so it is rounded to double before the next step
    // and cannot be fused or kept in wider precision. For example, on a 3 x 3 image the centre is
    // (1, 1) and the radius is 1. Corner (0, 0) has d = sqrt 2 and k ≈ -0.414, so it is black.
    // Pixel (1, 0) has d = 1 and k = 0, so it is kept.
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    // The larger half, so the circle reaches the middles of the long edges. For example, on 6 x 3
    // the radius is 3, and (0, 0) has squared distance 9 + 1 = 10 > 9, so it is black.
    const int32_t radius = cx >= cy ? cx : cy;
    const volatile double dy = double(y) - double(cy);
    const volatile double inverseRadius = 1.0 / double(radius);
    const volatile double dx = double(x) - double(cx);
    const volatile double d = std::sqrt(std::pow(dy, 2.0) + std::pow(dx, 2.0));
    const volatile double product = d * inverseRadius;
    const volatile double k = 1.0 - product;
    return k < 0.0;
}

std::vector<bool> LiterallyBlackened(int32_t width, int32_t height) {
    // Row-major flags indexed y * width + x. The products are taken in size_t, so shapes such as
    // 2^25 x 2 do not overflow int32_t.
    std::vector<bool> black(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) black[size_t(y) * size_t(width) + size_t(x)] = LiterallyBlack(width, height, x, y);
    return black;
}

// Never black in red, green and blue, and with alphas that differ along each row.
ColorQuad LargePixel(int32_t x, int32_t y) {
    // The first three channels are never zero: x % 251 + 1 lies in 1..251, y * 90 + 40 is 40 or
    // 130 for the two rows used, and x % 241 + 7 lies in 7..247. Any pixel found with zero colour
    // after framing was therefore blackened.
    return ColorQuad{uint8_t(x % 251 + 1), uint8_t(y * 90 + 40), uint8_t(x % 241 + 7), uint8_t(x * 3 + y)};
}

Positions BlackenedPositions(int32_t width, int32_t height) {
    // Any pixel whose blue, green and red are all zero after framing counts as blackened.
    BMPImage image = PaintedImage(width, height);
    ApplyCircularFrame(image);
    Positions black;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
            const ColorQuad p = image.PixelAt(x, y);
            if (p.blue == 0 && p.green == 0 && p.red == 0) black.insert({x, y});
        }
    return black;
}

// An image size together with the exact set of positions the frame must blacken.
struct PatternCase {
    int32_t width;
    int32_t height;
    Positions black;
};

class FramePattern : public testing::TestWithParam<PatternCase> {};
}  // namespace

TEST_P(FramePattern, BlackensExactlyTheListedPixels) {
    // Sets are compared whole, so an extra blackened pixel fails as surely as a missing one.
    EXPECT_EQ(BlackenedPositions(GetParam().width, GetParam().height), GetParam().black);
}

// Take 4 x 4: the centre is (2, 2) and the radius is 2. Pixels (1, 0), (3, 0) and (0, 3) have
// squared distance 5 > 4 and are black, while (3, 3) has 2 and stays. The pattern is lopsided
// because the centre is not the middle. One-pixel-wide images lose nothing: on 1 x 5 the end
// pixels lie at distance 2, which gives k = 0.
INSTANTIATE_TEST_SUITE_P(
    CircularFrame, FramePattern,
    testing::Values(PatternCase{1, 1, {}}, PatternCase{1, 5, {}}, PatternCase{5, 1, {}}, PatternCase{1, 2, {}},
                    PatternCase{2, 2, {{0, 0}}}, PatternCase{3, 3, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
                    PatternCase{4, 4, {{0, 0}, {1, 0}, {3, 0}, {0, 1}, {0, 3}}},
                    PatternCase{5, 5, {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {0, 1}, {4, 1}, {0, 3}, {4, 3}, {0, 4},
                                       {1, 4}, {3, 4}, {4, 4}}},
                    PatternCase{6, 3, {{0, 0}, {0, 2}}}, PatternCase{3, 6, {{0, 0}, {2, 0}}}));

TEST(CircularFrame, KeepsRimPixelsOfATenByTenImage) {
    // On 10 x 10 the centre is (5, 5) and the radius is 5. Each listed rim pixel lies at squared
    // distance exactly 25, for example (8, 9) is 3² + 4², so k = 0 and it is kept.
    const Positions black = BlackenedPositions(10, 10);
    for (const auto& rim : {std::make_pair(8, 9), std::make_pair(1, 2), std::make_pair(0, 5), std::make_pair(2, 1),
                            std::make_pair(9, 8), std::make_pair(5, 0)})
        EXPECT_EQ(black.count(rim), 0u) << "(" << rim.first << ", " << rim.second << ") is on the rim";
    EXPECT_EQ(black.count({0, 4}), 1u);  // squared distance 26
}

TEST(CircularFrame, KeepsTheMiddleOfEveryEdge) {
    for (const auto& [width, height] : {std::make_pair(7, 7), std::make_pair(8, 8), std::make_pair(9, 4),
                                        std::make_pair(4, 9), std::make_pair(100, 3), std::make_pair(2, 31)}) {
        const Positions black = BlackenedPositions(width, height);
        // An edge's middle is never farther from the centre than the radius, so k ≥ 0. For
        // example, on 9 x 4 the radius is 4 and (8, 2) lies at distance 4.
        const int32_t cx = width / 2, cy = height / 2;
        for (const auto& edge : {std::make_pair(cx, 0), std::make_pair(cx, height - 1), std::make_pair(0, cy),
                                 std::make_pair(width - 1, cy)})
            EXPECT_EQ(black.count(edge), 0u) << width << " x " << height;
    }
}

TEST(CircularFrame, BlackensOnlyColourChannelsAndKeepsEverythingElse) {
    BMPImage image = PaintedImage(9, 9);
    ASSERT_TRUE(image.SetDepth(8));
    ASSERT_TRUE(image.SetPaletteColor(0, ColorQuad{1, 2, 3, 4}));
    image.xPelsPerMeter = 123;
    // Painted separately; PaintedImage gives the same pixels for the same size.
    const BMPImage before = PaintedImage(9, 9);
    ApplyCircularFrame(image);
    EXPECT_EQ(image.PaletteColor(0), (ColorQuad{1, 2, 3, 4}));
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.xPelsPerMeter, 123);
    int32_t blackened = 0;
    for (int32_t x = 0; x < 9; ++x)
        for (int32_t y = 0; y < 9; ++y) {
            const ColorQuad was = before.PixelAt(x, y);
            const ColorQuad now = image.PixelAt(x, y);
            EXPECT_EQ(now.alpha, was.alpha);
            if (now != was) {
                ++blackened;
                EXPECT_EQ(now, (ColorQuad{0, 0, 0, was.alpha}));
            }
        }
    // At least one pixel must change, so the checks above are not passing vacuously.
    EXPECT_GT(blackened, 0);
}

TEST(CircularFrame, RunningTwiceEqualsRunningOnce) {
    BMPImage once = PaintedImage(13, 8);
    BMPImage twice = PaintedImage(13, 8);
    ApplyCircularFrame(once);
    // The second pass must change nothing.
    ApplyCircularFrame(twice);
    ApplyCircularFrame(twice);
    for (int32_t x = 0; x < 13; ++x)
        for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(once.PixelAt(x, y), twice.PixelAt(x, y));
}

TEST(CircularFrame, EqualsTheDoublePrecisionDefinitionOnManyShapes) {
    // Every shape from 1 x 1 to 48 x 48 is tested, then long thin images both ways round, then a
    // few large ones.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int32_t width = 1; width <= 48; ++width)
        for (int32_t height = 1; height <= 48; ++height) sizes.push_back({width, height});
    for (int32_t length : {97, 128, 255, 256, 1000, 1023, 4097})
        for (int32_t side : {1, 2, 3, 64, 99})
            sizes.insert(sizes.end(), {{length, side}, {side, length}});
    sizes.insert(sizes.end(), {{500, 500}, {501, 501}, {640, 480}, {479, 641}, {2047, 2048}, {3, 20000}, {20000, 2}});

    for (const auto& [width, height] : sizes) {
        BMPImage image = PaintedImage(width, height);
        ApplyCircularFrame(image);
        const std::vector<bool> expected = LiterallyBlackened(width, height);
        int32_t mismatches = 0;
        // Reporting stops after five mismatches per shape, so one wrong shape does not flood the
        // output.
        for (int32_t y = 0; y < height && mismatches < 5; ++y)
            for (int32_t x = 0; x < width && mismatches < 5; ++x) {
                const ColorQuad p = image.PixelAt(x, y);
                const bool isBlack = p.blue == 0 && p.green == 0 && p.red == 0;
                if (isBlack != expected[size_t(y) * size_t(width) + size_t(x)]) {
                    ++mismatches;
                    ADD_FAILURE() << width << " x " << height << ": pixel (" << x << ", " << y << ")";
                }
            }
    }
}

// From a radius of 2^24 on, the frame computes each pixel in double precision
// as defined. 2^25 x 2 pixels (256 MiB) is the smallest image with that
// radius and a pixel outside the circle. It holds that computation to the
// definition (the rim pixel with k = 0 stays, alpha is kept); the integer
// form happens to agree at this size, so choosing the wrong form is not what
// it shows: the first size where they part is 1 GiB of pixels.
TEST(CircularFrame, EqualsTheDoublePrecisionDefinitionAtARadiusOfTwoToThe24) {
    constexpr int32_t width = int32_t{1} << 25;
    constexpr int32_t height = 2;
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(width, height));
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) image.columns[x][y] = LargePixel(x, y);

    ApplyCircularFrame(image);

    // The alpha is expected to survive even on blackened pixels.
    const std::vector<bool> expectedBlack = LiterallyBlackened(width, height);
    int64_t blackened = 0;
    int64_t mismatches = 0;
    std::pair<int32_t, int32_t> firstMismatch{-1, -1};
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
            ColorQuad expected = LargePixel(x, y);
            if (expectedBlack[size_t(y) * size_t(width) + size_t(x)]) {
                expected = ColorQuad{0, 0, 0, expected.alpha};
                ++blackened;
            }
            // The post-increment is zero only at the first mismatch, so only that position is
            // recorded.
            if (image.columns[x][y] != expected && mismatches++ == 0) firstMismatch = {x, y};
        }
    EXPECT_EQ(mismatches, 0) << "first at (" << firstMismatch.first << ", " << firstMismatch.second << ")";
    // Only the corner (0, 0) lies outside: its squared distance is 2^48 + 1,
    // one more than the radius squared; (0, 1) lies on the rim and stays.
    EXPECT_EQ(blackened, 1);
    EXPECT_TRUE(expectedBlack[0]);
}

namespace {
// Fails at the first pixel whose place in the span agrees with its blackness, that is, a black
// pixel inside the span or a kept one outside it.
testing::AssertionResult SpansMatchTheDefinition(int32_t width, int32_t height) {
    const std::vector<bool> black = LiterallyBlackened(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const KeptSpan kept = KeptSpanOfRow(width, height, y);
        for (int32_t x = 0; x < width; ++x) {
            const bool inSpan = x >= kept.left && x < kept.right;
            if (inSpan == black[size_t(y) * size_t(width) + size_t(x)])
                return testing::AssertionFailure() << width << " x " << height << ": row " << y << " keeps "
                                                   << kept.left << " .. " << kept.right << ", pixel " << x;
        }
    }
    return testing::AssertionSuccess();
}
}  // namespace

// The row road blackens each row outside one span: the pixels the definition keeps.
TEST(KeptSpanOfRow, KeepsWhatTheDefinitionKeepsInEverySmallImage) {
    for (int32_t width = 1; width <= 24; ++width)
        for (int32_t height = 1; height <= 24; ++height) ASSERT_TRUE(SpansMatchTheDefinition(width, height));
}

namespace {
// Where spans change: the rows near the top and bottom, every few thousandth
// row between, and in each the pixels near the row's ends and its span's.
testing::AssertionResult SpansMatchTheDefinitionNearTheirEdges(int32_t width, int32_t height) {
    constexpr int32_t Near = 2048;
    constexpr int32_t RowStride = 4099;
    for (int32_t y = 0; y < height;) {
        const KeptSpan kept = KeptSpanOfRow(width, height, y);
        for (int32_t edge : {0, kept.left, kept.right, width}) {
            // A window of 2048 pixels on each side of 0, of the span's ends and of the width,
            // clipped to the row.
            for (int32_t x = std::max(0, edge - Near); x < std::min(width, edge + Near); ++x) {
                const bool inSpan = x >= kept.left && x < kept.right;
                if (inSpan == LiterallyBlack(width, height, x, y))
                    return testing::AssertionFailure() << width << " x " << height << ": row " << y << " keeps "
                                                       << kept.left << " .. " << kept.right << ", pixel " << x;
            }
        }
        // Rows are visited one by one within 2048 of the top or bottom. Between them the step is
        // 4099 rows, clamped to height - 2048 so the bottom band is fully visited.
        y = y < Near || y >= height - Near ? y + 1 : std::min(y + RowStride, height - Near);
    }
    return testing::AssertionSuccess();
}
}  // namespace

TEST(KeptSpanOfRow, KeepsWhatTheDefinitionKeepsAtARadiusOfTwoToThe24) {
    // Width 2^25 + 1 gives cx = 2^24, and height 2^25 + 1 gives cy = 2^24. Only spans and the
    // definition are evaluated, so no pixels are allocated.
    EXPECT_TRUE(SpansMatchTheDefinitionNearTheirEdges((int32_t{1} << 25) + 1, 2));
    EXPECT_TRUE(SpansMatchTheDefinitionNearTheirEdges(3, (int32_t{1} << 25) + 1));
    EXPECT_TRUE(SpansMatchTheDefinitionNearTheirEdges((int32_t{1} << 25) + 7, 9));
}
