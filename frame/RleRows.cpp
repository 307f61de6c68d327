#include "RleRows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr size_t ChunkBytes = size_t{64} << 10;
constexpr uint8_t EndOfLine = 0;
constexpr uint8_t EndOfBitmap = 1;
constexpr uint8_t Delta = 2;
constexpr size_t LongestAbsoluteBytes = 256;  // 255 pixels and the padding
}  // namespace

RleRows::RleRows(FileInput& fileInput, int32_t bitDepth, int32_t rowWidth, int32_t rowCount)
    : input(fileInput),
      depth(bitDepth),
      width(rowWidth),
      height(rowCount),
      chunk(new (std::nothrow) uint8_t[ChunkBytes]),
      chunkStart(fileInput.Position()) {}

ReadError RleRows::Next(int64_t& row, uint8_t* bytes, RowCoverage& coverage) {
    row = nextRow++;
    coverage.SetAll(false);
    const int32_t set = !ended && cursorRow == row ? DecodeRow(bytes, coverage) : 0;
    unsetPixels += width - set;
    return input.Failed() ? ReadError::ReadFailed : ReadError::None;
}

int32_t RleRows::DecodeRow(uint8_t* bytes, RowCoverage& coverage) {
    const int64_t row = cursorRow;
    int32_t x = cursorX;
    int32_t set = 0;
    cursorRow = row + 1;  // unless a delta moves further
    cursorX = 0;
    // Runs set pixels from x on, so the set pixels are stretches that only a
    // delta breaks; each is marked once it ends (a whole row never is).
    int32_t stretchStart = x;
    const auto endStretch = [&] {
        if (stretchStart == 0 && x == width) coverage.SetAll(true);
        else coverage.MarkSet(stretchStart, x);
    };
    // `given` pixels from x on: those before the row's end are set, the others dropped.
    const auto setPixels = [&](int32_t given) {
        const int32_t kept = std::min(given, width - x);
        set += kept;
        x += kept;
    };
    bool rowEnds = false;  // at an end of line or a delta to another row, else the image ends here
    for (;;) {
        const int64_t stepAt = StreamOffset();
        uint8_t pair[2];
        if (Take(pair, 2) < 2) break;
        if (pair[0] > 0) {
            EncodedRun(bytes, x, pair[0], pair[1]);
            setPixels(pair[0]);
            continue;
        }
        if (pair[1] == EndOfLine) {
            rowEnds = true;
            break;
        }
        if (pair[1] == EndOfBitmap) break;
        if (pair[1] == Delta) {
            uint8_t move[2];
            if (Take(move, 2) < 2) break;
            if (x + move[0] > width || row + move[1] >= height) {
                malformedAt = stepAt;
                break;
            }
            if (move[1] > 0) {
                cursorRow = row + move[1];
                cursorX = x + move[0];
                rowEnds = true;
                break;
            }
            endStretch();
            x += move[0];
            stretchStart = x;
            continue;
        }
        const int32_t arrived = AbsoluteRun(bytes, x, pair[1]);
        setPixels(arrived);
        if (arrived < pair[1]) break;  // the data ends inside the run
    }
    endStretch();
    ended = !rowEnds;
    return set;
}

// Writes the pixels before the row's end.
void RleRows::EncodedRun(uint8_t* bytes, int32_t x, int32_t count, uint8_t value) const {
    const int32_t kept = std::min(count, width - x);
    if (depth == 8) {
        if (kept > 0) std::memset(bytes + x, value, size_t(kept));
        return;
    }
    const uint8_t nibbles[2] = {uint8_t(value >> 4), uint8_t(value & 0x0F)};
    for (int32_t i = 0; i < kept; ++i) PutIndex(bytes, x + i, nibbles[i % 2]);
}

// Writes the pixels before the row's end; returns how many of the run's
// pixels arrived, fewer than `count` where the data ends inside it.
int32_t RleRows::AbsoluteRun(uint8_t* bytes, int32_t x, int32_t count) {
    const size_t dataBytes = depth == 8 ? size_t(count) : (size_t(count) + 1) / 2;
    uint8_t raw[LongestAbsoluteBytes];
    const size_t got = std::min(dataBytes, Take(raw, dataBytes + dataBytes % 2));
    const int32_t arrived = int32_t(depth == 8 ? got : std::min(size_t(count), got * 2));
    const int32_t kept = std::min(arrived, width - x);
    for (int32_t i = 0; i < kept; ++i)
        PutIndex(bytes, x + i, depth == 8 ? raw[i] : uint8_t(i % 2 == 0 ? raw[i / 2] >> 4 : raw[i / 2] & 0x0F));
    return arrived;
}

void RleRows::PutIndex(uint8_t* bytes, int32_t x, uint8_t index) const {
    if (depth == 8) {
        bytes[x] = index;
        return;
    }
    uint8_t& byte = bytes[x / 2];
    byte = x % 2 == 0 ? uint8_t((byte & 0x0F) | index << 4) : uint8_t((byte & 0xF0) | index);
}

size_t RleRows::TakeAcrossChunks(uint8_t* out, size_t count) {
    size_t taken = 0;
    while (taken < count) {
        if (chunkAt == chunkBytes) {
            chunkStart += int64_t(chunkBytes);
            chunkBytes = input.Read(chunk.get(), ChunkBytes);
            chunkAt = 0;
            if (chunkBytes == 0) break;
        }
        const size_t step = std::min(count - taken, chunkBytes - chunkAt);
        std::memcpy(out + taken, chunk.get() + chunkAt, step);
        chunkAt += step;
        taken += step;
    }
    return taken;
}
