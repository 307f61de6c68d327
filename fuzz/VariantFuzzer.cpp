// The variant target: bmpframe's row road must frame each variant it reads
// (RLE8 and RLE4, top-down rows, 32-bit colour masks, OS/2 1.x and short
// 2.x headers) to the very bytes it writes for the variant's plain twin.
// The input is a plain file; the tests' own encoders (VariantEncoders.h,
// never the decoders under test) turn it into each variant its depth
// allows, and the same picture reduced to what that variant carries into
// the twin. The choices each encoder leaves open (run lengths, deltas,
// masks, header sizes) come from a hash of the input. Each variant, and a
// copy with one byte changed or its end cut off, is also framed from a
// regular file and as a stream: both must agree, and nothing may crash.
// An input that is not a plain file (a variant itself, say) gets that check
// alone. The row road runs with block and piece sizes of a few bytes, as in
// the row road's own target, and once with the tool's own sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RoadComparison.h"   // ByRows and OutputDifference, shared with the tests
#include "VariantEncoders.h"  // the tests' own encoders

namespace {
// Rows of more bytes than this are not completed for the forms that need
// every row: only a replay meets such inputs, and they prove nothing more.
constexpr int64_t MostCompletedBytes = int64_t{1} << 24;

// Choices drawn one after another from the input's hash (splitmix64).
class Choices {
public:
    Choices(const uint8_t* data, size_t size) {
        state = 1469598103934665603u;
        for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 1099511628211u;
    }
    uint32_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    // A value in [low, high].
    int32_t Between(int32_t low, int32_t high) { return low + int32_t(Next() % uint32_t(high - low + 1)); }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint64_t state;
};

struct Scratch {
    std::string input = ScratchPath("variant-input.bmp");
    std::string output = ScratchPath("variant-output.bmp");
};

RoadOutcome Frame(const Scratch& scratch, const std::vector<uint8_t>& file, RowFrameSizes sizes, InputKind kind) {
    if (!WriteScratch(scratch.input, file.data(), file.size())) {
        Require(!Replaying(), "the input can be written to a scratch file");
        return RoadOutcome();
    }
    RoadOutcome outcome = ByRows(scratch.input, scratch.output, sizes, kind);
    std::remove(scratch.output.c_str());
    return outcome;
}

// Whether a file declares more than 2^16 pixels, read as a Windows header
// (either sign of height) or an OS/2 1.x one: such inputs only slow a run.
bool DeclaresManyPixels(const std::vector<uint8_t>& file) {
    if (file.size() < FileOffset::biBitCount) return false;
    const auto u16 = [&file](size_t at) { return int64_t{file[at]} | int64_t{file[at + 1]} << 8; };
    const bool os2 = u16(FileOffset::biSize) == Os2InfoHeaderSize && u16(FileOffset::biSize + 2) == 0;
    const int64_t width = os2 ? u16(FileOffset::biWidth) : LittleEndian32(file.data(), file.size(), FileOffset::biWidth);
    const int64_t height = os2 ? u16(FileOffset::biWidth + 2) : LittleEndian32(file.data(), file.size(), FileOffset::biHeight);
    return width * (height < 0 ? -height : height) > (int64_t{1} << 16) || width < 0;
}

RowFrameSizes TinySizes(size_t size) { return RowFrameSizes{int64_t(1 + size % 61), int64_t(1 + size / 61 % 17)}; }

// The notes differ by design (a variant's unset pixels, its header's size): only
// the verdict and the bytes count.
void RequireSameOutput(const RoadOutcome& expected, const RoadOutcome& got, const char* what) {
    const std::string difference = OutputDifference(expected, got);
    if (!difference.empty()) std::fprintf(stderr, "%s: %s\n", what, difference.c_str());
    Require(difference.empty(), what);
}

// Any file: framed from a regular file and as a stream, the two must agree.
void RequireRoadsAgree(const Scratch& scratch, const std::vector<uint8_t>& file) {
    const RowFrameSizes tiny = TinySizes(file.size());
    const RoadOutcome regular = Frame(scratch, file, tiny, InputKind::Regular);
    RequireSameOutput(regular, Frame(scratch, file, tiny, InputKind::Stream), "a stream frames as a regular file");
}

// The variant frames to its twin's bytes, from a regular file and a stream,
// with tiny sizes and the tool's own. Then a damaged copy for crashes.
void RequireTwin(const Scratch& scratch, const std::vector<uint8_t>& variant, const std::vector<uint8_t>& twin,
                 Choices& choices, const char* what) {
    if (variant.empty() || twin.empty()) return;
    const RowFrameSizes tiny = TinySizes(variant.size());
    const RoadOutcome expected = Frame(scratch, twin, tiny, InputKind::Regular);
    RequireSameOutput(expected, Frame(scratch, variant, tiny, InputKind::Regular), what);
    RequireSameOutput(expected, Frame(scratch, variant, tiny, InputKind::Stream), what);
    RequireSameOutput(expected, Frame(scratch, variant, RowFrameSizes(), InputKind::Regular), what);

    std::vector<uint8_t> damaged = variant;
    if (choices.OneIn(2)) {
        damaged.resize(size_t(choices.Between(0, int32_t(damaged.size()) - 1)));
    } else {
        damaged[size_t(choices.Between(0, int32_t(damaged.size()) - 1))] ^= uint8_t(choices.Between(1, 255));
    }
    // A changed size field can make a small file declare a huge image, whose
    // framed output would fill the scratch folder: the replay skips it too.
    if (!DeclaresManyPixels(damaged)) RequireRoadsAgree(scratch, damaged);
}

RleOptions ChooseRle(PlainFile& plain, Choices& choices) {
    RleOptions options;
    options.longestRun = choices.OneIn(2) ? 255 : choices.Between(1, 255);
    options.shortestEncodedRun = choices.OneIn(4) ? 255 : choices.Between(1, 6);
    options.endOfLineOnLastRow = choices.OneIn(2);
    options.deltas = choices.OneIn(2);
    if (!options.deltas) return options;
    options.unsetIndex = LibraryIndexForWhite(plain);
    options.shortestSkip = choices.Between(1, 4);
    // Stretches of the unset index, some whole rows, for the deltas to skip.
    const int32_t stretches = choices.Between(1, 8);
    for (int32_t i = 0; i < stretches; ++i) {
        const int32_t y = choices.Between(0, plain.height - 1);
        const bool wholeRow = choices.OneIn(3);
        const int32_t x0 = wholeRow ? 0 : choices.Between(0, plain.width - 1);
        const int32_t x1 = wholeRow ? plain.width : choices.Between(x0 + 1, plain.width);
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t& byte = plain.rows[size_t(plain.RowBytes() * y + (plain.bitCount == 8 ? x : x / 2))];
            if (plain.bitCount == 8) byte = options.unsetIndex;
            else byte = uint8_t(x % 2 == 0 ? (byte & 0x0F) | options.unsetIndex << 4 : (byte & 0xF0) | options.unsetIndex);
        }
    }
    return options;
}

// A mask of `width` bits from bit `low`, cut at bit 31.
uint32_t Field(int32_t low, int32_t width) {
    const uint64_t bits = ((uint64_t{1} << width) - 1) << low;
    return uint32_t(bits);
}

MaskLayout ChooseMasks(Choices& choices) {
    MaskLayout layout;
    switch (choices.Between(0, 2)) {
    case 0:  // the standard masks, with or without the alpha mask
        layout.alpha = choices.OneIn(2) ? 0xFF000000 : 0;
        break;
    case 1: {  // contiguous fields of 0 to 12 bits, in a random order
        uint32_t* fields[4] = {&layout.red, &layout.green, &layout.blue, &layout.alpha};
        for (int32_t i = 3; i > 0; --i) std::swap(fields[i], fields[choices.Between(0, i)]);
        int32_t low = choices.Between(0, 4);
        for (uint32_t* field : fields) {
            const int32_t width = std::min(choices.Between(0, 12), 32 - low);
            *field = Field(low, width);
            low += width + choices.Between(0, 2);
            low = std::min(low, 32);
        }
        break;
    }
    default:  // every bit to one channel or none: fields need not be contiguous
        layout.red = layout.green = layout.blue = layout.alpha = 0;
        for (int32_t bit = 0; bit < 32; ++bit) {
            uint32_t* owners[5] = {&layout.red, &layout.green, &layout.blue, &layout.alpha, nullptr};
            uint32_t* owner = owners[choices.Between(0, 4)];
            if (owner != nullptr) *owner |= uint32_t{1} << bit;
        }
        break;
    }
    const uint32_t sizes[5] = {InfoHeaderSize, 52, InfoHeaderWithAlphaMaskSize, V4InfoHeaderSize, V5InfoHeaderSize};
    layout.headerSize = sizes[choices.Between(0, 4)];
    layout.compression = choices.OneIn(2) ? BI_BITFIELDS : BI_ALPHABITFIELDS;
    if (layout.headerSize == 52) layout.compression = BI_BITFIELDS;
    // Three masks only: no alpha field.
    if (layout.headerSize == 52 || (layout.headerSize == InfoHeaderSize && layout.compression == BI_BITFIELDS))
        layout.alpha = 0;
    layout.gapBytes = choices.OneIn(2) ? 0 : uint32_t(choices.Between(1, 9));
    layout.offBitsAtHeaderEnd = layout.headerSize == InfoHeaderSize && choices.OneIn(4);
    return layout;
}

void RequireTwins(const Scratch& scratch, const PlainFile& plain, Choices& choices) {
    const bool completable = plain.RowBytes() <= MostCompletedBytes / plain.height;
    const PlainFile whole = completable ? Completed(plain) : PlainFile();
    if (completable && (plain.bitCount == 8 || plain.bitCount == 4)) {
        PlainFile picture = whole;
        const RleOptions options = ChooseRle(picture, choices);
        RequireTwin(scratch, EncodeRle(picture, options), ReduceForRle(picture), choices,
                    "an RLE file frames as its plain twin");
    }
    if (completable) {
        const std::vector<uint8_t> bottomUp = WritePlain(whole);
        RequireTwin(scratch, FlipToTopDown(bottomUp), ReduceForTopDown(bottomUp), choices,
                    "a top-down file frames as its bottom-up twin");
    }
    if (plain.bitCount == 32) {
        const MaskLayout layout = ChooseMasks(choices);
        RequireTwin(scratch, EncodeMasks32(plain, layout), ReduceForMasks32(plain, layout), choices,
                    "a 32-bit masked file frames as its plain twin");
        if (completable)
            RequireTwin(scratch, FlipToTopDown(EncodeMasks32(whole, layout)), ReduceForMasks32(whole, layout),
                        choices, "a top-down 32-bit masked file frames as its plain twin");
    }
    RequireTwin(scratch, EncodeOs2V1(plain), ReduceForOs2V1(plain), choices,
                "an OS/2 1.x file frames as its plain twin");
    const uint32_t headerSize = uint32_t(choices.Between(int32_t{Os2ShortestInfoHeaderSize}, int32_t{InfoHeaderSize} - 1));
    RequireTwin(scratch, EncodeOs2V2(plain, headerSize), ReduceForOs2V2(plain, headerSize), choices,
                "a short OS/2 2.x file frames as its plain twin");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    if (DeclaresManyPixels(input) && !Replaying()) return 0;
    const Scratch scratch;
    Choices choices(data, size);
    PlainFile plain;
    if (ReadPlain(input, plain)) RequireTwins(scratch, plain, choices);
    else RequireRoadsAgree(scratch, input);
    std::remove(scratch.input.c_str());
    std::remove(scratch.output.c_str());
    return 0;
}
