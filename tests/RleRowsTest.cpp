// The RLE decoder of the row road, on streams built by hand: every step of
// the stream, and the streams that end, skip or break the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FileInput.h"
#include "RleRows.h"
#include "RowCoverage.h"
#include "TestSupport.h"

namespace {
// Every row buffer is filled with this byte, so a write by Next past the row's pixel bytes changes
// it and clears stayedInsideRows.
constexpr uint8_t Guard = 0xEE;

// The rows an RLE stream gives, bottom row first: a character a pixel, its
// index in hex where the stream sets it and '.' where it does not.
struct Decoded {
    std::vector<std::string> rows;
    // The count RleRows reports after the last row; the parameterised test expects it to equal the
    // '.' characters across all rows.
    int64_t unsetPixels = 0;
    // Stays -1 unless RleRows reports a place. In every case here that expects one, it is the
    // offset of the 0 that opens the offending delta: 2 in {2, 1, 0, 2, 3, 0, ...}.
    int64_t malformedAt = -1;
    // True only while every guard byte after each row's pixel bytes still holds Guard.
    bool stayedInsideRows = true;
};

// Deleter for the unique_ptr in Decode, so the input file closes on every return path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes the stream to a temporary file, reads it through FileInput into RleRows, and asks Next
// for exactly `height` rows. Each row goes into a fresh guard-filled buffer and is rendered
// through the coverage.
Decoded Decode(int32_t depth, int32_t width, int32_t height, const std::vector<uint8_t>& stream) {
    TempFile file(stream);
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.Path(), "rb"));
    FileInput input(in.get());
    RleRows rle(input, depth, width, height);
    RowCoverage coverage;
    EXPECT_TRUE(rle.Ready() && coverage.Make(width, true));
    // Pixel bytes in a row, rounded up to whole bytes: depth 4 and width 5 give (20 + 7) / 8 = 3.
    const size_t pixelBytes = size_t((int64_t{depth} * width + 7) / 8);
    Decoded decoded;
    for (int32_t i = 0; i < height; ++i) {
        // Eight bytes past the row's pixels hold Guard and must come back unchanged.
        std::vector<uint8_t> bytes(pixelBytes + 8, Guard);
        int64_t row = -1;
        // Every case expects no read error and rows 0, 1, ... in order, even where the stream is
        // cut short, empty or malformed.
        EXPECT_EQ(rle.Next(row, bytes.data(), coverage), ReadError::None);
        EXPECT_EQ(row, i);
        std::string text;
        for (int32_t x = 0; x < width; ++x) {
            // At depth 4 two pixels share a byte, the even one in the high nibble: x = 3 reads
            // bytes[1] & 0x0F.
            const int32_t index = depth == 8 ? bytes[size_t(x)] : (x % 2 == 0 ? bytes[size_t(x / 2)] >> 4
                                                                              : bytes[size_t(x / 2)] & 0x0F);
            // A pixel shows as a hex digit only where the coverage marks it set. The buffer's
            // value elsewhere is ignored.
            text += coverage.IsSet(x) ? "0123456789abcdef"[index % 16] : '.';
        }
        decoded.rows.push_back(text);
        for (size_t at = pixelBytes; at < bytes.size(); ++at) decoded.stayedInsideRows &= bytes[at] == Guard;
    }
    decoded.unsetPixels = rle.UnsetPixels();
    decoded.malformedAt = rle.MalformedAt();
    return decoded;
}

// The height passed to Decode is taken from rows.size().
struct RleCase {
    const char* name;
    int32_t depth;
    int32_t width;
    std::vector<uint8_t> stream;
    std::vector<std::string> rows;  // bottom row first
    int64_t malformedAt;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

class RleStream : public testing::TestWithParam<RleCase> {};

TEST_P(RleStream, SetsThePixelsItSays) {
    const RleCase& c = GetParam();
    const Decoded decoded = Decode(c.depth, c.width, int32_t(c.rows.size()), c.stream);
    EXPECT_EQ(decoded.rows, c.rows);
    int64_t unset = 0;
    // The expected unset count comes from the expected rows: "1..22" adds 2.
    for (const std::string& row : c.rows) unset += int64_t(std::count(row.begin(), row.end(), '.'));
    EXPECT_EQ(decoded.unsetPixels, unset);
    EXPECT_EQ(decoded.malformedAt, c.malformedAt);
    EXPECT_TRUE(decoded.stayedInsideRows);
}

// For example, {2,1} {2,2} gives "1122", {0,0} ends the row, {4,3} gives "3333", and {0,1} ends
// the bitmap. In DeltaUpRowsKeepsTheColumn, {0,2,2,2} moves from column 1 to column 3, two rows
// up.
const RleCase RleCases[] = {
    {"EncodedRunsAndEndsOfLine", 8, 4, {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 5, 3, 6, 0, 1}, {"1122", "3333", "5666"}, -1},
    {"EndOfLineOnTheLastRowThenEndOfBitmap", 8, 2, {2, 7, 0, 0, 2, 8, 0, 0, 0, 1}, {"77", "88"}, -1},
    {"NoEndOfBitmap", 8, 2, {2, 7, 0, 0, 2, 8}, {"77", "88"}, -1},
    {"AbsoluteRunOfOddLengthIsPadded", 8, 6, {0, 3, 7, 8, 9, 0, 3, 1, 0, 1}, {"789111"}, -1},
    {"AbsoluteRunOfEvenLength", 8, 6, {0, 4, 7, 8, 9, 10, 2, 1, 0, 1}, {"789a11"}, -1},
    {"DeltaWithinARow", 8, 5, {1, 1, 0, 2, 2, 0, 2, 2, 0, 1}, {"1..22"}, -1},
    {"DeltaUpRowsKeepsTheColumn", 8, 4, {1, 1, 0, 2, 2, 2, 1, 2, 0, 1}, {"1...", "....", "...2"}, -1},
    {"DeltaOfNothing", 8, 2, {1, 1, 0, 2, 0, 0, 1, 2, 0, 1}, {"12"}, -1},
    {"DeltaToTheRowEnd", 8, 3, {1, 1, 0, 2, 2, 0, 0, 0, 3, 4}, {"1..", "444"}, -1},
    {"EarlyEndOfLine", 8, 4, {2, 1, 0, 0, 0, 0, 1, 3, 0, 1}, {"11..", "....", "3..."}, -1},
    {"EarlyEndOfBitmap", 8, 3, {3, 1, 0, 0, 1, 2, 0, 1, 3, 3}, {"111", "2..", "..."}, -1},
    {"EncodedRunClippedAtTheRowEnd", 8, 4, {6, 1, 0, 0, 1, 2, 0, 1}, {"1111", "2..."}, -1},
    {"RunsPastTheRowEndDroppedUntilItsEndOfLine", 8, 4, {3, 1, 3, 2, 0, 3, 5, 5, 5, 0, 0, 0, 4, 3, 0, 1},
     {"1112", "3333"}, -1},
    {"AbsoluteRunClippedAtTheRowEnd", 8, 3, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 6, 0, 1}, {"123", "666"}, -1},
    {"RunsAfterTheLastRowAreNotRead", 8, 2, {2, 1, 0, 0, 0, 2, 9, 9, 0, 7}, {"11"}, -1},
    {"DataEndsInsideAnAbsoluteRun", 8, 5, {0, 5, 1, 2}, {"12...", "....."}, -1},
    {"DataEndsInsideAPair", 8, 3, {3, 1, 0, 0, 2}, {"111", "..."}, -1},
    {"DataEndsInsideADelta", 8, 3, {1, 1, 0, 2, 1}, {"1..", "..."}, -1},
    {"NoDataAtAll", 8, 2, {}, {"..", ".."}, -1},
    {"DeltaPastTheRowEndIsMalformed", 8, 4, {2, 1, 0, 2, 3, 0, 1, 1, 0, 1}, {"11..", "...."}, 2},
    {"DeltaPastTheLastRowIsMalformed", 8, 2, {1, 1, 0, 2, 0, 2, 2, 2}, {"1.", ".."}, 2},
    {"DeltaAfterAClippedRunIsMalformed", 8, 2, {3, 1, 0, 2, 1, 0}, {"11"}, 2},
    {"Rle4EncodedRunsAlternateNibblesHighFirst", 4, 6, {5, 0x12, 0, 0, 0, 1}, {"12121."}, -1},
    {"Rle4RunsStartingOnALowNibble", 4, 5, {1, 0x3F, 3, 0x45, 1, 0x60, 0, 1}, {"34546"}, -1},
    {"Rle4AbsoluteRunsOfOddLength", 4, 9, {0, 3, 0x12, 0x3F, 0, 5, 0x45, 0x67, 0x8F, 0, 0, 1}, {"12345678."}, -1},
    {"Rle4AbsoluteRunOfFourNibbles", 4, 4, {0, 4, 0xAB, 0xCD}, {"abcd"}, -1},
    {"Rle4RunClippedAtAnOddWidth", 4, 3, {7, 0x9A, 0, 0, 0, 1}, {"9a9"}, -1},
    {"Rle4DataEndsInsideAnAbsoluteRun", 4, 6, {0, 6, 0x12, 0x34}, {"1234.."}, -1},
};

// Test names are taken from each case's name.
INSTANTIATE_TEST_SUITE_P(Steps, RleStream, testing::ValuesIn(RleCases),
                         [](const testing::TestParamInfo<RleCase>& rleCase) { return std::string(rleCase.param.name); });

// Each step takes bytes: a stream of nothing but deltas that move nowhere
// ends with its data.
TEST(RleStream, EndsWhereADataOfEmptyDeltasEnds) {
    std::vector<uint8_t> stream;
    // 20000 deltas of {0, 2, 0, 0} make 80000 bytes that never move the position; decoding must
    // stop when they run out.
    for (int32_t i = 0; i < 20000; ++i) stream.insert(stream.end(), {0, 2, 0, 0});
    const Decoded decoded = Decode(8, 3, 2, stream);
    EXPECT_EQ(decoded.rows, (std::vector<std::string>{"...", "..."}));
    // A width of 3 and a height of 2 leave all 6 pixels unset.
    EXPECT_EQ(decoded.unsetPixels, 6);
}

// Runs crossing the chunks the stream is read in, past 64 KiB.
TEST(RleStream, ReadsStreamsLongerThanItsBuffer) {
    // An odd width, so the rows end on varied run lengths.
    constexpr int32_t width = 3001;
    std::vector<uint8_t> stream;
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 50; ++y) {
        std::string row;
        for (int32_t x = 0; x < width;) {
            // Absolute runs of 3 to 9 pixels; an encoded one where fewer are left.
            const int32_t n = std::min(width - x, 3 + (x + y) % 7);
            // Absolute runs start at 3, since {0, 1} and {0, 2} are the end-of-bitmap and delta
            // escapes in the cases above.
            if (n >= 3) stream.insert(stream.end(), {0, uint8_t(n)});
            for (int32_t i = 0; i < n; ++i) {
                // Each of the last one or two pixels becomes its own encoded run {1, value}.
                if (n < 3) stream.push_back(1);
                stream.push_back(uint8_t((x + i + y) % 16));
                row += "0123456789abcdef"[(x + i + y) % 16];
            }
            // Odd absolute runs get a zero pad byte, as in AbsoluteRunOfOddLengthIsPadded.
            if (n >= 3 && n % 2 != 0) stream.push_back(0);
            x += n;
        }
        stream.insert(stream.end(), {0, 0});
        rows.push_back(row);
    }
    // Checks that the stream is long enough to cross the chunk boundary the test means to
    // exercise.
    ASSERT_GT(stream.size(), size_t{64} << 10);
    const Decoded decoded = Decode(8, width, 50, stream);
    EXPECT_EQ(decoded.rows, rows);
    EXPECT_EQ(decoded.unsetPixels, 0);
}
}  // namespace
