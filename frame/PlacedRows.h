#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Where framed rows go in the output: written one after the other when they
// come bottom row first; otherwise written at their place in a regular file,
// or, where the output cannot be written out of order either (a pipe), held
// until the last one came.
enum class Placement { InOrder, AtTheirPlace, Held };

class PlacedRows {
public:
    // Row 0 goes to offset `firstRow` of `output`. False when the rows to
    // hold cannot be had.
    bool Start(std::FILE* output, Placement placement, int64_t firstRow, int64_t rowSize, int32_t height);
    // Rows `row` .. `row` + `count` - 1, one after the other in `bytes`.
    // False, errno set, when a write fails.
    bool Put(int64_t row, const uint8_t* bytes, int32_t count);
    // Writes held rows, and leaves the output at the end of the rows.
    bool Finish();

private:
    std::FILE* output = nullptr;
    Placement placement = Placement::InOrder;
    int64_t firstRow = 0;
    int64_t rowSize = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> held;
};
