#pragma once

// What a file keeps of an image: expectations shared by the tests and the
// fuzz targets. Header-only and without gtest, so that the fuzzers build it
// as it is.

#include <cstdint>
#include <unordered_map>

#include "BMPImage.h"
#include "ColorQuad.h"

// The pixel a reload gives back once `image` was saved with SaveFile at its
// depth: at 1, 4 and 8 bits the nearest palette entry, at 16 bits the 5-6-5
// that is written (five upper bits of red and blue, six of green) with alpha 0,
// at 24 bits the colour with alpha 0, at 32 bits the pixel itself.
inline ColorQuad AfterSave(const BMPImage& image, ColorQuad pixel) {
    switch (image.bitDepth) {
    case 1:
    case 4:
    case 8: return image.PaletteColor(image.NearestPaletteIndex(pixel));
    case 16: return ColorQuad{uint8_t(pixel.blue & 0xF8), uint8_t(pixel.green & 0xFC), uint8_t(pixel.red & 0xF8), 0};
    case 24: return ColorQuad{pixel.blue, pixel.green, pixel.red, 0};
    case 32: return pixel;
    }
    return pixel;
}

// AfterSave for many pixels of one image, each colour worked out once: a
// palette search per pixel would dominate a fuzz run. The image must outlive
// it and keep its depth and palette meanwhile.
class AfterSaveMemo {
public:
    explicit AfterSaveMemo(const BMPImage& saved) : image(saved) {}

    ColorQuad operator()(ColorQuad pixel) {
        const uint32_t key = uint32_t{pixel.blue} | uint32_t{pixel.green} << 8 | uint32_t{pixel.red} << 16 |
                             uint32_t{pixel.alpha} << 24;
        auto known = seen.find(key);
        if (known == seen.end()) known = seen.emplace(key, AfterSave(image, pixel)).first;
        return known->second;
    }

private:
    const BMPImage& image;
    std::unordered_map<uint32_t, ColorQuad> seen;
};
