// Loads arbitrary bytes as a BMP file, frames and saves the image, and checks
// what a load promises: a refusal leaves the image reset (or, for a foreign
// signature, untouched), and an accepted image survives its own save. The
// exported BMPFFrame, from the shared library, must agree: 1 and no output
// for a refusal, 999 and the same bytes for an accepted file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FormatSupport.h"  // AfterSave, shared with the tests
#include "BMPImage.h"
#include "CircularFrame.h"
#include "FuzzSupport.h"
#include "Headers.h"
#include "VelmoraBMPFilterFrame.h"

namespace {
// A recognisable state for the image before the load, so that a load that
// must leave it alone can be checked.
void MakeBefore(BMPImage& image) {
    Require(image.SetDepth(32), "SetDepth(32)");
    Require(image.SetDimensions(3, 2), "SetDimensions(3, 2)");
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y) image.PixelAt(x, y) = ColorQuad{uint8_t(x), uint8_t(y), 7, 9};
    image.xPelsPerMeter = 1234;
    image.yPelsPerMeter = -5678;
}

void CheckUntouched(const BMPImage& image) {
    Require(image.bitDepth == 32 && image.Width() == 3 && image.Height() == 2, "foreign signature kept the size");
    Require(image.xPelsPerMeter == 1234 && image.yPelsPerMeter == -5678, "foreign signature kept the resolution");
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y)
            Require(image.PixelAt(x, y) == ColorQuad{uint8_t(x), uint8_t(y), 7, 9}, "foreign signature kept pixels");
}

bool HeadersWereRead(ReadError error, size_t size) {
    // A header shorter than 40 bytes is refused by its size once all 54
    // bytes of fields were read, or earlier when the file ends inside them.
    if (error == ReadError::Os2Header || error == ReadError::Os2ShortHeader || error == ReadError::ShortInfoHeader)
        return size >= HeadersSize;
    return error == ReadError::RleCompressed || error == ReadError::MasksNotAt16Bits ||
           error == ReadError::UnsupportedCompression || error == ReadError::UnsupportedDepth ||
           error == ReadError::TopDown || error == ReadError::BadSize || error == ReadError::TooLarge ||
           error == ReadError::OutOfMemory;
}

void CheckReset(const BMPImage& image, const uint8_t* data, size_t size) {
    Require(image.bitDepth == 1 && image.Width() == 1 && image.Height() == 1, "refusal resets to 1 x 1 at depth 1");
    Require(image.PixelAt(0, 0) == WhiteTransparent, "refusal leaves one white pixel");
    Require(image.PaletteColor(0) == ColorQuad{0, 0, 0, 0}, "refusal leaves the standard palette (black)");
    Require(image.PaletteColor(1) == ColorQuad{255, 255, 255, 0}, "refusal leaves the standard palette (white)");
    if (HeadersWereRead(image.LastReadError(), size)) {
        Require(image.xPelsPerMeter == LittleEndian32(data, size, FileOffset::biXPelsPerMeter),
                "refusal keeps the file's x resolution");
        Require(image.yPelsPerMeter == LittleEndian32(data, size, FileOffset::biYPelsPerMeter),
                "refusal keeps the file's y resolution");
    } else {
        Require(image.xPelsPerMeter == 1234 && image.yPelsPerMeter == -5678, "early refusal keeps the resolution");
    }
}

void CheckReload(const BMPImage& saved, const char* path) {
    AfterSaveMemo expected(saved);
    BMPImage again;
    Require(again.LoadFile(path), "a saved image loads again");
    Require(again.bitDepth == saved.bitDepth, "reload keeps the depth");
    Require(again.Width() == saved.Width() && again.Height() == saved.Height(), "reload keeps the size");
    Require(again.xPelsPerMeter == (saved.xPelsPerMeter != 0 ? saved.xPelsPerMeter : 3780), "reload x resolution");
    Require(again.yPelsPerMeter == (saved.yPelsPerMeter != 0 ? saved.yPelsPerMeter : 3780), "reload y resolution");
    for (int32_t x = 0; x < saved.Width(); ++x)
        for (int32_t y = 0; y < saved.Height(); ++y) {
            Require(again.PixelAt(x, y) == expected(saved.PixelAt(x, y)), "reload gives the saved pixels");
        }
}

std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }  // ASCII paths

// The exported function, through the shared library as a host calls it: a
// file that does not load gives 1 and writes nothing, whatever the output.
void CheckExportRefuses(const std::string& input, const std::string& exported) {
    Require(BMPFFrame(Wide(input).c_str(), nullptr) == BMPFFrameLoadFailed, "BMPFFrame gives 1 for a file that does not load");
    std::remove(exported.c_str());
    Require(BMPFFrame(Wide(input).c_str(), Wide(exported).c_str()) == BMPFFrameLoadFailed, "BMPFFrame gives 1 with an output too");
    Require(!Exists(exported), "BMPFFrame writes nothing for a file that does not load");
}

// A file that loads gives 999 and the very bytes that load, frame and save wrote.
void CheckExportFrames(const std::string& input, const std::string& output, const std::string& exported) {
    std::remove(exported.c_str());
    Require(BMPFFrame(Wide(input).c_str(), Wide(exported).c_str()) == BMPFFrameFramed, "BMPFFrame gives 999 for a file that loads");
    std::vector<uint8_t> expected;
    std::vector<uint8_t> written;
    Require(ReadWhole(output, expected), "the saved file reads back");
    Require(ReadWhole(exported, written), "BMPFFrame wrote its output");
    Require(written == expected, "BMPFFrame writes what load, frame and save write");
    std::remove(exported.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (DeclaresHugeImage(data, size) && !Replaying()) return 0;
    const std::string input = ScratchPath("input.bmp");
    const std::string output = ScratchPath("output.bmp");
    const std::string exported = ScratchPath("exported.bmp");
    if (!WriteScratch(input, data, size)) {
        Require(!Replaying(), "the input can be written to a scratch file");  // else a replay would prove nothing
        return 0;
    }

    BMPImage image;
    MakeBefore(image);
    const bool loaded = image.LoadFile(input.c_str());
    if (!loaded) {
        const bool foreign = size >= 2 && (data[0] != 'B' || data[1] != 'M');
        Require(foreign == (image.LastReadError() == ReadError::NotBmp), "only a foreign signature is NotBmp");
        if (foreign)
            CheckUntouched(image);
        else
            CheckReset(image, data, size);
        CheckExportRefuses(input, exported);
        std::remove(input.c_str());
        return 0;
    }
    Require(image.LastReadError() == ReadError::None, "a load that succeeds reports no error");
    ApplyCircularFrame(image);
    Require(image.SaveFile(output.c_str()), "a loaded image saves");
    CheckReload(image, output.c_str());
    CheckExportFrames(input, output, exported);
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
