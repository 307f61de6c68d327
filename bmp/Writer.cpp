/*
 * Saves a BMPImage to a named file or to a caller's stream. Save first checks that the image can
 * be saved. Before opening anything, it gets a zeroed one-block row buffer and, for a paletted
 * depth with no palette, a standard palette. It then writes the headers and the rows through the
 * depth's codec, and closes its own file or flushes the caller's. The outcome lands in
 * lastWriteError, and on a system failure errno lands in lastSystemError.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "BMPImage.h"
#include "HeaderWriter.h"
#include "PaletteIndexCache.h"
#include "RowBlocks.h"
#include "RowSize.h"

namespace {
// Deleter for a file left open on an early return; the successful path releases the file and
// closes it itself so the result can be checked.
struct FileCloser {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }  // only after a failure already reported
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The rows bottom up, a block at a time, through `rows` (one block, zeroed:
// encoding never touches the padding).
template <typename Codec>
bool EncodeRows(const BMPImage& image, const ColorQuad* pixels, const CodecTables& tables, uint8_t* rows,
                std::FILE* file) {
    const int64_t rowSize = RowSize(Codec::depth, image.width);
    const int32_t blockRows = BlockRows(image.width);
    // Walks from row height-1 down: height 10 and blockRows 4 give blocks of 4 at y=9, 4 at y=5,
    // then 2 at y=1.
    for (int32_t y = image.height - 1; y >= 0;) {
        const int32_t count = std::min(blockRows, y + 1);
        EncodeBlock<Codec>(pixels, image.height, y, count, tables, rows, rowSize);
        const size_t bytes = size_t(rowSize) * size_t(count);
        if (std::fwrite(rows, 1, bytes, file) != bytes) return false;
        y -= count;
    }
    return true;
}
}  // namespace

bool BMPImage::SaveFile(const char* path) {
    lastWriteError = Save(path, nullptr);
    return lastWriteError == WriteError::None;
}

bool BMPImage::SaveStream(std::FILE* stream) {
    lastWriteError = Save(nullptr, stream);
    return lastWriteError == WriteError::None;
}

WriteError BMPImage::Save(const char* path, std::FILE* stream) {
    lastSystemError = 0;
    // With neither target given, this is reported as an open failure with no system error.
    if (path == nullptr && stream == nullptr) return WriteError::OpenFailed;
    const WriteError verdict = CheckSavable(bitDepth, width, height);
    if (verdict != WriteError::None) return verdict;

    // Everything that can fail for want of memory is had before the file exists.
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[size_t(RowSize(bitDepth, width) * BlockRows(width))]());
    std::unique_ptr<ColorQuad[]> standardPalette;
    if (IsPaletted(bitDepth) && !palette) standardPalette.reset(new (std::nothrow) ColorQuad[ColorCount()]);
    if (!rows || (IsPaletted(bitDepth) && !palette && !standardPalette)) return WriteError::OutOfMemory;

    FileHandle owned(stream == nullptr ? std::fopen(path, "wb") : nullptr);
    if (stream == nullptr && !owned) {
        lastSystemError = errno;
        return WriteError::OpenFailed;
    }
    std::FILE* file = stream != nullptr ? stream : owned.get();
    // The palette is only installed once the file is open, so a failure before that leaves the
    // image untouched.
    if (standardPalette) {
        palette = std::move(standardPalette);  // the image keeps the palette it was written with
        FillStandardPalette();
    }

    uint8_t head[MaxHeaderBytes];
    const FileHeaders headers = HeadersFor(bitDepth, width, height, xPelsPerMeter, yPelsPerMeter);
    // The header length is how far PutHeaders advanced past head.
    const size_t headBytes = size_t(PutHeaders(head, headers, palette.get()) - head);
    // Short-circuiting skips the rows when the header write already failed, and errno is captured
    // right after whichever write failed.
    if (std::fwrite(head, 1, headBytes, file) != headBytes || !WriteRows(rows.get(), file)) {
        lastSystemError = errno;
        return WriteError::WriteFailed;
    }
    // release() keeps the deleter from closing a second time; a caller's stream is flushed but
    // left open.
    const bool closed = owned ? std::fclose(owned.release()) == 0 : std::fflush(file) == 0;
    if (!closed) {
        lastSystemError = errno;
        return WriteError::CloseFailed;
    }
    return WriteError::None;
}

bool BMPImage::WriteRows(uint8_t* rows, std::FILE* file) const {
    // tables.indices points at this local cache, so the tables are valid only during this call.
    PaletteIndexCache indices(*this);
    CodecTables tables;
    tables.width = width;
    tables.indices = &indices;
    const ColorQuad* all = pixels.Data();
    switch (bitDepth) {
    case 1: return EncodeRows<Codec1>(*this, all, tables, rows, file);
    case 4: return EncodeRows<Codec4>(*this, all, tables, rows, file);
    case 8: return EncodeRows<Codec8>(*this, all, tables, rows, file);
    case 16: return EncodeRows<Codec16>(*this, all, tables, rows, file);
    case 24: return EncodeRows<Codec24>(*this, all, tables, rows, file);
    case 32: return EncodeRows<Codec32>(*this, all, tables, rows, file);
    }
    // A depth with no codec here writes no rows, which Save reports as WriteFailed.
    return false;
}
