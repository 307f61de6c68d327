#include "RowFrame.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "HeaderReader.h"
#include "HeaderWriter.h"
#include "PositionedFile.h"
#include "RleRows.h"
#include "RowSize.h"
#include "TopDownRows.h"

namespace {
// Pieces hold a multiple of this many pixels, so that each starts on a whole byte.
constexpr int64_t PieceAlignment = 8;
constexpr int64_t MaxPaddingBytes = 3;
}  // namespace

RowFrame::RowFrame(RowFrameSizes frameSizes) : sizes(frameSizes) {}

// The reader's own steps, so that a file is refused for the same reason;
// then the buffers of the row road instead of the image's pixel block.
ReadError RowFrame::Open(std::FILE* file, int64_t fileBytes) {
    inputFile = file;
    input.reset(new (std::nothrow) FileInput(file));
    if (!input) return ReadError::OutOfMemory;
    const ReadError error = ReadFront(fileBytes);
    if (error == ReadError::ReadFailed) systemError = errno;
    return error;
}

ReadError RowFrame::ReadFront(int64_t fileBytes) {
    const ReadError error = ReadVariantUpToRows(*input, image, front, notes);
    if (error != ReadError::None) return error;
    depth = image.bitDepth;
    width = front.info.biWidth;
    height = front.info.biHeight;
    rowSize = RowSize(depth, width);
    masked = MaskedPixels(front.masks32);
    // An RLE file's data says nothing of its rows by its size.
    if (fileBytes >= 0 && front.variant.rle == BI_RGB) FoundEnd(std::max<int64_t>(0, fileBytes - input->Position()));
    const ReadError rows = MakeVariantRows();
    if (rows != ReadError::None) return rows;
    return MakeBuffers() ? ReadError::None : ReadError::OutOfMemory;
}

ReadError RowFrame::MakeVariantRows() {
    if (front.variant.rle != BI_RGB) {
        std::unique_ptr<RleRows> rle(new (std::nothrow) RleRows(*input, depth, width, height));
        if (!rle || !rle->Ready()) return ReadError::OutOfMemory;
        variantRows = std::move(rle);
    } else if (front.variant.topDown) {
        const int64_t rowsStart = Known() ? StreamOffset(inputFile) : -1;
        std::unique_ptr<TopDownRows> topDown(new (std::nothrow) TopDownRows(
            *input, inputFile, depth, width, height, availableBytes, rowsStart));
        if (!topDown) return ReadError::OutOfMemory;
        const ReadError started = topDown->Start();
        if (started != ReadError::None) return started;
        variantRows = std::move(topDown);
    }
    return ReadError::None;
}

// Rows longer than a block move in pieces where the file's end is known (a
// regular file's size); otherwise a block holds whole rows, at least one.
bool RowFrame::MakeBuffers() {
    inPieces = !variantRows && Known() && rowSize > sizes.blockBytes;
    int64_t bytes = 0;
    if (inPieces) {
        const int64_t wanted = std::max<int64_t>(1, sizes.pieceBytes) * 8 / depth;
        piecePixels = int32_t(std::max<int64_t>(PieceAlignment, wanted / PieceAlignment * PieceAlignment));
        bytes = int64_t{piecePixels} * depth / 8 + MaxPaddingBytes;
    } else {
        blockRows = int32_t(std::clamp<int64_t>(sizes.blockBytes / rowSize, 1, height));
        bytes = rowSize * blockRows;
    }
    buffer.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    const bool rle = front.variant.rle != BI_RGB;
    return buffer && coverage.Make(width, rle) && pixels.Make(image, front.masks16);
}

void RowFrame::FoundEnd(int64_t rowBytes) {
    availableBytes = rowBytes;
    notes.missingRows = height - int32_t(std::min<int64_t>(height, rowBytes / rowSize));
}

RowFrameResult RowFrame::Write(std::FILE* output) {
    RowFrameResult result;
    outputFile = output;
    result.writeError = CheckSavable(depth, width, height);
    if (result.writeError != WriteError::None) return result;
    uint8_t head[MaxHeaderBytes];
    const FileHeaders headers = HeadersFor(depth, width, height, image.xPelsPerMeter, image.yPelsPerMeter);
    const size_t headBytes = size_t(PutHeaders(head, headers, image.palette.get()) - head);
    if (variantRows) {
        Placement placement = Placement::InOrder;
        if (!variantRows->InTwinOrder()) placement = CanWriteAt(output) ? Placement::AtTheirPlace : Placement::Held;
        const int64_t firstRow = placement == Placement::AtTheirPlace ? StreamOffset(output) + int64_t(headBytes) : 0;
        if (!placed.Start(output, placement, firstRow, rowSize, height)) {
            result.readError = ReadError::HeldRowsOutOfMemory;
            return result;
        }
    }
    if (!WriteBytes(head, headBytes, result)) return result;
    if (!(variantRows ? FrameVariantRows(result) : FramePlainRows(result))) return result;
    if (std::fflush(output) != 0) {
        result.writeError = WriteError::CloseFailed;
        result.systemError = errno;
    }
    return result;
}

bool RowFrame::FramePlainRows(RowFrameResult& result) {
    for (int64_t row = 0; row < height;) {
        const int32_t rows = inPieces ? 1 : int32_t(std::min<int64_t>(blockRows, height - row));
        const bool framed = inPieces ? FrameRowInPieces(row, result) : FrameBlock(row, rows, result);
        if (!framed) return false;
        row += rows;
    }
    if (!Known()) FoundEnd(rowSize * height);
    return true;
}

// Whole rows: a regular file gives what its size promised; a stream gives
// what it has, and where it ends, the rows it did not hold are known.
bool RowFrame::FrameBlock(int64_t firstRow, int32_t rows, RowFrameResult& result) {
    uint8_t* block = buffer.get();
    const int64_t start = firstRow * rowSize;
    const int64_t wanted = rowSize * rows;
    if (Known()) {
        if (!ReadBytes(block, size_t(std::clamp<int64_t>(availableBytes - start, 0, wanted)), result)) return false;
    } else {
        const size_t got = input->Read(block, size_t(wanted));
        if (got < size_t(wanted)) FoundEnd(start + int64_t(got));
    }
    for (int32_t i = 0; i < rows; ++i)
        FramePiece(block + size_t(i) * size_t(rowSize), firstRow + i, 0, width);
    return WriteBytes(block, size_t(wanted), result);
}

// A row of a regular file longer than a block, a piece at a time. A row the
// file cuts short is white, so nothing of it is read; at 16 bits its words
// count.
bool RowFrame::FrameRowInPieces(int64_t row, RowFrameResult& result) {
    uint8_t* piece = buffer.get();
    const int64_t rowStart = row * rowSize;
    const bool read = depth == 16 || DeliveredPixels(row) == width;
    for (int32_t x0 = 0; x0 < width; x0 += piecePixels) {
        const int32_t x1 = int32_t(std::min<int64_t>(width, int64_t{x0} + piecePixels));
        const int64_t first = int64_t{x0} * depth / 8;
        const int64_t end = x1 == width ? rowSize : int64_t{x1} * depth / 8;
        const int64_t held = std::clamp<int64_t>(availableBytes - rowStart - first, 0, end - first);
        if (read && !ReadBytes(piece, size_t(held), result)) return false;
        FramePiece(piece, row, x0, x1);
        if (!WriteBytes(piece, size_t(end - first), result)) return false;
    }
    return true;
}

// Pixels x0 .. x1 - 1 of a row (counted from the bottom), `bytes` holding
// pixel x0 first; with the row's last pixel, its padding too.
void RowFrame::FramePiece(uint8_t* bytes, int64_t row, int32_t x0, int32_t x1) {
    if (masked.ChangesPixels()) masked.ToTwin(bytes, x1 - x0);
    const KeptSpan kept = KeptSpanOfRow(width, height, int32_t(height - 1 - row));
    const int32_t delivered = DeliveredPixels(row);
    if (depth == 16) RepeatLastWord(bytes, x0, x1 - x0, delivered);
    FrameStretch(bytes, kept, x0, x0, x1, depth == 16 || delivered == width);
    if (x1 == width) ClearRowEnd(bytes, x0);
}

// RLE and top-down rows, a row at a time, each where it goes in the output:
// rows that come bottom row first in blocks, as plain rows go.
bool RowFrame::FrameVariantRows(RowFrameResult& result) {
    const int32_t perBlock = variantRows->InTwinOrder() ? blockRows : 1;
    for (int32_t i = 0; i < height;) {
        const int32_t count = std::min(perBlock, height - i);
        int64_t firstRow = 0;
        for (int32_t k = 0; k < count; ++k) {
            uint8_t* bytes = buffer.get() + size_t(k) * size_t(rowSize);
            int64_t row = 0;
            const ReadError error = variantRows->Next(row, bytes, coverage);
            if (error != ReadError::None) {
                result.readError = error;
                result.systemError = input->Failed() ? errno : 0;
                return false;
            }
            if (k == 0) firstRow = row;
            if (masked.ChangesPixels()) masked.ToTwin(bytes, width);
            FrameCoveredRow(bytes, row);
        }
        if (!placed.Put(firstRow, buffer.get(), count)) {
            result.writeError = WriteError::WriteFailed;
            result.systemError = errno;
            return false;
        }
        i += count;
    }
    if (!placed.Finish()) {
        result.writeError = WriteError::WriteFailed;
        result.systemError = errno;
        return false;
    }
    notes.missingRows = variantRows->MissingRows();
    return true;
}

// A whole row, each stretch of pixels the file set, or did not, framed as such.
void RowFrame::FrameCoveredRow(uint8_t* bytes, int64_t row) const {
    const KeptSpan kept = KeptSpanOfRow(width, height, int32_t(height - 1 - row));
    for (int32_t x = 0; x < width;) {
        const int32_t end = coverage.StretchEnd(x);
        FrameStretch(bytes, kept, 0, x, end, coverage.IsSet(x));
        x = end;
    }
    ClearRowEnd(bytes, 0);
}

// Pixels from .. to - 1 (`bytes` holding pixel x0 first): pixels the file
// set are kept inside the circle and blackened outside it; the others are
// white with alpha 0, then framed the same way.
void RowFrame::FrameStretch(uint8_t* bytes, const KeptSpan& kept, int32_t x0, int32_t from, int32_t to,
                            bool set) const {
    const int32_t left = std::clamp(kept.left, from, to) - x0;
    const int32_t right = std::clamp(kept.right, from, to) - x0;
    const int32_t first = from - x0;
    const int32_t end = to - x0;
    if (set) {
        pixels.Blacken(bytes, first, left);
        pixels.Keep(bytes, left, std::max(left, right));
        pixels.Blacken(bytes, std::max(left, right), end);
    } else {
        pixels.FillMissing(bytes, first, left, false);
        pixels.FillMissing(bytes, left, std::max(left, right), true);
        pixels.FillMissing(bytes, std::max(left, right), end, false);
    }
}

// Pixels of a row the file holds: at 16 bits every whole word, elsewhere all
// of a whole row or none.
int32_t RowFrame::DeliveredPixels(int64_t row) const {
    const int64_t held = Known() ? std::clamp<int64_t>(availableBytes - row * rowSize, 0, rowSize) : rowSize;
    if (depth == 16) return int32_t(std::min<int64_t>(width, held / 2));
    return held == rowSize ? width : 0;
}

// At 16 bits each word the file lacks repeats the last one it held.
void RowFrame::RepeatLastWord(uint8_t* bytes, int32_t x0, int32_t count, int32_t delivered) {
    const int32_t held = std::clamp(delivered - x0, 0, count);
    if (held > 0) lastWord = uint16_t(bytes[2 * size_t(held - 1)] | bytes[2 * size_t(held - 1) + 1] << 8);
    for (int32_t k = held; k < count; ++k) {
        bytes[2 * size_t(k)] = uint8_t(lastWord);
        bytes[2 * size_t(k) + 1] = uint8_t(lastWord >> 8);
    }
}

// The writer stores 0 in the bits after the last pixel and in the padding.
void RowFrame::ClearRowEnd(uint8_t* bytes, int32_t x0) const {
    const int64_t first = int64_t{x0} * depth / 8;
    const int64_t pixelBits = int64_t{depth} * width;
    const int64_t pixelEnd = (pixelBits + 7) / 8 - first;
    if (pixelBits % 8 != 0) bytes[pixelEnd - 1] &= uint8_t(0xFF << (8 - pixelBits % 8));
    std::fill(bytes + pixelEnd, bytes + (rowSize - first), uint8_t{0});
}

bool RowFrame::ReadBytes(uint8_t* bytes, size_t count, RowFrameResult& result) {
    if (input->Read(bytes, count) == count) return true;
    result.readError = ReadError::ReadFailed;  // the file is shorter than its size said: it changed
    result.systemError = input->Failed() ? errno : 0;
    return false;
}

bool RowFrame::WriteBytes(const uint8_t* bytes, size_t count, RowFrameResult& result) {
    if (std::fwrite(bytes, 1, count, outputFile) == count) return true;
    result.writeError = WriteError::WriteFailed;
    result.systemError = errno;
    return false;
}
