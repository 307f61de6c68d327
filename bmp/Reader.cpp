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

constexpr int32_t PaletteIndices = 256;  // what an 8-bit index can say
constexpr int32_t WordValues = 65536;    // what a 16-bit pixel can say

// Rows from the bottom up, until the file ends; returns the lowest row y
// that the file did not fill (-1 when it filled them all).
template <typename Codec>
int32_t DecodeRows(RowReader& rows, const CodecTables& tables, ColorQuad* pixels, int32_t height) {
    int32_t y = height - 1;
    while (y >= 0) {
        const int32_t count = std::min(rows.BlockRows(), y + 1);
        const int32_t whole = rows.Next(count);
        DecodeBlock<Codec>(rows.Rows(), rows.RowSize(), whole, tables, pixels, height, y);
        y -= whole;
        if (whole < count) break;
    }
    return y;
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

// A refused file leaves the image 1 x 1 at depth 1 (keeping the resolution of
// headers that were read whole), except a file that is not a BMP file at all,
// which leaves the image alone.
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
        lastSystemError = error == ReadError::ReadFailed ? errno : 0;
        Reset();
    }
    return error;
}

// The steps up to the rows, then the pixel block (the old one let go first
// unless it is reused), then the rows.
ReadError BMPImage::ReadImage(FileInput& input) {
    InfoHeader info;
    ColourMasks masks;
    const ReadError error = ReadUpToRows(input, *this, info, masks, loadNotes);
    if (error != ReadError::None) return error;
    ReleaseUnlessReusable(info.biWidth, info.biHeight);
    if (!Resize(info.biWidth, info.biHeight)) return ReadError::OutOfMemory;
    return ReadRows(input, masks);
}

ReadError BMPImage::ReadRows(FileInput& input, const ColourMasks& masks) {
    RowReader rows(input, bitDepth, width, height);
    std::array<ColorQuad, PaletteIndices> paletteColours;
    for (int32_t i = 0; i < PaletteIndices; ++i) paletteColours[size_t(i)] = PaletteColor(i);
    std::unique_ptr<ColorQuad[]> wordColours;
    if (bitDepth == 16) wordColours.reset(new (std::nothrow) ColorQuad[WordValues]);
    if (!rows.Ready() || (bitDepth == 16 && !wordColours)) return ReadError::OutOfMemory;
    CodecTables tables;
    tables.width = width;
    tables.colours = paletteColours.data();
    if (bitDepth == 16) {
        for (int32_t word = 0; word < WordValues; ++word) wordColours[word] = ColourOfWord(uint16_t(word), masks);
        tables.colours = wordColours.get();
    }

    int32_t y = -1;  // rows y and above the file did not fill
    ColorQuad* const all = pixels.Data();
    switch (bitDepth) {
    case 1: y = DecodeRows<Codec1>(rows, tables, all, height); break;
    case 4: y = DecodeRows<Codec4>(rows, tables, all, height); break;
    case 8: y = DecodeRows<Codec8>(rows, tables, all, height); break;
    case 16: y = DecodeRows<Codec16>(rows, tables, all, height); break;
    case 24: y = DecodeRows<Codec24>(rows, tables, all, height); break;
    case 32: y = DecodeRows<Codec32>(rows, tables, all, height); break;
    }
    // Rows the file did not deliver stay white with alpha 0.
    for (int32_t x = 0; x < width && y >= 0; ++x) std::fill_n(columns[x], size_t(y) + 1, WhiteTransparent);
    loadNotes.missingRows = rows.MissingRows();
    return ReadError::None;
}
