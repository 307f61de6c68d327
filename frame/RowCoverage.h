#pragma once

#include <cstdint>
#include <memory>

// Which pixels of a row the file sets. The others are framed as the library
// frames the pixels of rows a file cuts short: white with alpha 0, then
// inside or outside the circle like any pixel.
class RowCoverage {
public:
    // For rows set whole or not at all; with `pixelByPixel`, also for rows
    // set in part (MarkSet), at a byte a pixel. False when that cannot be had.
    bool Make(int32_t width, bool pixelByPixel);

    // Every pixel set, or none.
    void SetAll(bool set) { state = set ? State::All : State::None; }
    // Pixels from .. to - 1 set as well.
    void MarkSet(int32_t from, int32_t to);

    bool IsSet(int32_t x) const { return state == State::All || (state == State::Marked && marks[x] != 0); }
    // The end of the stretch of pixels from x that are all set, or all unset.
    int32_t StretchEnd(int32_t x) const;

private:
    enum class State { All, None, Marked };

    int32_t width = 0;
    State state = State::All;
    std::unique_ptr<uint8_t[]> marks;  // 1 for a set pixel, in state Marked
};
