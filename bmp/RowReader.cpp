/*
 * Reads pixel rows into one reused block buffer of RowSize times BlockRows bytes, and counts the
 * bytes that arrived so MissingRows can report rows the file lacked. At 16 bits, Next pads a short
 * read by repeating the last whole pixel word, and it keeps the block's final word for the next
 * block. At other depths it only reports how many whole rows came.
 */
#include "RowReader.h"

#include <algorithm>
#include <new>

#include "RowBlocks.h"
#include "RowSize.h"

namespace {
// Little-endian 16-bit pixel word from two bytes.
uint16_t WordAt(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
}  // namespace

RowReader::RowReader(FileInput& fileInput, int32_t bitDepth, int32_t rowWidth, int32_t rowCount)
    : input(fileInput),
      depth(bitDepth),
      width(rowWidth),
      height(rowCount),
      rowSize(::RowSize(bitDepth, rowWidth)),
      blockRows(::BlockRows(rowWidth)),
      buffer(new (std::nothrow) uint8_t[size_t(rowSize) * size_t(blockRows)]) {}

int32_t RowReader::Next(int32_t count) {
    const size_t wanted = size_t(rowSize) * size_t(count);
    const size_t got = input.Read(buffer.get(), wanted);
    delivered += int64_t(got);
    if (depth != 16) return int32_t(got / size_t(rowSize));
    if (got < wanted) RepeatLastWord(got, count);
    // This is read after any padding, so a later block that gets nothing carries this word on; it
    // is 0 before the first block.
    lastWord = WordAt(buffer.get() + size_t(count - 1) * size_t(rowSize) + 2 * size_t(width - 1));
    return count;
}

// Finds the last whole pixel word that arrived (in this block, else the one
// before) and writes it over every pixel word after it.
void RowReader::RepeatLastWord(size_t got, int32_t count) {
    uint8_t* rows = buffer.get();
    const int32_t row = int32_t(got / size_t(rowSize));
    // The cap at width keeps row padding from counting as pixels: width 3, rowSize 8 and got 13
    // give row 1 with two whole words.
    const int32_t words = int32_t(std::min<size_t>(size_t(width), got % size_t(rowSize) / 2));
    uint16_t word = lastWord;
    if (words > 0) {
        word = WordAt(rows + size_t(row) * size_t(rowSize) + 2 * size_t(words - 1));
    } else if (row > 0) {
        word = WordAt(rows + size_t(row - 1) * size_t(rowSize) + 2 * size_t(width - 1));
    }
    for (int32_t i = row; i < count; ++i) {
        uint8_t* out = rows + size_t(i) * size_t(rowSize);
        for (int32_t k = i == row ? words : 0; k < width; ++k) {
            out[2 * size_t(k)] = uint8_t(word);
            out[2 * size_t(k) + 1] = uint8_t(word >> 8);
        }
    }
}

int32_t RowReader::MissingRows() const {
    // The clamp keeps the result from going below zero.
    return height - int32_t(std::min<int64_t>(height, delivered / rowSize));
}
