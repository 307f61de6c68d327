/*
 * Sends framed rows to the output in one of three ways fixed at Start. Rows are appended as they
 * come, written at firstRow plus row times rowSize, or copied into one buffer for all rows and
 * written together at Finish. Start comes before any Put, and Finish after the last.
 */
#include "PlacedRows.h"

#include <cstring>
#include <new>

#include "PositionedFile.h"

bool PlacedRows::Start(std::FILE* file, Placement how, int64_t firstRowOffset, int64_t rowBytes, int32_t rows) {
    output = file;
    placement = how;
    firstRow = firstRowOffset;
    rowSize = rowBytes;
    height = rows;
    // On a failed nothrow allocation, held stays null, and Start returns false.
    if (placement == Placement::Held) held.reset(new (std::nothrow) uint8_t[size_t(rowSize) * size_t(height)]);
    return placement != Placement::Held || held != nullptr;
}

bool PlacedRows::Put(int64_t row, const uint8_t* bytes, int32_t count) {
    const size_t size = size_t(rowSize) * size_t(count);
    switch (placement) {
    case Placement::InOrder: return std::fwrite(bytes, 1, size, output) == size;
    case Placement::AtTheirPlace: return WriteAt(output, firstRow + row * rowSize, bytes, size);
    case Placement::Held: std::memcpy(held.get() + size_t(row) * size_t(rowSize), bytes, size); return true;
    }
    return false;
}

bool PlacedRows::Finish() {
    const size_t all = size_t(rowSize) * size_t(height);
    switch (placement) {
    case Placement::InOrder: return true;
    case Placement::AtTheirPlace: return SeekTo(output, firstRow + int64_t(all));
    case Placement::Held: return std::fwrite(held.get(), 1, all, output) == all;
    }
    return false;
}
