#pragma once

#include <cstdint>
#include <cstdio>

#include "FileInput.h"
#include "VariantRows.h"

// The rows of a top-down file (negative height: the top row comes first)
// as the rows of its bottom-up twin. A regular file is read from its last
// row back, with positioned reads, so that rows come in the twin's order; a
// stream is read in its own order and each row goes to its place in the
// twin. A file that ends early lacks its bottom rows: at 16 bits each word
// it lacks repeats the last whole word in file order (0 when there is none),
// at other depths a row it does not hold whole is not set (white).
class TopDownRows : public VariantRows {
public:
    // A regular file holds `availableBytes` of rows from offset `rowsStart`
    // of `file` on; a stream (`availableBytes` -1) is read through `input`.
    TopDownRows(FileInput& input, std::FILE* file, int32_t depth, int32_t width, int32_t height,
                int64_t availableBytes, int64_t rowsStart);
    // At 16 bits in a regular file, reads the last whole word first.
    ReadError Start();

    ReadError Next(int64_t& row, uint8_t* bytes, RowCoverage& coverage) override;
    bool InTwinOrder() const override { return Known(); }
    int32_t MissingRows() const override;

private:
    bool Known() const { return availableBytes >= 0; }
    // Bytes of file row `fileRow` (0 the top row) that a regular file holds.
    int64_t HeldBytes(int64_t fileRow) const;
    ReadError ReadBackwards(int64_t fileRow, uint8_t* bytes, RowCoverage& coverage);
    void ReadForwards(uint8_t* bytes, RowCoverage& coverage);
    void RepeatLastWord(uint8_t* bytes, int32_t from) const;

    FileInput& input;
    std::FILE* file;
    int32_t depth;
    int32_t width;
    int32_t height;
    int64_t rowSize;
    int64_t availableBytes;
    int64_t rowsStart;
    int64_t handedOver = 0;
    int64_t wholeRows = 0;  // of a stream, read so far
    bool streamEnded = false;
    uint16_t lastWord = 0;
};
