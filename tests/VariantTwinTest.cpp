// bmpframe frames each variant it reads as the variant's plain twin. Both
// are built from one picture with the tests' own encoders (VariantEncoders.h,
// never the decoders under test), and the row road must write the very same
// bytes for the two: at block and piece sizes down to a byte, so that small
// files cross every boundary, from a regular file and from a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RoadComparison.h"
#include "TestSupport.h"
#include "VariantEncoders.h"

namespace {
// The default sizes and three small ones. At {1, 1} every byte is both a block boundary and a
// piece boundary.
const RowFrameSizes Sizes[] = {RowFrameSizes(), RowFrameSizes{1, 1}, RowFrameSizes{7, 5}, RowFrameSizes{64, 16}};
// Width and height pairs, from a single pixel up to 33 x 9. Widths that are not multiples of four
// give rows with padding at most depths.
const std::pair<int32_t, int32_t> Shapes[] = {{1, 1}, {3, 2}, {9, 4}, {17, 6}, {33, 9}};

// The suffix added to a failure message, naming the sizes and the input kind at which the roads
// diverged.
std::string Where(RowFrameSizes sizes, InputKind kind) {
    return " (blocks of " + std::to_string(sizes.blockBytes) + " bytes, pieces of " + std::to_string(sizes.pieceBytes) +
           ", " + (kind == InputKind::Regular ? "regular file" : "stream") + ")";
}

// What the row road writes for `variant` is what it writes for `twin`, which
// it also frames as the image road does; the variant's notes are `notes`.
testing::AssertionResult FramesAsItsTwin(const std::vector<uint8_t>& variant, const std::vector<uint8_t>& twin,
                                         int32_t missingRows = 0) {
    // An empty result from either encoder means it cannot carry this picture, and that is reported
    // as a failure rather than compared.
    if (variant.empty() || twin.empty()) return testing::AssertionFailure() << "the encoders cannot carry the picture";
    TempDir folder;
    WriteBytes(folder.File("variant.bmp"), variant);
    WriteBytes(folder.File("twin.bmp"), twin);
    // Both files go through the row road at every size, once as a regular file and once as a
    // stream. The outputs are overwritten in a.bmp and b.bmp on each pass.
    for (const RowFrameSizes& sizes : Sizes)
        for (InputKind kind : {InputKind::Regular, InputKind::Stream}) {
            const RoadOutcome byVariant = ByRows(folder.File("variant.bmp"), folder.File("a.bmp"), sizes, kind);
            const RoadOutcome byTwin = ByRows(folder.File("twin.bmp"), folder.File("b.bmp"), sizes, kind);
            // The variant must read and write with no error. For the twin only the read error is
            // checked.
            if (byVariant.readError != ReadError::None || byVariant.writeError != WriteError::None)
                return testing::AssertionFailure() << "the variant fails: " << Message(byVariant.readError) << ", "
                                                   << Message(byVariant.writeError) << Where(sizes, kind);
            if (byTwin.readError != ReadError::None)
                return testing::AssertionFailure() << "the twin fails: " << Message(byTwin.readError);
            // The first differing offset is the length of the common prefix. If one output is a
            // prefix of the other, it is the shorter output's length.
            if (byVariant.bytes != byTwin.bytes) {
                size_t at = 0;
                while (at < byVariant.bytes.size() && at < byTwin.bytes.size() && byVariant.bytes[at] == byTwin.bytes[at])
                    ++at;
                return testing::AssertionFailure() << "outputs of " << byVariant.bytes.size() << " and "
                                                   << byTwin.bytes.size() << " bytes differ first at " << at
                                                   << Where(sizes, kind);
            }
            // The default of zero means that every variant here except a cut-short file must note
            // no missing rows.
            if (byVariant.notes.missingRows != missingRows)
                return testing::AssertionFailure() << byVariant.notes.missingRows << " rows noted missing, not "
                                                   << missingRows << Where(sizes, kind);
        }
    // Runs once, on the twin only, at blocks of 7 and pieces of 5 from a regular file. A non-empty
    // string describes where the row road and the image road differ for it.
    const std::string roads = RoadDifference(folder.File("twin.bmp"), folder.Path(), RowFrameSizes{7, 5}, InputKind::Regular);
    if (!roads.empty()) return testing::AssertionFailure() << "the twin: " << roads;
    return testing::AssertionSuccess();
}

// Random pixels under a random palette (a fourth byte too); at 4 and 8 bits
// few values, so that runs occur.
PlainFile Picture(uint16_t depth, int32_t width, int32_t height, uint32_t seed) {
    // Each seed gives its own picture and its own x resolution, so the header fields are compared
    // as well as the pixels. The 4-bit bytes are 0x00, 0x11 or 0x22, so both nibbles of a byte
    // hold the same index. Above 8 bits every byte is random, padding included.
    std::mt19937 random(seed);
    PlainFile plain;
    plain.bitCount = depth;
    plain.width = width;
    plain.height = height;
    plain.xPelsPerMeter = 3000 + int32_t(seed);
    plain.yPelsPerMeter = 2000;
    if (depth <= 8)
        for (int32_t i = 0; i < (1 << depth); ++i)
            plain.palette.push_back(
                ColorQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())});
    plain.rows.resize(size_t(plain.RowBytes() * height));
    for (uint8_t& byte : plain.rows)
        byte = uint8_t(depth == 8 ? random() % 5 : depth == 4 ? random() % 3 * 0x11 : random());
    return plain;
}

// Handles 8 and 4 bits only, and y counts file rows, bottom row first. At 4 bits an even x takes
// the high nibble: x = 3 lands in byte 1, low nibble, and the high nibble is kept.
void SetIndex(PlainFile& plain, int32_t x, int32_t y, uint8_t index) {
    uint8_t& byte = plain.rows[size_t(plain.RowBytes() * y + (plain.bitCount == 8 ? x : x / 2))];
    if (plain.bitCount == 8) byte = index;
    else byte = x % 2 == 0 ? uint8_t((byte & 0x0F) | index << 4) : uint8_t((byte & 0xF0) | index);
}

// Pixels of the index that unset pixels come out as, for the RLE encoder to
// skip: stretches inside rows, row ends, whole rows and the last row.
void AddSkippablePixels(PlainFile& plain) {
    // Three pixels out of every nine, shifted by one on each row, plus every row with y % 4 == 1,
    // the last row in the file and the last two pixels of each row. In a 1-pixel-wide picture that
    // last condition makes every pixel white.
    const uint8_t white = LibraryIndexForWhite(plain);
    for (int32_t y = 0; y < plain.height; ++y)
        for (int32_t x = 0; x < plain.width; ++x)
            if ((x / 3 + y) % 3 == 0 || y % 4 == 1 || y == plain.height - 1 || x > plain.width - 3)
                SetIndex(plain, x, y, white);
}

enum class Form { Rle, RleWithDeltas, TopDown, Masks32, Masks32TopDown, Os2V1, Os2V2 };

// One parameterised case. Only the fields that its form uses matter.
struct TwinCase {
    const char* name;
    Form form;
    uint16_t depth;
    RleOptions rle;
    MaskLayout masks;
    uint32_t headerSize;  // of an OS/2 2.x header
    bool masks16;         // a 16-bit file with 5-6-5 masks rather than none
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TwinCase& c, std::ostream* out) { *out << c.name; }

// The picture is taken by value, so the 5-6-5 masks and the skippable pixels change only this
// copy. The variant and the twin are both built from that same altered copy.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> VariantAndTwin(const TwinCase& c, PlainFile plain) {
    if (c.masks16) {
        plain.compression = BI_BITFIELDS;
        plain.masks = {0xF800, 0x07E0, 0x001F};
    }
    RleOptions rle = c.rle;
    // The delta form always skips the white index, whatever options the case set, because that
    // index is what a decoder shows for unset pixels.
    if (c.form == Form::RleWithDeltas) {
        AddSkippablePixels(plain);
        rle.deltas = true;
        rle.unsetIndex = LibraryIndexForWhite(plain);
    }
    switch (c.form) {
    case Form::Rle:
    case Form::RleWithDeltas: return {EncodeRle(plain, rle), ReduceForRle(plain)};
    case Form::TopDown: return {FlipToTopDown(WritePlain(plain)), ReduceForTopDown(WritePlain(plain))};
    case Form::Masks32: return {EncodeMasks32(plain, c.masks), ReduceForMasks32(plain, c.masks)};
    case Form::Masks32TopDown:
        return {FlipToTopDown(EncodeMasks32(plain, c.masks)), ReduceForMasks32(plain, c.masks)};
    case Form::Os2V1: return {EncodeOs2V1(plain), ReduceForOs2V1(plain)};
    case Form::Os2V2: return {EncodeOs2V2(plain, c.headerSize), ReduceForOs2V2(plain, c.headerSize)};
    }
    // Reached only for a value outside the enum. The empty pair then fails FramesAsItsTwin.
    return {};
}

class VariantTwin : public testing::TestWithParam<TwinCase> {};

// The seed runs from 2 to 6 over the five shapes, so each shape is a different picture. Every case
// sees the same five pictures at its depth.
TEST_P(VariantTwin, FramesAsItsPlainTwin) {
    const TwinCase& c = GetParam();
    uint32_t seed = 1;
    for (const auto& [width, height] : Shapes) {
        const auto [variant, twin] = VariantAndTwin(c, Picture(c.depth, width, height, ++seed));
        EXPECT_TRUE(FramesAsItsTwin(variant, twin)) << width << " x " << height;
    }
}

// Default RLE and mask options, no OS/2 header size and no 16-bit masks.
TwinCase Plain(const char* name, Form form, uint16_t depth) { return {name, form, depth, {}, {}, 0, false}; }

TwinCase WithRuns(const char* name, uint16_t depth, int32_t longestRun, int32_t shortestEncodedRun, bool endOfLine,
                  int32_t shortestSkip = 1) {
    // A shortest skip above one selects the delta form. Otherwise it stays at one, with plain
    // runs.
    TwinCase c = Plain(name, shortestSkip > 1 ? Form::RleWithDeltas : Form::Rle, depth);
    c.rle.longestRun = longestRun;
    c.rle.shortestEncodedRun = shortestEncodedRun;
    c.rle.endOfLineOnLastRow = endOfLine;
    c.rle.shortestSkip = shortestSkip;
    return c;
}

TwinCase WithMasks(const char* name, Form form, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
                   uint32_t compression, uint32_t headerSize) {
    TwinCase c = Plain(name, form, 32);
    c.masks.red = red;
    c.masks.green = green;
    c.masks.blue = blue;
    c.masks.alpha = alpha;
    c.masks.compression = compression;
    c.masks.headerSize = headerSize;
    return c;
}

TwinCase Os2V2(const char* name, uint16_t depth, uint32_t headerSize) {
    TwinCase c = Plain(name, Form::Os2V2, depth);
    c.headerSize = headerSize;
    return c;
}

std::string NameOf(const testing::TestParamInfo<TwinCase>& twinCase) { return twinCase.param.name; }

// The run options are the longest run, the shortest run written encoded and whether the last row
// gets an end of line. A shortest encoded run of 255 makes everything absolute, and a longest run
// of 1 makes everything encoded.
INSTANTIATE_TEST_SUITE_P(
    Rle, VariantTwin,
    testing::Values(Plain("Rle8", Form::Rle, 8), Plain("Rle4", Form::Rle, 4),
                    WithRuns("Rle8ShortRuns", 8, 2, 2, false), WithRuns("Rle4ShortRuns", 4, 3, 1, false),
                    WithRuns("Rle8AllAbsolute", 8, 255, 255, true), WithRuns("Rle4AllAbsolute", 4, 255, 255, true),
                    WithRuns("Rle8AllEncoded", 8, 1, 1, true), WithRuns("Rle4AllEncoded", 4, 1, 1, false),
                    Plain("Rle8Deltas", Form::RleWithDeltas, 8), Plain("Rle4Deltas", Form::RleWithDeltas, 4),
                    WithRuns("Rle8LongDeltas", 8, 255, 3, false, 3), WithRuns("Rle4LongDeltas", 4, 4, 2, true, 2)),
    NameOf);

// Every depth flipped, 16 bits with and without 5-6-5 masks, and a 32-bit masked file flipped
// after encoding.
INSTANTIATE_TEST_SUITE_P(TopDown, VariantTwin,
                         testing::Values(Plain("Depth1", Form::TopDown, 1), Plain("Depth4", Form::TopDown, 4),
                                         Plain("Depth8", Form::TopDown, 8), Plain("Depth16", Form::TopDown, 16),
                                         TwinCase{"Depth16With565Masks", Form::TopDown, 16, {}, {}, 0, true},
                                         Plain("Depth24", Form::TopDown, 24), Plain("Depth32", Form::TopDown, 32),
                                         WithMasks("Depth32WithMasks", Form::Masks32TopDown, 0x3FF00000, 0x000FFC00,
                                                   0x000003FF, 0xC0000000, BI_BITFIELDS, V4InfoHeaderSize)),
                         NameOf);

// The standard masks (the first two) give the file itself marked BI_RGB.
INSTANTIATE_TEST_SUITE_P(
    Masks32, VariantTwin,
    testing::Values(
        WithMasks("Standard", Form::Masks32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, BI_BITFIELDS, InfoHeaderSize),
        WithMasks("StandardWithAlpha", Form::Masks32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
                  BI_ALPHABITFIELDS, InfoHeaderSize),
        WithMasks("StandardWithAlphaIn56Bytes", Form::Masks32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,
                  BI_BITFIELDS, InfoHeaderWithAlphaMaskSize),
        WithMasks("Rgba", Form::Masks32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, BI_ALPHABITFIELDS,
                  InfoHeaderSize),
        WithMasks("Low565In52Bytes", Form::Masks32, 0xF800, 0x07E0, 0x001F, 0, BI_BITFIELDS, 52),
        WithMasks("TenBitsAndTwoOfAlphaIn108Bytes", Form::Masks32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000,
                  BI_BITFIELDS, V4InfoHeaderSize),
        WithMasks("AlphaLowIn124Bytes", Form::Masks32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, BI_BITFIELDS,
                  V5InfoHeaderSize),
        WithMasks("NotContiguous", Form::Masks32, 0x0000F0F0, 0x0F0F0000, 0x0000000F, 0, BI_BITFIELDS,
                  InfoHeaderSize),
        WithMasks("OneBitEach", Form::Masks32, 0x1, 0x2, 0x4, 0x80000000, BI_ALPHABITFIELDS, InfoHeaderSize)),
    NameOf);

// OS/2 1.x at depths 1, 4, 8 and 24, and 2.x headers from 16 to 39 bytes, including sizes that end
// partway through a field.
INSTANTIATE_TEST_SUITE_P(Os2, VariantTwin,
                         testing::Values(Plain("V1Depth1", Form::Os2V1, 1), Plain("V1Depth4", Form::Os2V1, 4),
                                         Plain("V1Depth8", Form::Os2V1, 8), Plain("V1Depth24", Form::Os2V1, 24),
                                         Os2V2("V2Header16Depth1", 1, 16), Os2V2("V2Header16Depth8", 8, 16),
                                         Os2V2("V2Header20Depth4", 4, 20), Os2V2("V2Header24Depth16", 16, 24),
                                         Os2V2("V2Header36Depth24", 24, 36), Os2V2("V2Header39Depth32", 32, 39),
                                         Os2V2("V2Header37Depth8", 8, 37)),
                         NameOf);

// Where the masks lie and where the rows start: a gap after the masks, and
// bfOffBits that points into them (the rows start where they end).
TEST(VariantTwin, FindsTheRowsAfterTheMasks) {
    // Red and blue sit in swapped bytes and green keeps the layout's default. A gap of 6 bytes is
    // tried when bfOffBits is honest, and none when bfOffBits stops at the header's end, where the
    // rows must then be found right after the masks.
    const PlainFile plain = Picture(32, 9, 4, 5);
    for (uint32_t compression : {BI_BITFIELDS, BI_ALPHABITFIELDS})
        for (const bool offBitsAtHeaderEnd : {false, true}) {
            MaskLayout layout;
            layout.red = 0x000000FF;
            layout.blue = 0x00FF0000;
            layout.alpha = compression == BI_ALPHABITFIELDS ? 0xFF000000 : 0;
            layout.compression = compression;
            layout.gapBytes = offBitsAtHeaderEnd ? 0 : 6;
            layout.offBitsAtHeaderEnd = offBitsAtHeaderEnd;
            EXPECT_TRUE(FramesAsItsTwin(EncodeMasks32(plain, layout), ReduceForMasks32(plain, layout)))
                << compression << (offBitsAtHeaderEnd ? ", bfOffBits 54" : ", a gap");
        }
}

// Masks inside a header of a size the format does not name (66 bytes) are
// the three after its first 40 bytes, as after a 40-byte header: the value
// where a 56-byte header holds the alpha mask is not one.
TEST(VariantTwin, ReadsThreeMasksInsideAHeaderOfAnotherSize) {
    // Both headers receive four masks at RedMask onward, written low byte first: red in byte 0,
    // green in byte 1, blue in byte 2 and alpha in byte 3.
    const PlainFile plain = Picture(32, 9, 4, 8);
    for (const uint32_t headerSize : {uint32_t{66}, InfoHeaderWithAlphaMaskSize}) {
        std::vector<uint8_t> variant = BmpBuilder()
                                           .HeaderSize(headerSize)
                                           .BitCount(32)
                                           .Compression(BI_BITFIELDS)
                                           .Size(9, 4)
                                           .Resolution(plain.xPelsPerMeter, plain.yPelsPerMeter)
                                           .Rows(plain.rows)
                                           .Build();
        const uint32_t masks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // red, green, blue, alpha
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 4; ++k) variant[FileOffset::RedMask + 4 * i + k] = uint8_t(masks[i] >> (8 * k));
        // The twin swaps bytes 0 and 2 of each pixel into the plain blue, green, red order. The
        // alpha byte is cleared only for the 66-byte header, whose fourth value is not read as a
        // mask.
        PlainFile twin = plain;
        for (size_t at = 0; at < twin.rows.size(); at += 4) {
            std::swap(twin.rows[at], twin.rows[at + 2]);
            if (headerSize == 66) twin.rows[at + 3] = 0;
        }
        EXPECT_TRUE(FramesAsItsTwin(variant, WritePlain(twin))) << headerSize << "-byte header";
    }
}

// A top-down file cut short lacks its bottom rows: white, or at 16 bits
// every missing word the last word of the file.
TEST(VariantTwin, TopDownFileCutShortLacksItsBottomRows) {
    // A 7 x 6 picture at each depth, with its seed taken from the depth. rowsAt is where the rows
    // start in the flipped file.
    for (int32_t depth : {8, 16, 24, 32}) {
        const PlainFile whole = Picture(uint16_t(depth), 7, 6, uint32_t(depth));
        const std::vector<uint8_t> topDown = FlipToTopDown(WritePlain(whole));
        const size_t rowsAt = topDown.size() - whole.rows.size();
        const size_t rowBytes = size_t(whole.RowBytes());
        // The kept lengths are nothing, 3 bytes of the first row, exactly two rows, two rows plus
        // 5 bytes, and one byte short of the whole file.
        for (size_t kept : {size_t{0}, size_t{3}, 2 * rowBytes, 2 * rowBytes + 5, 5 * rowBytes + rowBytes - 1}) {
            // The twin: file rows from the cut on (the bottom ones) as the reader fills them.
            PlainFile twin = whole;
            // Only 16 bits uses this: the whole 2-byte words read. At width 7 a row is 16 bytes,
            // so keeping 37 bytes gives 2 * 7 + min(7, 5 / 2) = 16 words.
            const size_t keptWords = kept / rowBytes * size_t(whole.width) + std::min<size_t>(whole.width, kept % rowBytes / 2);
            uint8_t lastWord[2] = {0, 0};
            if (keptWords > 0) {
                const size_t word = keptWords - 1;
                // Top-down file rows are in stored order, so word / width is the row counted from
                // the top and word % width the pixel in it.
                const size_t at = rowsAt + word / size_t(whole.width) * rowBytes + 2 * (word % size_t(whole.width));
                lastWord[0] = topDown[at];
                lastWord[1] = topDown[at + 1];
            }
            // Rows counted from the top starting at the first incomplete one. They map to twin
            // rows height - 1 - fileRow because the twin is bottom-up. At 8, 24 and 32 bits a
            // partly kept row is filled whole, while at 16 bits the words already read are kept.
            for (int32_t fileRow = int32_t(kept / rowBytes); fileRow < whole.height; ++fileRow) {
                uint8_t* row = twin.rows.data() + rowBytes * size_t(whole.height - 1 - fileRow);
                for (int32_t x = 0; x < whole.width; ++x) {
                    if (depth == 16) {
                        if (size_t(fileRow) * size_t(whole.width) + size_t(x) < keptWords) continue;
                        row[2 * x] = lastWord[0];
                        row[2 * x + 1] = lastWord[1];
                    } else if (depth == 8) {
                        row[x] = LibraryIndexForWhite(whole);
                    } else {
                        // White: 0xFF for the three colour bytes, and a zero fourth byte at 32
                        // bits.
                        for (int32_t i = 0; i < depth / 8; ++i) row[depth / 8 * x + i] = i < 3 ? 0xFF : 0;
                    }
                }
            }
            // The cut file is the headers plus the first `kept` bytes of the rows.
            const std::vector<uint8_t> cut(topDown.begin(), topDown.begin() + long(rowsAt + kept));
            // Rows not fully kept count as missing. At 16 bits, 95 bytes keep all 42 words, yet
            // the last row is one byte short and is still noted as missing.
            const int32_t missing = whole.height - int32_t(kept / rowBytes);
            EXPECT_TRUE(FramesAsItsTwin(cut, WritePlain(twin), missing)) << depth << " bits, " << kept << " bytes";
        }
    }
}
}  // namespace
