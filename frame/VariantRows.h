#pragma once

#include <cstdint>

#include "Errors.h"
#include "RowCoverage.h"

// The rows of a file whose rows do not lie as its plain twin's, handed over
// one at a time as the twin's rows: an RLE stream (RleRows) or top-down rows
// (TopDownRows).
class VariantRows {
public:
    virtual ~VariantRows() = default;

    // The next row: `row` is its place in the twin (0 the bottom row),
    // `bytes` gets its RowSize bytes and `coverage` which of its pixels the
    // file sets. ReadFailed (with errno) when a read fails.
    virtual ReadError Next(int64_t& row, uint8_t* bytes, RowCoverage& coverage) = 0;

    // Whether rows come bottom row first; else they go to their place.
    virtual bool InTwinOrder() const { return true; }
    // Rows the file did not hold whole, as LoadNotes counts them; known for
    // every row once every row was handed over.
    virtual int32_t MissingRows() const { return 0; }
    // Pixels of the rows handed over that the file does not set, without
    // rows it did not hold whole.
    virtual int64_t UnsetPixels() const { return 0; }
    // The file offset where the data turned out malformed, or -1.
    virtual int64_t MalformedAt() const { return -1; }
};
