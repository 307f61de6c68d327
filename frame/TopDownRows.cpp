/*
 * Hands over the rows of a top-down file in the twin's numbering, by one of two paths chosen by
 * whether availableBytes is known: a regular file is read from its last row back with positioned
 * reads, a stream is read forwards through input. At 16 bits both paths fill the words a short
 * file lacks from lastWord. Start has to run before the first Next so that a regular file has that
 * word in place when its missing bottom rows, handed over first, are filled.
 */
#include "TopDownRows.h"

#include <algorithm>

#include "PositionedFile.h"
#include "RowSize.h"

namespace {
uint16_t WordAt(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
}  // namespace

TopDownRows::TopDownRows(FileInput& fileInput, std::FILE* stream, int32_t bitDepth, int32_t rowWidth,
                         int32_t rowCount, int64_t rowBytes, int64_t rowsOffset)
    : input(fileInput),
      file(stream),
      depth(bitDepth),
      width(rowWidth),
      height(rowCount),
      rowSize(RowSize(bitDepth, rowWidth)),
      availableBytes(rowBytes),
      rowsStart(rowsOffset) {}

ReadError TopDownRows::Start() {
    if (depth != 16 || !Known() || MissingRows() == 0) return ReadError::None;
    // The last whole word: in the row the file cuts, else the one before.
    const int64_t cutRow = availableBytes / rowSize;
    // With rowSize 8, width 3 and 19 bytes held, cutRow is 2 and 3 bytes remain, so words is 1 and
    // the word at offset 16 is read; with 16 bytes held none remain, and the last word of row 1,
    // at offset 12, is read.
    const int64_t words = std::min<int64_t>(width, (availableBytes - cutRow * rowSize) / 2);
    int64_t at = -1;
    if (words > 0) at = cutRow * rowSize + 2 * (words - 1);
    else if (cutRow > 0) at = (cutRow - 1) * rowSize + 2 * int64_t{width - 1};
    uint8_t word[2] = {};
    // When at stays -1 (not one whole word held), nothing is read and lastWord becomes 0.
    if (at >= 0 && !ReadAt(file, rowsStart + at, word, sizeof word)) return ReadError::ReadFailed;
    lastWord = WordAt(word);
    return ReadError::None;
}

ReadError TopDownRows::Next(int64_t& row, uint8_t* bytes, RowCoverage& coverage) {
    const int64_t i = handedOver++;
    if (Known()) {
        row = i;
        // Twin row i is file row height-1-i, so a regular file is read from its last row up.
        return ReadBackwards(height - 1 - i, bytes, coverage);
    }
    // A stream gives file row i, which lands at twin row height-1-i.
    row = height - 1 - i;
    ReadForwards(bytes, coverage);
    return input.Failed() ? ReadError::ReadFailed : ReadError::None;
}

int32_t TopDownRows::MissingRows() const {
    // For a stream the rows not yet handed over count as whole, so the count is final only after
    // the last Next; min caps a file that holds more than height rows.
    const int64_t whole = Known() ? availableBytes / rowSize : wholeRows + (height - handedOver);
    return int32_t(height - std::min<int64_t>(height, whole));
}

int64_t TopDownRows::HeldBytes(int64_t fileRow) const {
    // With rowSize 8 and 19 bytes held, rows 0 and 1 hold 8, row 2 holds 3 and row 3 holds 0.
    return std::clamp<int64_t>(availableBytes - fileRow * rowSize, 0, rowSize);
}

ReadError TopDownRows::ReadBackwards(int64_t fileRow, uint8_t* bytes, RowCoverage& coverage) {
    const int64_t held = HeldBytes(fileRow);
    const bool whole = held == rowSize;
    // At other depths a partial row is not read at all, and the coverage below leaves it unset.
    const int64_t wanted = whole || depth == 16 ? held : 0;
    // A file that holds less than its size said changed while it was read.
    if (wanted > 0 && !ReadAt(file, rowsStart + fileRow * rowSize, bytes, size_t(wanted))) return ReadError::ReadFailed;
    if (depth == 16) RepeatLastWord(bytes, int32_t(std::min<int64_t>(width, held / 2)));
    coverage.SetAll(whole || depth == 16);
    return ReadError::None;
}

void TopDownRows::ReadForwards(uint8_t* bytes, RowCoverage& coverage) {
    const size_t got = streamEnded ? 0 : input.Read(bytes, size_t(rowSize));
    const bool whole = got == size_t(rowSize);
    // After the first short read nothing more is read, so every later row holds nothing.
    streamEnded = !whole;
    if (whole) ++wholeRows;
    if (depth == 16) {
        const int32_t words = int32_t(std::min<size_t>(size_t(width), got / 2));
        // lastWord follows file order here because a stream's rows arrive in it.
        if (words > 0) lastWord = WordAt(bytes + 2 * size_t(words - 1));
        RepeatLastWord(bytes, words);
    }
    coverage.SetAll(whole || depth == 16);
}

void TopDownRows::RepeatLastWord(uint8_t* bytes, int32_t from) const {
    for (int32_t k = from; k < width; ++k) {
        bytes[2 * size_t(k)] = uint8_t(lastWord);
        bytes[2 * size_t(k) + 1] = uint8_t(lastWord >> 8);
    }
}
