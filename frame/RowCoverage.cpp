/*
 * Records a row's set pixels as all, none, or a byte per pixel. The bytes are cleared only when
 * the first MarkSet after SetAll(false) needs them.
 */
#include "RowCoverage.h"

#include <algorithm>
#include <cstring>
#include <new>

bool RowCoverage::Make(int32_t rowWidth, bool pixelByPixel) {
    width = rowWidth;
    state = State::All;
    if (pixelByPixel) marks.reset(new (std::nothrow) uint8_t[size_t(width)]);
    return !pixelByPixel || marks != nullptr;
}

void RowCoverage::MarkSet(int32_t from, int32_t to) {
    if (from >= to || state == State::All) return;
    if (state == State::None) std::memset(marks.get(), 0, size_t(width));
    state = State::Marked;
    std::memset(marks.get() + from, 1, size_t(to - from));
}

int32_t RowCoverage::StretchEnd(int32_t x) const {
    if (state != State::Marked) return width;
    const uint8_t* const first = marks.get();
    // Searches for the first pixel whose mark differs from the mark at x.
    return int32_t(std::find(first + x, first + width, uint8_t(marks[x] ^ 1)) - first);
}
