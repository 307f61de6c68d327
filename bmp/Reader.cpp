#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "BMPImage.h"
#include "HeaderReader.h"
#include "RowBlocks.h"
#include "RowReader.h"

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }  // a file only read loses nothing
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

template <typename Codec>
void DecodeRows(RowReader& rows, const CodecTables& tables, ColorQuad* pixels, int32_t height, int32_t& y) {
    while (y >= 0) {
        const int32_t count = std::min(rows.BlockRows(), y + 1);
        const int32_t whole = rows.Next(count);
        DecodeBlock<Codec>(rows.Rows(), rows.RowSize(), whole, tables, pixels, height, y);
        y -= whole;
        if (whole < count) return;
    }
}
}  // namespace

bool BMPImage::LoadFile(const char* path) {
    lastReadError = Load(path, nullptr);
    return lastReadError == ReadError::None;
}

bool BMPImage::LoadStream(std::FILE* stream) {
    lastReadError = Load(nullptr, stream);
    return lastReadError == ReadError::None;
}

// A refused file leaves the image 1 x 1 at depth 1, except a file that is not
// a BMP file at all, which leaves it alone.
ReadError BMPImage::Load(const char* path, std::FILE* given) {
    lastSystemError = 0;
    loadNotes = LoadNotes();
    FileHandle owned(given == nullptr && path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (given == nullptr && !owned) {
        lastSystemError = path != nullptr ? errno : 0;
        Reset();
        return ReadError::OpenFailed;
    }
    FileInput input(given != nullptr ? given : owned.get());
    const ReadError error = ReadImage(input);
    if (error == ReadError::NotBmp) return error;
    if (error != ReadError::None) {
        lastSystemError = input.SystemError();
        Reset();
    }
    return error;
}

ReadError BMPImage::ReadImage(FileInput& input) {
    FileHeader fileHeader;
    InfoHeader info;
    const ReadError headers = ReadHeaders(input, fileHeader, info);
    if (headers != ReadError::None) return headers;
    xPelsPerMeter = info.biXPelsPerMeter;
    yPelsPerMeter = info.biYPelsPerMeter;
    const ReadError verdict = CheckHeaders(info);
    if (verdict != ReadError::None) return verdict;
    if (!SetDepth(info.biBitCount)) return ReadError::OutOfMemory;
    ReleaseUnlessReusable(info.biWidth, info.biHeight);
    if (!Resize(info.biWidth, info.biHeight)) return ReadError::OutOfMemory;

    const LongHeaderFields longHeader = ReadLongHeaderFields(input, fileHeader, info);
    loadNotes.colourSpaceLost = longHeader.NamesOtherColourSpace();
    loadNotes.infoHeaderSize = info.biSize;
    if (IsPaletted(bitDepth)) ReadPalette(input, fileHeader, info, palette.get(), ColorCount());
    ColourMasks masks;
    if (bitDepth == 16 && info.biCompression == BI_BITFIELDS) masks = ReadMasks(input, fileHeader, info, longHeader);
    loadNotes.alphaMask = masks.alpha;
    input.SkipTo(fileHeader.bfOffBits);
    return ReadRows(input, masks);
}

ReadError BMPImage::ReadRows(FileInput& input, const ColourMasks& masks) {
    RowReader rows(input, bitDepth, width, height);
    std::unique_ptr<ColorQuad[]> colours(new (std::nothrow) ColorQuad[bitDepth == 16 ? 65536 : 256]);
    if (!rows.Ready() || !colours) return ReadError::OutOfMemory;
    CodecTables tables;
    tables.width = width;
    tables.colours = colours.get();
    if (bitDepth == 16) {
        for (uint32_t word = 0; word < 65536; ++word) colours[word] = ColourOfWord(uint16_t(word), masks);
    } else {
        for (int32_t i = 0; i < 256; ++i) colours[i] = PaletteColor(i);
    }

    int32_t y = height - 1;  // the next row to fill, counting down as the file runs bottom up
    ColorQuad* const all = pixels.Data();
    switch (bitDepth) {
    case 1: DecodeRows<Codec1>(rows, tables, all, height, y); break;
    case 4: DecodeRows<Codec4>(rows, tables, all, height, y); break;
    case 8: DecodeRows<Codec8>(rows, tables, all, height, y); break;
    case 16: DecodeRows<Codec16>(rows, tables, all, height, y); break;
    case 24: DecodeRows<Codec24>(rows, tables, all, height, y); break;
    case 32: DecodeRows<Codec32>(rows, tables, all, height, y); break;
    }
    // Rows the file did not deliver stay white with alpha 0.
    for (int32_t x = 0; x < width && y >= 0; ++x) std::fill_n(columns[x], size_t(y) + 1, WhiteTransparent);
    loadNotes.missingRows = rows.MissingRows();
    return ReadError::None;
}
