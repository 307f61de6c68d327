// The differential target of the two roads to a framed file: the image road
// (LoadFile, ApplyCircularFrame, SaveFile), which the exported function
// takes, and the row road (RowFrame), which bmpframe takes. For any input the
// image road reads, the row road must read it too, with the same notes, and
// write the very same bytes; files the image road refuses are only run through
// the row road (VariantFuzzer checks what it makes of them). The row
// road runs with block and piece sizes of a few bytes, chosen from the
// input's length, so that small files cross every boundary; from a regular
// file and as a stream; and once with the tool's own sizes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "RoadComparison.h"  // ByImage, ByRows and Difference, shared with the tests

namespace {
void RequireSame(const RoadOutcome& image, const std::string& input, const std::string& output, RowFrameSizes sizes,
                 InputKind kind) {
    const std::string difference = Difference(image, ByRows(input, output, sizes, kind));
    if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
    Require(difference.empty(), "the row road writes what the image road writes");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (DeclaresHugeImage(data, size) && !Replaying()) return 0;
    const std::string input = ScratchPath("input.bmp");
    const std::string byImage = ScratchPath("by-image.bmp");
    const std::string byRows = ScratchPath("by-rows.bmp");
    if (!WriteScratch(input, data, size)) {
        Require(!Replaying(), "the input can be written to a scratch file");  // else a replay would prove nothing
        return 0;
    }
    const RoadOutcome image = ByImage(input, byImage);
    const RowFrameSizes tiny{int64_t(1 + size % 61), int64_t(1 + size / 61 % 17)};
    RequireSame(image, input, byRows, tiny, InputKind::Regular);
    RequireSame(image, input, byRows, tiny, InputKind::Stream);
    RequireSame(image, input, byRows, RowFrameSizes(), InputKind::Regular);
    std::remove(input.c_str());
    std::remove(byImage.c_str());
    std::remove(byRows.c_str());
    return 0;
}
