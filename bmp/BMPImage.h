#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "ColorQuad.h"
#include "Errors.h"
#include "PixelBuffer.h"

class FileInput;
struct ColourMasks;

// The depths an image can have, and that files are read and written at.
constexpr bool IsSupportedDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
// Depths whose pixels are palette indices in a file.
constexpr bool IsPaletted(int32_t bits) { return bits == 1 || bits == 4 || bits == 8; }

// Base raised to exponent by repeated multiplication; 1 for an exponent of 0 or less.
int32_t IntegerPower(int32_t base, int32_t exponent);

// An image of full-colour pixels, held column by column, with the bit depth it
// is stored at in a file and, at depths 1, 4 and 8, the palette it uses there.
class BMPImage {
public:
    BMPImage();
    ~BMPImage() = default;
    BMPImage(const BMPImage&) = delete;
    BMPImage& operator=(const BMPImage&) = delete;
    // A moved-from image is a fresh 1 x 1 image. Getting its one pixel can
    // fail like any allocation: std::bad_alloc, and neither image changes.
    BMPImage(BMPImage&& other);
    BMPImage& operator=(BMPImage&& other);
    void Swap(BMPImage& other) noexcept;

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

    // Out-of-range coordinates are clamped to the nearest edge pixel.
    ColorQuad& PixelAt(int32_t x, int32_t y);
    const ColorQuad& PixelAt(int32_t x, int32_t y) const;

    int32_t ColorCount() const;
    bool SetDepth(int32_t bits);
    // Every pixel becomes white with alpha 0. False, changing nothing, for a
    // size below 1 or when the memory cannot be had.
    bool SetDimensions(int32_t newWidth, int32_t newHeight);

    ColorQuad PaletteColor(int32_t index) const;
    bool SetPaletteColor(int32_t index, ColorQuad colour);
    bool FillStandardPalette();
    uint8_t NearestPaletteIndex(const ColorQuad& colour) const;

    bool LoadFile(const char* path);
    bool SaveFile(const char* path);
    // The same on a stream the caller opened (binary) and closes: a pipe, or
    // a file the caller created. SaveStream flushes but does not close.
    bool LoadStream(std::FILE* stream);
    bool SaveStream(std::FILE* stream);
    // What the last successful load noticed: rows the file did not deliver
    // (they are white), and what a save will not keep.
    struct LoadNotes {
        int32_t missingRows = 0;
        uint32_t infoHeaderSize = 40;
        bool colourSpaceLost = false;  // a 108/124-byte header names a colour space other than sRGB
        uint16_t alphaMask = 0;        // a 16-bit file's alpha mask; a save writes 5-6-5 without alpha
        bool fieldsCut = false;        // a 16-bit colour field wider than the 5-6-5 a save writes
    };
    const LoadNotes& LastLoadNotes() const { return loadNotes; }
    // Why the last load or save failed; errno of the failing system call, or 0.
    ReadError LastReadError() const { return lastReadError; }
    WriteError LastWriteError() const { return lastWriteError; }
    int LastSystemError() const { return lastSystemError; }

    bool DecodeRow1(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y);
    bool DecodeRow4(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y);
    bool DecodeRow8(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y);
    bool DecodeRow24(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y);
    bool DecodeRow32(const uint8_t* rowBuffer, int32_t bufferLength, int32_t y);

    bool EncodeRow32(uint8_t* buffer, int32_t length, int32_t y) const;
    bool EncodeRow24(uint8_t* buffer, int32_t length, int32_t y) const;
    bool EncodeRow8(uint8_t* buffer, int32_t length, int32_t y) const;
    bool EncodeRow4(uint8_t* buffer, int32_t length, int32_t y) const;
    bool EncodeRow1(uint8_t* buffer, int32_t length, int32_t y) const;

    int32_t bitDepth = 24;
    int32_t width = 1;
    int32_t height = 1;
    // columns[x] points at column x, height pixels top to bottom; all columns
    // lie one after the other in one block, so pixel (x, y) is also element
    // x * height + y of the block that columns[0] points at.
    std::unique_ptr<ColorQuad*[]> columns;
    std::unique_ptr<ColorQuad[]> palette;  // ColorCount() entries at depths 1, 4 and 8, else none
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;

private:
    // Storage for a new size, pixels not yet set; false when it cannot be had.
    bool Resize(int32_t newWidth, int32_t newHeight);
    bool Reusable(size_t pixelCount) const;
    // Lets go of a pixel block that a new size will not reuse, so that a load
    // never holds the old block and the new one at once. The image is not
    // usable again until Resize or Reset.
    void ReleaseUnlessReusable(int32_t newWidth, int32_t newHeight);
    void Reset();
    // `stream` when given, else the file at `path`, opened only once the
    // image's headers or size have passed their checks.
    ReadError Load(const char* path, std::FILE* stream);
    ReadError ReadImage(FileInput& input);
    ReadError ReadRows(FileInput& input, const ColourMasks& masks);
    WriteError Save(const char* path, std::FILE* stream);
    bool WriteRows(uint8_t* rows, std::FILE* file) const;

    PixelBuffer pixels;
    ReadError lastReadError = ReadError::None;
    WriteError lastWriteError = WriteError::None;
    int lastSystemError = 0;
    LoadNotes loadNotes;
};
