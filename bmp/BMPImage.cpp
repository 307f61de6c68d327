/*
 * Holds the in-memory side of an image: construction and moves, pixel storage, bit depth with its
 * palette, and nearest-colour lookup in that palette. All pixels sit in one PixelBuffer block, and
 * columns holds one pointer per column into it, so Resize rebuilds columns whenever the size or
 * the block changes. Moves build a fresh 1 x 1 image and then Swap every member, which is how the
 * source is left as that fresh image. SetDepth replaces the palette and then calls
 * FillStandardPalette.
 */
#include "BMPImage.h"

#include <algorithm>
#include <new>
#include <utility>


int32_t IntegerPower(int32_t base, int32_t exponent) {
    int32_t result = 1;
    for (int32_t i = 0; i < exponent; ++i) result *= base;
    return result;
}

BMPImage::BMPImage() {
    if (!Resize(1, 1)) throw std::bad_alloc();  // as a failing new would
    columns[0][0] = WhiteTransparent;
}

BMPImage::BMPImage(BMPImage&& other) : BMPImage() { Swap(other); }

BMPImage& BMPImage::operator=(BMPImage&& other) {
    // Moving into a temporary first means this image's old contents end up in taken and are freed
    // when it goes out of scope; if that construction throws, neither image has changed yet.
    BMPImage taken(std::move(other));
    Swap(taken);
    return *this;
}

void BMPImage::Swap(BMPImage& other) noexcept {
    std::swap(bitDepth, other.bitDepth);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(columns, other.columns);
    std::swap(palette, other.palette);
    std::swap(pixels, other.pixels);
    std::swap(xPelsPerMeter, other.xPelsPerMeter);
    std::swap(yPelsPerMeter, other.yPelsPerMeter);
    std::swap(lastReadError, other.lastReadError);
    std::swap(lastWriteError, other.lastWriteError);
    std::swap(lastSystemError, other.lastSystemError);
    std::swap(loadNotes, other.loadNotes);
}

ColorQuad& BMPImage::PixelAt(int32_t x, int32_t y) {
    // For example, with width 10, x = -3 becomes 0 and x = 12 becomes 9.
    x = std::max(std::min(x, width - 1), 0);
    y = std::max(std::min(y, height - 1), 0);
    return columns[x][y];
}

const ColorQuad& BMPImage::PixelAt(int32_t x, int32_t y) const {
    return const_cast<BMPImage*>(this)->PixelAt(x, y);
}

int32_t BMPImage::ColorCount() const {
    // 32-bit pixels carry 24 bits of colour; the fourth byte is alpha.
    return IntegerPower(2, bitDepth == 32 ? 24 : bitDepth);
}

bool BMPImage::SetDepth(int32_t bits) {
    if (!IsSupportedDepth(bits)) return false;
    // The new palette is allocated before any member changes, so a failed allocation returns false
    // with the depth and palette untouched; depths 16, 24 and 32 end up with no palette.
    std::unique_ptr<ColorQuad[]> newPalette;
    if (IsPaletted(bits)) {
        newPalette.reset(new (std::nothrow) ColorQuad[IntegerPower(2, bits)]);
        if (!newPalette) return false;
    }
    bitDepth = bits;
    palette = std::move(newPalette);
    FillStandardPalette();
    return true;
}

// A block that fits and is not more than twice too large is kept: images
// loaded one after another then cost no fresh memory, and a small image does
// not hold on to a huge block.
bool BMPImage::Reusable(size_t count) const {
    // For example, a capacity of 100 is reused for 50 to 100 pixels; 49 pixels get a new block.
    return pixels && pixels.Capacity() >= count && pixels.Capacity() / 2 <= count;
}

void BMPImage::ReleaseUnlessReusable(int32_t newWidth, int32_t newHeight) {
    if (Reusable(size_t(newWidth) * size_t(newHeight))) return;
    columns.reset();
    pixels = PixelBuffer();
}

bool BMPImage::Resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth < 1 || newHeight < 1) return false;
    const size_t count = size_t(newWidth) * size_t(newHeight);
    // Catches a product that wrapped around size_t.
    if (count / size_t(newWidth) != size_t(newHeight)) return false;
    const bool reuse = Reusable(count);
    PixelBuffer newPixels = reuse ? PixelBuffer() : PixelBuffer::Allocate(count);
    std::unique_ptr<ColorQuad*[]> newColumns(new (std::nothrow) ColorQuad*[size_t(newWidth)]);
    // Both allocations are checked before any member is assigned, so a failure leaves the image as
    // it was.
    if ((!reuse && !newPixels) || !newColumns) return false;
    if (!reuse) pixels = std::move(newPixels);
    // Column x starts at element x * newHeight; with a height of 3, column 2 starts at element 6.
    for (int32_t x = 0; x < newWidth; ++x) newColumns[x] = pixels.Data() + size_t(x) * size_t(newHeight);
    columns = std::move(newColumns);
    width = newWidth;
    height = newHeight;
    return true;
}

bool BMPImage::SetDimensions(int32_t newWidth, int32_t newHeight) {
    if (!Resize(newWidth, newHeight)) return false;
    // Only width * height pixels are filled, not the whole capacity of a reused block.
    std::fill_n(pixels.Data(), size_t(width) * size_t(height), WhiteTransparent);
    return true;
}

ColorQuad BMPImage::PaletteColor(int32_t index) const {
    if (!IsPaletted(bitDepth) || !palette || index < 0 || index >= ColorCount()) return WhiteTransparent;
    return palette[index];
}

bool BMPImage::SetPaletteColor(int32_t index, ColorQuad colour) {
    if (!IsPaletted(bitDepth) || !palette || index < 0 || index >= ColorCount()) return false;
    palette[index] = colour;
    return true;
}

namespace {
// Larger than any squared distance between two colours (3 x 255^2 = 195075).
constexpr int32_t AboveAnyDistance = 999999;
}  // namespace

uint8_t BMPImage::NearestPaletteIndex(const ColorQuad& colour) const {
    const int32_t count = ColorCount();
    int32_t bestDistance = AboveAnyDistance;
    int32_t best = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ColorQuad entry = PaletteColor(i);
        const int32_t blue = int32_t{entry.blue} - colour.blue;
        const int32_t green = int32_t{entry.green} - colour.green;
        const int32_t red = int32_t{entry.red} - colour.red;
        const int32_t distance = blue * blue + green * green + red * red;
        // A strict less-than keeps the first of equally near entries, and an exact match ends the
        // search early.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (bestDistance == 0) break;
        }
    }
    return uint8_t(best);
}

void BMPImage::Reset() {
    // Gives a 1 x 1 white, transparent image at depth 1; the return values of both calls are not
    // checked.
    SetDimensions(1, 1);
    SetDepth(1);
}
