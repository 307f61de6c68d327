#pragma once

#include <cstdint>

#include "ColorQuad.h"

class BMPImage;

// Turns black (red, green and blue 0, alpha kept) every pixel outside the
// circle centred on (Width() / 2, Height() / 2) whose radius is the larger of
// the two, that is half the longer side rounded down.
void ApplyCircularFrame(BMPImage& image);

// What the frame makes of a pixel outside the circle.
inline ColorQuad Blackened(ColorQuad pixel) { return ColorQuad{0, 0, 0, pixel.alpha}; }

// The pixels of row y that ApplyCircularFrame leaves alone in an image of
// this size: x from `left` up to, not including, `right`; none when they are
// equal. Every other pixel of the row is turned black.
struct KeptSpan {
    int32_t left = 0;
    int32_t right = 0;
};
KeptSpan KeptSpanOfRow(int32_t width, int32_t height, int32_t y);
