/*
 * Tests BMPImage in memory: the state of a new image, clamped pixel addressing, what SetDimensions
 * and SetDepth keep, change or refuse, palette index bounds, moves (including moves whose
 * allocations fail), IntegerPower, and reloading into storage that once held a larger image. Paint
 * gives each pixel a colour derived from its own coordinates, and ExpectPainted checks that none
 * moved or was lost. MakeDistinct and ExpectDistinct do the same for a whole image state.
 * ExpectUsable checks that an image left behind by a move still resizes, saves and loads.
 */
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AllocationFailureSupport.h"
#include "BMPImage.h"
#include "TestSupport.h"

namespace {
// Fields run blue, green, red, alpha, as the reloaded red channel checked in ExpectUsable bears
// out: Red is opaque, while Teal has alpha 0.
constexpr ColorQuad Red{0, 0, 255, 255};
constexpr ColorQuad Teal{128, 128, 0, 0};

// Gives every pixel a colour of its own, so a test sees which one moved.
void Paint(BMPImage& image) {
    // Pixel (2, 1) becomes {2, 1, 3, 7}. The uint8_t casts would repeat colours past 256 columns
    // or rows, but the tests paint at most 40 by 30.
    for (int32_t x = 0; x < image.Width(); ++x)
        for (int32_t y = 0; y < image.Height(); ++y)
            image.PixelAt(x, y) = ColorQuad{uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(7)};
}

void ExpectPainted(const BMPImage& image) {
    for (int32_t x = 0; x < image.Width(); ++x)
        for (int32_t y = 0; y < image.Height(); ++y)
            EXPECT_EQ(image.PixelAt(x, y), (ColorQuad{uint8_t(x), uint8_t(y), uint8_t(x + y), 7}))
                << "pixel (" << x << ", " << y << ")";
}
}  // namespace

TEST(Image, NewImageIsOneWhitePixelAtDepth24WithoutPalette) {
    const BMPImage image;
    EXPECT_EQ(image.Width(), 1);
    EXPECT_EQ(image.Height(), 1);
    EXPECT_EQ(image.bitDepth, 24);
    // At depth 24 the count is 2 to the 24th, 16777216.
    EXPECT_EQ(image.ColorCount(), 16777216);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.xPelsPerMeter, 0);
    EXPECT_EQ(image.yPelsPerMeter, 0);
    EXPECT_EQ(image.PixelAt(0, 0), WhiteTransparent);
    // Reading a palette entry with no palette gives white with alpha 0 rather than failing.
    EXPECT_EQ(image.PaletteColor(0), WhiteTransparent);
}

TEST(Image, PaletteWritesAreRefusedWithoutPalette) {
    BMPImage image;
    EXPECT_FALSE(image.SetPaletteColor(0, Red));
    EXPECT_FALSE(image.FillStandardPalette());
    EXPECT_EQ(image.PaletteColor(0), WhiteTransparent);
}

TEST(Image, ColorCountFollowsDepth) {
    const std::pair<int32_t, int32_t> cases[] = {
        {1, 2}, {4, 16}, {8, 256}, {16, 65536}, {24, 16777216}, {32, 16777216}};
    BMPImage image;
    for (const auto& [depth, count] : cases) {
        ASSERT_TRUE(image.SetDepth(depth));
        EXPECT_EQ(image.ColorCount(), count) << "depth " << depth;
    }
}

// Comparing addresses shows that an out-of-range position returns the same stored pixel, not a
// copy; the writes at the end confirm it. On this 3 by 2 image, (7, 9) lands on (2, 1) and (3, 0),
// one past the last column, lands on (2, 0). The INT32_MIN and INT32_MAX cases cover the ends of
// the int range.
TEST(Image, OutOfRangeCoordinatesClampToTheNearestEdgePixel) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(3, 2));
    struct Case { int32_t x, y, expectedX, expectedY; };
    const Case cases[] = {{-5, 1, 0, 1}, {7, 9, 2, 1}, {1, -1, 1, 0}, {INT32_MIN, INT32_MIN, 0, 0},
                          {INT32_MAX, INT32_MAX, 2, 1}, {3, 0, 2, 0}, {0, 2, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(&image.PixelAt(c.x, c.y), &image.PixelAt(c.expectedX, c.expectedY))
            << "(" << c.x << ", " << c.y << ")";
    }
    image.PixelAt(-5, 1) = Red;
    EXPECT_EQ(image.PixelAt(0, 1), Red);
    image.PixelAt(7, 9) = Teal;
    EXPECT_EQ(image.PixelAt(2, 1), Teal);
}

// Storage is column-major: columns[x] holds column x, indexed by y.
TEST(Image, PixelXYIsElementYOfColumnX) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(4, 3));
    Paint(image);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(&image.columns[x][y], &image.PixelAt(x, y));
}

TEST(Image, SetDimensionsFillsEveryPixelWhiteWithAlphaZero) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(3, 2));
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(image.PixelAt(x, y), WhiteTransparent);
    image.PixelAt(1, 1) = Red;
    // Setting the same size again still clears every pixel back to white with alpha 0.
    ASSERT_TRUE(image.SetDimensions(3, 2));
    EXPECT_EQ(image.PixelAt(1, 1), WhiteTransparent);
}

TEST(Image, SetDimensionsKeepsDepthPaletteAndResolution) {
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(8));
    ASSERT_TRUE(image.SetPaletteColor(3, Red));
    image.xPelsPerMeter = 1000;
    image.yPelsPerMeter = -2;
    ASSERT_TRUE(image.SetDimensions(5, 7));
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.PaletteColor(3), Red);
    EXPECT_EQ(image.xPelsPerMeter, 1000);
    EXPECT_EQ(image.yPelsPerMeter, -2);
}

// Each parameter is a (width, height) pair that SetDimensions must refuse.
class RefusedDimensions : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(RefusedDimensions, LeaveSizeAndPixelsAsTheyWere) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(4, 3));
    Paint(image);
    // The refusal must leave the old pixels in place: ExpectPainted reads all 12 painted pixels
    // afterwards.
    EXPECT_FALSE(image.SetDimensions(GetParam().first, GetParam().second));
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 3);
    ExpectPainted(image);
}

// Sizes below 1, and one that cannot be allocated.
INSTANTIATE_TEST_SUITE_P(Image, RefusedDimensions,
                         testing::Values(std::make_pair(0, 5), std::make_pair(5, -1), std::make_pair(0, 0),
                                         std::make_pair(INT32_MIN, 1), std::make_pair(1, INT32_MIN),
                                         std::make_pair(INT32_MAX, INT32_MAX)));

class RefusedDepth : public testing::TestWithParam<int32_t> {};

TEST_P(RefusedDepth, LeavesDepthAndPaletteAsTheyWere) {
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(4));
    ASSERT_TRUE(image.SetPaletteColor(2, Red));
    EXPECT_FALSE(image.SetDepth(GetParam()));
    EXPECT_EQ(image.bitDepth, 4);
    EXPECT_EQ(image.ColorCount(), 16);
    EXPECT_EQ(image.PaletteColor(2), Red);
}

// Only 1, 4, 8, 16, 24 and 32 are accepted, as ColorCountFollowsDepth shows; these values include
// neighbours of valid depths, negatives and INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Image, RefusedDepth, testing::Values(0, 2, 12, 3, 15, 31, 64, -8, INT32_MIN));

TEST(Image, SetDepthReplacesThePaletteEvenAtTheSameDepth) {
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(8));
    ASSERT_TRUE(image.SetPaletteColor(3, Red));
    ASSERT_TRUE(image.SetDepth(8));
    // Entry 3 reads blue 0, green 128, red 128, alpha 0 instead of Red, so SetDepth builds a new
    // palette on every call.
    EXPECT_EQ(image.PaletteColor(3), (ColorQuad{0, 128, 128, 0}));
}

TEST(Image, SetDepthToDirectColourRemovesThePaletteAndKeepsPixels) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(4, 3));
    ASSERT_TRUE(image.SetDepth(8));
    Paint(image);
    ASSERT_TRUE(image.SetDepth(24));
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.PaletteColor(0), WhiteTransparent);
    EXPECT_EQ(image.ColorCount(), 16777216);
    ExpectPainted(image);
}

struct PaletteIndexCase {
    int32_t depth;
    int32_t index;
    bool inRange;
};

class PaletteIndex : public testing::TestWithParam<PaletteIndexCase> {};

TEST_P(PaletteIndex, OnlyIndicesInsideThePaletteAreStoredAndRead) {
    const PaletteIndexCase c = GetParam();
    BMPImage image;
    ASSERT_TRUE(image.SetDepth(c.depth));
    EXPECT_EQ(image.SetPaletteColor(c.index, Red), c.inRange);
    if (c.inRange) {
        EXPECT_EQ(image.PaletteColor(c.index), Red);  // alpha included
    } else {
        EXPECT_EQ(image.PaletteColor(c.index), WhiteTransparent);
        // The scan over every entry shows that a refused index did not land elsewhere; for
        // example, index 2 on a 1-bit palette did not write to entry 0 or 1.
        for (int32_t i = 0; i < image.ColorCount(); ++i) EXPECT_NE(image.PaletteColor(i), Red);
    }
}

INSTANTIATE_TEST_SUITE_P(Image, PaletteIndex,
                         testing::Values(PaletteIndexCase{1, 0, true}, PaletteIndexCase{1, 1, true},
                                         PaletteIndexCase{1, 2, false}, PaletteIndexCase{4, 15, true},
                                         PaletteIndexCase{4, 16, false}, PaletteIndexCase{8, 255, true},
                                         PaletteIndexCase{8, 256, false}, PaletteIndexCase{8, -1, false},
                                         PaletteIndexCase{1, INT32_MIN, false},
                                         PaletteIndexCase{8, INT32_MAX, false}));

TEST(Image, MovingHandsOverPixelsAndPalette) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(4, 3));
    ASSERT_TRUE(image.SetDepth(4));
    ASSERT_TRUE(image.SetPaletteColor(5, Red));
    Paint(image);
    BMPImage moved(std::move(image));
    EXPECT_EQ(moved.Width(), 4);
    EXPECT_EQ(moved.bitDepth, 4);
    EXPECT_EQ(moved.PaletteColor(5), Red);
    ExpectPainted(moved);
    BMPImage assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Height(), 3);
    ExpectPainted(assigned);
}

namespace {
// Gives the image a size, depth, palette, resolution and pixels that a new
// image does not have.
void MakeDistinct(BMPImage& image) {
    // Each value differs from a new image's 1 by 1, depth 24, zero resolution and white pixel, so
    // a test can tell which image it is looking at.
    ASSERT_TRUE(image.SetDimensions(4, 3));
    ASSERT_TRUE(image.SetDepth(4));
    ASSERT_TRUE(image.SetPaletteColor(5, Red));
    image.xPelsPerMeter = 1234;
    image.yPelsPerMeter = -56;
    Paint(image);
}

void ExpectDistinct(const BMPImage& image) {
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 3);
    // Asserting first stops the test before ExpectPainted would read through a null column
    // pointer.
    ASSERT_NE(image.columns, nullptr);
    EXPECT_EQ(image.bitDepth, 4);
    EXPECT_EQ(image.PaletteColor(5), Red);
    EXPECT_EQ(image.xPelsPerMeter, 1234);
    EXPECT_EQ(image.yPelsPerMeter, -56);
    ExpectPainted(image);
}

// Its pixels can be written and resized, and it saves and loads.
void ExpectUsable(BMPImage& image) {
    image.PixelAt(0, 0) = Teal;
    EXPECT_EQ(image.PixelAt(0, 0), Teal);
    ASSERT_TRUE(image.SetDimensions(3, 2));
    EXPECT_EQ(image.PixelAt(2, 1), WhiteTransparent);
    image.PixelAt(2, 1) = Red;
    TempDir dir;
    const std::string path = dir.File("saved.bmp");
    ASSERT_TRUE(image.SaveFile(path.c_str()));
    // Shrinking to 1 by 1 before the load means a 3 by 2 result can only have come from the file.
    ASSERT_TRUE(image.SetDimensions(1, 1));
    ASSERT_TRUE(image.LoadFile(path.c_str()));
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.Height(), 2);
    // Alpha is left out. Per AfterSave, a save at depth 24 gives alpha 0, and at depth 4 it gives
    // the nearest palette entry; for the self-moved image that entry is the Red placed at index 5.
    const ColorQuad red = image.PixelAt(2, 1);
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);
}

// What a new image is: one white pixel with alpha 0, depth 24, no palette.
void ExpectFreshAndUsable(BMPImage& image) {
    ASSERT_EQ(image.Width(), 1);
    ASSERT_EQ(image.Height(), 1);
    ASSERT_NE(image.columns, nullptr);
    EXPECT_EQ(image.PixelAt(0, 0), WhiteTransparent);
    EXPECT_EQ(image.bitDepth, 24);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.xPelsPerMeter, 0);
    EXPECT_EQ(image.yPelsPerMeter, 0);
    ExpectUsable(image);
}
}  // namespace

TEST(ImageMove, ConstructionHandsEverythingOverAndLeavesAFreshImage) {
    BMPImage source;
    MakeDistinct(source);
    BMPImage target(std::move(source));
    ExpectDistinct(target);
    // The moved-from source must be a working new image, not an empty shell.
    ExpectFreshAndUsable(source);
    // Checking the target again after ExpectFreshAndUsable wrote, resized and reloaded the source
    // shows that none of this reached the target.
    ExpectDistinct(target);  // the two share no pixels
}

TEST(ImageMove, AssignmentHandsEverythingOverAndLeavesAFreshImage) {
    BMPImage source;
    MakeDistinct(source);
    BMPImage target;
    // The target gets its own size, depth and resolution first, so the assignment is seen to
    // replace each of them.
    ASSERT_TRUE(target.SetDimensions(2, 5));
    ASSERT_TRUE(target.SetDepth(8));
    target.xPelsPerMeter = 99;
    target = std::move(source);
    ExpectDistinct(target);
    ExpectFreshAndUsable(source);
    ExpectDistinct(target);
}

TEST(ImageMove, IntoItselfLeavesAUsableImage) {
    BMPImage image;
    MakeDistinct(image);
    BMPImage& sameImage = image;
    // The move goes through a reference so that it is a self-move; the test only requires a usable
    // image afterwards, not particular contents.
    image = std::move(sameImage);
    ASSERT_GE(image.Width(), 1);
    ASSERT_GE(image.Height(), 1);
    ASSERT_NE(image.columns, nullptr);
    ExpectUsable(image);
}

namespace {
struct MoveCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas at the instantiation convert to.
    void (*move)(BMPImage& source, BMPImage& target);
};

class ImageMoveWithoutMemory : public testing::TestWithParam<MoveCase> {};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
}  // namespace

// Each allocation a move makes fails in turn: the move throws and leaves
// both images as they were, never one with sizes but no pixels.
TEST_P(ImageMoveWithoutMemory, ThrowsAndChangesNeitherImage) {
    // failAt selects which allocation during the move fails. It rises until a move completes with
    // no failure injected, so every allocation the move makes has been made to fail once; 100 is
    // the cap.
    int64_t failAt = 0;
    for (;; ++failAt) {
        ASSERT_LT(failAt, 100) << "the move never got through";
        BMPImage source;
        MakeDistinct(source);
        BMPImage target;
        ASSERT_TRUE(target.SetDimensions(2, 5));
        target.PixelAt(1, 4) = Teal;
        bool threw = false;
        bool failed = false;
        {
            // The images are built before this scope, so only the move's own allocations are
            // counted. Happened is read before the scope ends.
            FailingAllocation failure(failAt);
            try {
                GetParam().move(source, target);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = failure.Happened();
        }
        // If the targeted failure never fired, the move made fewer allocations than failAt
        // reached, and the loop ends.
        if (!failed) {
            EXPECT_FALSE(threw);
            break;
        }
        EXPECT_TRUE(threw) << "allocation " << failAt;
        // After a throw, the source must still hold its full state, and the target its 2 by 5
        // size, the Teal at (1, 4) and the white elsewhere.
        ExpectDistinct(source);
        ASSERT_EQ(target.Width(), 2);
        ASSERT_EQ(target.Height(), 5);
        EXPECT_EQ(target.PixelAt(1, 4), Teal);
        EXPECT_EQ(target.PixelAt(0, 0), WhiteTransparent);
    }
    // A successful move must allocate at least once, for the one pixel of the new image left in
    // the source, so failAt cannot stay 0.
    EXPECT_GE(failAt, 1);  // at least the fresh image's pixel was asked for
}

INSTANTIATE_TEST_SUITE_P(
    Image, ImageMoveWithoutMemory,
    testing::Values(MoveCase{"Construction", [](BMPImage& source, BMPImage&) { BMPImage moved(std::move(source)); }},
                    MoveCase{"Assignment", [](BMPImage& source, BMPImage& target) { target = std::move(source); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(IntegerPower, MultipliesExponentTimesAndGivesOneBelowOne) {
    struct Case { int32_t base, exponent, result; };
    // A negative exponent, including INT32_MIN, gives 1, as does 0 to the 0. (-2) to the 3 gives
    // -8, so the sign is kept. 2 to the 30 is the largest power of two that fits in int32.
    const Case cases[] = {{2, 0, 1}, {2, -3, 1}, {3, 4, 81}, {2, 1, 2}, {2, 8, 256}, {2, 24, 16777216},
                          {2, 30, 1073741824}, {-2, 3, -8}, {0, 0, 1}, {5, INT32_MIN, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(IntegerPower(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
}

TEST(Image, ALoadIntoAnImageThatHeldALargerOneEqualsALoadIntoANewImage) {
    // 7 x 6 at 24 bits, cut inside the third row from the bottom: the rows
    // above it must come out white, not as what the storage held before.
    std::vector<uint8_t> rows;
    // Each row is 7 pixels of 3 bytes, 21 bytes padded to 24, so 6 rows take 144 bytes.
    for (int32_t i = 0; i < 6 * 24; ++i) rows.push_back(uint8_t(i * 5 + 1));
    // 54 header bytes, then two whole bottom rows of 24 bytes, then 10 bytes of the third row:
    // three whole pixels and one stray byte.
    const std::vector<uint8_t> file = BmpBuilder().Size(7, 6).Rows(rows).TruncateTo(54 + 2 * 24 + 10).Build();
    TempFile input(file);

    BMPImage fresh;
    ASSERT_TRUE(fresh.LoadFile(input.Path()));
    BMPImage reused;
    // 8 by 9 is larger than 7 by 6 in both directions, so any painted pixel left in the reused
    // storage would differ from the fresh load.
    ASSERT_TRUE(reused.SetDimensions(8, 9));
    Paint(reused);
    ASSERT_TRUE(reused.LoadFile(input.Path()));
    ASSERT_EQ(reused.Width(), 7);
    ASSERT_EQ(reused.Height(), 6);
    for (int32_t x = 0; x < 7; ++x)
        for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(reused.PixelAt(x, y), fresh.PixelAt(x, y)) << x << ", " << y;
    // Rows are stored bottom-up, so y 0 is the top row, which the cut file never delivered.
    EXPECT_EQ(reused.PixelAt(0, 0), WhiteTransparent);
}

TEST(Image, SmallerSizesAfterLargerOnesStillFillAndSeparateTheirColumns) {
    BMPImage image;
    ASSERT_TRUE(image.SetDimensions(40, 30));
    Paint(image);
    for (const auto& [width, height] : {std::make_pair(30, 30), std::make_pair(1, 1), std::make_pair(40, 30)}) {
        ASSERT_TRUE(image.SetDimensions(width, height));
        for (int32_t x = 0; x < width; ++x) {
            if (x > 0) {
                // Consecutive column pointers lie exactly height pixels apart: at 30 by 30 the gap
                // is 30. Shrinking to 1 by 1 and growing back to 40 by 30 checks that the spacing
                // follows the new height each time.
                EXPECT_EQ(image.columns[x] - image.columns[x - 1], height);
            }
            for (int32_t y = 0; y < height; ++y) EXPECT_EQ(image.PixelAt(x, y), WhiteTransparent);
        }
    }
}
