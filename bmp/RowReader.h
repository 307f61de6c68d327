#pragma once

#include <cstdint>
#include <memory>

#include "FileInput.h"

// A file's pixel rows, bottom row first, a block of rows at a time, with the
// reader's tolerance of files that end early: at 16 bits every missing word
// repeats the last whole word read; at other depths only the rows that
// arrived whole are handed on, and the image ends there.
class RowReader {
public:
    RowReader(FileInput& input, int32_t depth, int32_t width, int32_t height);

    // False when the block buffer could not be had.
    bool Ready() const { return buffer != nullptr; }
    int32_t BlockRows() const { return blockRows; }
    int64_t RowSize() const { return rowSize; }

    // Reads the next `count` rows (at most BlockRows()) into Rows() and
    // returns how many of them hold pixels: fewer than `count` only where the
    // file ended, and never fewer at 16 bits.
    int32_t Next(int32_t count);
    const uint8_t* Rows() const { return buffer.get(); }

    // Rows of the image the file has not held whole so far.
    int32_t MissingRows() const;

private:
    void RepeatLastWord(size_t got, int32_t count);

    FileInput& input;
    int32_t depth;
    int32_t width;
    int32_t height;
    int64_t rowSize;
    int32_t blockRows;
    std::unique_ptr<uint8_t[]> buffer;
    int64_t delivered = 0;  // bytes of rows the file held
    uint16_t lastWord = 0;
};
