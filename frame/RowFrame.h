#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include <string>

#include "BMPImage.h"
#include "CircularFrame.h"
#include "Errors.h"
#include "FileInput.h"
#include "FilePixels.h"
#include "Masks32.h"
#include "PlacedRows.h"
#include "RowCoverage.h"
#include "VariantHeaders.h"
#include "VariantRows.h"

// How much of a file the row road holds at once. Tests and the fuzzer make
// both tiny, so that small files cross every boundary.
struct RowFrameSizes {
    int64_t blockBytes = int64_t{256} << 10;  // rows up to this long move this many bytes of rows at a time
    int64_t pieceBytes = int64_t{256} << 10;  // longer rows of a regular file move in pieces of about this many
};

struct RowFrameResult {
    ReadError readError = ReadError::None;
    WriteError writeError = WriteError::None;
    int systemError = 0;  // errno of the failing system call, or 0
};

// Frames a BMP file a block of rows at a time, from input to output, without
// holding the image: it writes the very bytes that LoadFile,
// ApplyCircularFrame and SaveFile write, and refuses what LoadFile refuses,
// for the same reason, through the reader's and the writer's own steps. Each
// row is changed in its file form (FilePixels).
//
// A row that the file cuts short is white, so a row is written only once it
// is known to be whole: a regular file's size tells which rows are, so even
// a row longer than a block moves in pieces; a stream's rows are held whole.
//
// It also reads the files that LoadFile refuses and bmpframe reads
// (VariantHeaders.h): each is framed as its plain twin. The headers are read
// into the twin's, 32-bit masked pixels become the twin's in each piece
// (MaskedPixels), and RLE and top-down rows come a row at a time as the
// twin's rows (VariantRows), with the pixels the file does not set; from
// there on every row is framed and written as the twin's.
class RowFrame {
public:
    explicit RowFrame(RowFrameSizes sizes = RowFrameSizes());

    // Reads `input` (opened binary, at the file's first byte) up to its pixel
    // rows. `fileBytes` is what a regular file holds from there
    // (RegularFileBytesLeft), or -1 for a stream whose end shows only when it
    // is read.
    ReadError Open(std::FILE* input, int64_t fileBytes);
    // errno of a read that failed in Open, or 0.
    int SystemError() const { return systemError; }

    // What LoadFile would have noted. For a stream, missingRows is known only
    // once Write has read the rows.
    const BMPImage::LoadNotes& Notes() const { return notes; }
    int32_t Depth() const { return depth; }
    int32_t Height() const { return height; }
    // What the file is beyond a plain one (Variant::Name), or empty.
    std::string VariantName() const { return front.variant.Name(); }
    // Of an RLE file, once Write has read it: pixels its data does not set,
    // and the file offset where the data turned out malformed (-1: nowhere).
    int64_t UnsetPixels() const { return variantRows ? variantRows->UnsetPixels() : 0; }
    int64_t MalformedAt() const { return variantRows ? variantRows->MalformedAt() : -1; }

    // Writes the framed file to `output` and flushes it. A read error means
    // that a regular file changed while it was read: the output is then
    // incomplete. The top-down rows of a stream go to their place in a
    // regular output file; into a pipe they are held until the last one came
    // (HeldRowsOutOfMemory, before anything is written, when they cannot be).
    RowFrameResult Write(std::FILE* output);

private:
    ReadError ReadFront(int64_t fileBytes);
    ReadError MakeVariantRows();
    bool MakeBuffers();
    bool Known() const { return availableBytes >= 0; }
    void FoundEnd(int64_t rowBytes);
    int32_t DeliveredPixels(int64_t row) const;
    bool FramePlainRows(RowFrameResult& result);
    bool FrameBlock(int64_t firstRow, int32_t rows, RowFrameResult& result);
    bool FrameRowInPieces(int64_t row, RowFrameResult& result);
    void FramePiece(uint8_t* bytes, int64_t row, int32_t x0, int32_t x1);
    bool FrameVariantRows(RowFrameResult& result);
    void FrameCoveredRow(uint8_t* bytes, int64_t row) const;
    void FrameStretch(uint8_t* bytes, const KeptSpan& kept, int32_t x0, int32_t from, int32_t to, bool set) const;
    void RepeatLastWord(uint8_t* bytes, int32_t x0, int32_t count, int32_t delivered);
    void ClearRowEnd(uint8_t* bytes, int32_t x0) const;
    bool ReadBytes(uint8_t* bytes, size_t count, RowFrameResult& result);
    bool WriteBytes(const uint8_t* bytes, size_t count, RowFrameResult& result);

    RowFrameSizes sizes;
    std::FILE* inputFile = nullptr;
    std::unique_ptr<FileInput> input;
    std::FILE* outputFile = nullptr;
    int systemError = 0;
    BMPImage image;  // holds the depth, the palette and the resolution; its pixels are not used
    VariantFront front;
    MaskedPixels masked;
    BMPImage::LoadNotes notes;
    FilePixels pixels;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowSize = 0;
    int64_t availableBytes = -1;  // bytes of rows the file holds; -1 until a stream's end is found
    uint16_t lastWord = 0;        // at 16 bits, the last pixel word read
    // Rows move a block of whole rows at a time, or one row in pieces.
    bool inPieces = false;
    int32_t blockRows = 1;
    int32_t piecePixels = 0;
    std::unique_ptr<uint8_t[]> buffer;
    // RLE and top-down files: their rows, a row at a time, and where they go.
    std::unique_ptr<VariantRows> variantRows;
    RowCoverage coverage;
    PlacedRows placed;
};
