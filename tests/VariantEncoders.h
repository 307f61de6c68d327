#pragma once

// The tests' own encoders of the BMP variants bmpframe reads, written apart
// from the decoders they check: each turns a plain file (40-byte header,
// uncompressed, rows bottom up) into a variant, and its Reduce function turns
// the same plain file into the variant's plain twin, the file bmpframe must
// frame to the very same bytes. Header-only and without gtest, so that the
// fuzz targets build it as it is.
//
//   PlainFile plain;  ReadPlain(bytes, plain)   the picture of a plain file (false: not one)
//   WritePlain(plain)                           the plain file again, palette and rows as held
//   Completed(plain)                            rows a cut file lacks added as zero bytes
//   LibraryIndexForWhite(plain)                 the palette index unset RLE pixels come out as
//
//   variant                        encoder                        its twin
//   RLE8 (8 bits), RLE4 (4 bits)   EncodeRle(plain, RleOptions)   ReduceForRle(plain)
//   top-down rows                  FlipToTopDown(file)            ReduceForTopDown(file)
//   32-bit masks (compression 3/6) EncodeMasks32(plain, layout)   ReduceForMasks32(plain, layout)
//   OS/2 1.x, 12-byte header       EncodeOs2V1(plain)             ReduceForOs2V1(plain)
//   OS/2 2.x, 16..39-byte header   EncodeOs2V2(plain, size)       ReduceForOs2V2(plain, size)
//
// Every function also takes the plain file's bytes. An encoder gives an
// empty vector when the variant cannot carry the picture (wrong depth, rows
// cut short where the variant needs them whole, a size OS/2 1.x cannot
// hold); its Reduce function then gives an empty vector too. FlipToTopDown
// takes any file with a Windows header whose rows are uncompressed or masked
// (the result of EncodeMasks32 too), so masked files can be flipped as well;
// ReduceForTopDown gives the same file with its rows back in bottom-up order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ColorQuad.h"
#include "Headers.h"

// The picture a plain file holds, in the form its rows lie on disk.
struct PlainFile {
    int32_t width = 0;
    int32_t height = 0;  // rows bottom up
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;  // BI_BITFIELDS only at 16 bits, with `masks`
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    std::vector<ColorQuad> palette;  // the entries the file holds, at most 2^bitCount
    std::vector<uint32_t> masks;     // red, green, blue at 16 bits with BI_BITFIELDS
    std::vector<uint8_t> rows;       // bottom row first, padding included; may stop early

    int64_t RowBytes() const { return (int64_t{bitCount} * width + 31) / 32 * 4; }
    bool Complete() const {
        return int64_t(rows.size()) % RowBytes() == 0 && int64_t(rows.size()) / RowBytes() == height;
    }
};

// How EncodeRle writes its stream. Every stream sets the pixels it means to
// with encoded runs (at 4 bits two alternating nibbles) and absolute runs
// (three pixels or more, padded to an even byte count), ends each row with
// an end of line and the picture with an end of bitmap.
struct RleOptions {
    int32_t longestRun = 255;        // runs are split at this many pixels (1 to 255)
    int32_t shortestEncodedRun = 3;  // runs of fewer equal pixels go into absolute runs
    bool endOfLineOnLastRow = true;  // some writers end the last row twice: end of line, then of bitmap
    // Pixels of value `unsetIndex` may be left unset: skipped with deltas,
    // an early end of line or the end of bitmap, in stretches of at least
    // `shortestSkip` pixels. A decoder makes them white, so `unsetIndex`
    // must be LibraryIndexForWhite of the plain file for the twin to hold.
    bool deltas = false;
    uint8_t unsetIndex = 0;
    int32_t shortestSkip = 1;
};

// Where EncodeMasks32 puts each channel, and the header that carries the
// masks. Masks must not share bits; a mask need not be contiguous.
struct MaskLayout {
    uint32_t red = 0x00FF0000;
    uint32_t green = 0x0000FF00;
    uint32_t blue = 0x000000FF;
    uint32_t alpha = 0;                 // 0: no alpha mask; else compression 6 or a header of 56 bytes or more
    uint32_t compression = BI_BITFIELDS;  // or BI_ALPHABITFIELDS (6)
    uint32_t headerSize = InfoHeaderSize;  // 40 (masks after it), 52 (three inside), 56, 108 or 124 (four inside)
    uint32_t gapBytes = 0;              // zero bytes between the masks and the rows
    bool offBitsAtHeaderEnd = false;    // bfOffBits says 54 although masks follow a 40-byte header (no gap then)
};

namespace VariantDetail {
constexpr uint32_t Os2V1PaletteOffset = FileHeaderSize + Os2InfoHeaderSize;

inline uint32_t U16At(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8;
}
inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return U16At(bytes, offset) | U16At(bytes, offset + 2) << 16;
}
inline void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
inline void SetU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The 14-byte file header, for a file of `size` bytes whose rows start at `offBits`.
inline std::vector<uint8_t> FileHeaderBytes(uint64_t size, uint32_t offBits) {
    std::vector<uint8_t> out;
    PutU16(out, BmpSignature);
    PutU32(out, uint32_t(size));
    PutU32(out, 0);
    PutU32(out, offBits);
    return out;
}

// The 40-byte Windows info header of a plain file, with the given size,
// height and compression fields.
inline std::vector<uint8_t> InfoHeaderBytes(const PlainFile& plain, uint32_t size, int32_t height,
                                            uint32_t compression, uint32_t imageBytes) {
    const uint32_t colours = plain.bitCount <= 8 && plain.palette.size() < (size_t{1} << plain.bitCount)
                                 ? uint32_t(plain.palette.size())
                                 : 0;
    std::vector<uint8_t> out;
    PutU32(out, size);
    PutU32(out, uint32_t(plain.width));
    PutU32(out, uint32_t(height));
    PutU16(out, 1);
    PutU16(out, plain.bitCount);
    PutU32(out, compression);
    PutU32(out, imageBytes);
    PutU32(out, uint32_t(plain.xPelsPerMeter));
    PutU32(out, uint32_t(plain.yPelsPerMeter));
    PutU32(out, colours);
    PutU32(out, 0);
    return out;
}

inline void PutQuads(std::vector<uint8_t>& out, const std::vector<ColorQuad>& palette) {
    for (const ColorQuad& entry : palette) {
        out.push_back(entry.blue);
        out.push_back(entry.green);
        out.push_back(entry.red);
        out.push_back(entry.alpha);
    }
}

// A whole file: file header, then `body` (info header, palette or masks),
// then `gap` zero bytes, then the rows. bfOffBits points at the rows unless
// `offBits` says otherwise.
inline std::vector<uint8_t> Assemble(const std::vector<uint8_t>& body, uint32_t gap, const std::vector<uint8_t>& rows,
                                     uint32_t offBits = 0) {
    const uint64_t rowsAt = FileHeaderSize + body.size() + gap;
    std::vector<uint8_t> file = FileHeaderBytes(rowsAt + rows.size(), offBits != 0 ? offBits : uint32_t(rowsAt));
    file.insert(file.end(), body.begin(), body.end());
    file.resize(size_t(rowsAt), 0);
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

// Pixel x of a row at 4 or 8 bits.
inline uint8_t IndexAt(const PlainFile& plain, int32_t x, int32_t y) {
    const uint8_t* row = plain.rows.data() + plain.RowBytes() * y;
    if (plain.bitCount == 8) return row[x];
    return uint8_t(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
}

// The bits of an 8-bit channel that survive a trip through `mask`: the
// mask's bits moved so that its highest lands on bit 7, worked out bit by bit.
inline uint8_t ChannelBitsThrough(uint32_t mask) {
    int32_t top = 31;
    while (top >= 0 && (mask >> top & 1) == 0) --top;
    uint8_t kept = 0;
    for (int32_t bit = 7; bit >= 0 && top >= 0; --bit, --top)
        if (mask >> top & 1) kept = uint8_t(kept | 1 << bit);
    return kept;
}

// `value` placed into the field of `mask`, its bit 7 on the mask's highest
// bit; mask bits below bit 0 of the channel get `junk`, which a decoder drops.
inline uint32_t IntoField(uint8_t value, uint32_t mask, uint32_t junk) {
    int32_t top = 31;
    while (top >= 0 && (mask >> top & 1) == 0) --top;
    uint32_t word = 0;
    for (int32_t at = top, bit = 7; at >= 0; --at, --bit) {
        if ((mask >> at & 1) == 0) continue;
        const uint32_t on = bit >= 0 ? uint32_t(value >> bit & 1) : junk >> at & 1;
        word |= on << at;
    }
    return word;
}

inline bool StandardColourMasks(const MaskLayout& layout) {
    return layout.red == 0x00FF0000 && layout.green == 0x0000FF00 && layout.blue == 0x000000FF &&
           (layout.alpha == 0 || layout.alpha == 0xFF000000);
}

// Whether the layout's header has room for what it must hold: an alpha mask
// needs compression 6 after a 40-byte header, and a header of 56 bytes or
// more otherwise.
inline bool LayoutWritable(const MaskLayout& layout) {
    if (layout.compression != BI_BITFIELDS && layout.compression != BI_ALPHABITFIELDS) return false;
    if ((layout.red & layout.green) != 0 || ((layout.red | layout.green) & layout.blue) != 0 ||
        ((layout.red | layout.green | layout.blue) & layout.alpha) != 0)
        return false;
    switch (layout.headerSize) {
    case InfoHeaderSize: return layout.alpha == 0 || layout.compression == BI_ALPHABITFIELDS;
    case 52: return layout.alpha == 0 && layout.compression == BI_BITFIELDS;
    case InfoHeaderWithAlphaMaskSize:
    case V4InfoHeaderSize:
    case V5InfoHeaderSize: return true;
    }
    return false;
}

// Encoded runs and absolute runs for pixels [x, end) of row y.
class RleRowWriter {
public:
    RleRowWriter(const PlainFile& picture, const RleOptions& chosen, std::vector<uint8_t>& stream)
        : plain(picture), options(chosen), out(stream) {}

    void Pixels(int32_t y, int32_t x, int32_t end) {
        while (x < end) {
            const int32_t most = std::min(Longest(), end - x);
            const int32_t run = EncodedRun(y, x, most);
            if (run >= options.shortestEncodedRun || most < 3) {
                Encoded(y, x, run);
                x += run;
                continue;
            }
            int32_t stop = x + 1;
            while (stop < x + most &&
                   EncodedRun(y, stop, std::min(end - stop, options.shortestEncodedRun)) < options.shortestEncodedRun)
                ++stop;
            if (stop - x < 3) {
                Encoded(y, x, 1);
                x += 1;
                continue;
            }
            Absolute(y, x, stop - x);
            x = stop;
        }
    }

private:
    int32_t Longest() const { return std::max(1, std::min(options.longestRun, 255)); }

    // How many pixels from x repeat the first (8 bits) or the first two in turn (4 bits).
    int32_t EncodedRun(int32_t y, int32_t x, int32_t most) const {
        int32_t n = 1;
        while (n < most && IndexAt(plain, x + n, y) == (plain.bitCount == 8 || n % 2 == 0
                                                             ? IndexAt(plain, x, y)
                                                             : IndexAt(plain, x + 1, y)))
            ++n;
        return n;
    }

    void Encoded(int32_t y, int32_t x, int32_t count) {
        out.push_back(uint8_t(count));
        const uint8_t first = IndexAt(plain, x, y);
        if (plain.bitCount == 8) {
            out.push_back(first);
        } else {
            // A single pixel's second nibble is never used: make it differ.
            const uint8_t second = count > 1 ? IndexAt(plain, x + 1, y) : uint8_t(~first & 0x0F);
            out.push_back(uint8_t(first << 4 | second));
        }
    }

    void Absolute(int32_t y, int32_t x, int32_t count) {
        out.push_back(0);
        out.push_back(uint8_t(count));
        size_t bytes = 0;
        for (int32_t i = 0; i < count; ++bytes) {
            if (plain.bitCount == 8) {
                out.push_back(IndexAt(plain, x + i, y));
                i += 1;
            } else {
                const uint8_t high = IndexAt(plain, x + i, y);
                const uint8_t low = i + 1 < count ? IndexAt(plain, x + i + 1, y) : uint8_t(~high & 0x0F);
                out.push_back(uint8_t(high << 4 | low));
                i += 2;
            }
        }
        if (bytes % 2 != 0) out.push_back(0);
    }

    const PlainFile& plain;
    const RleOptions& options;
    std::vector<uint8_t>& out;
};

inline void Delta(std::vector<uint8_t>& out, int32_t dx, int32_t dy) {
    while (dx > 0 || dy > 0) {
        const int32_t stepX = std::min(dx, 255);
        const int32_t stepY = std::min(dy, 255);
        out.insert(out.end(), {0, 2, uint8_t(stepX), uint8_t(stepY)});
        dx -= stepX;
        dy -= stepY;
    }
}

inline bool Skippable(const PlainFile& plain, const RleOptions& options, int32_t x, int32_t y) {
    return options.deltas && IndexAt(plain, x, y) == options.unsetIndex;
}

// The end of the stretch of skippable pixels from x in row y.
inline int32_t SkipEnd(const PlainFile& plain, const RleOptions& options, int32_t x, int32_t y) {
    while (x < plain.width && Skippable(plain, options, x, y)) ++x;
    return x;
}

// Whether the skippable pixels from x are worth a delta or an early end of line.
inline bool WorthSkipping(const PlainFile& plain, const RleOptions& options, int32_t x, int32_t y) {
    const int32_t end = SkipEnd(plain, options, x, y);
    return end > x && (end == plain.width || end - x >= options.shortestSkip);
}

inline std::vector<uint8_t> RleStream(const PlainFile& plain, const RleOptions& options) {
    std::vector<uint8_t> out;
    RleRowWriter writer(plain, options, out);
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    for (int32_t y = 0; y < plain.height; ++y) {
        const int32_t first = SkipEnd(plain, options, 0, y);
        if (first == plain.width) continue;
        // Move from where the decoder stands to (first, y).
        if (y > cursorY) {
            if (cursorX == plain.width || cursorX > first) {
                out.insert(out.end(), {0, 0});
                Delta(out, first, y - cursorY - 1);
            } else {
                Delta(out, first - cursorX, y - cursorY);
            }
        } else {
            Delta(out, first - cursorX, 0);
        }
        int32_t x = first;
        while (x < plain.width) {
            const int32_t skipEnd = SkipEnd(plain, options, x, y);
            if (skipEnd == plain.width) break;  // the rest of the row stays unset
            if (WorthSkipping(plain, options, x, y)) {
                Delta(out, skipEnd - x, 0);
                x = skipEnd;
                continue;
            }
            int32_t end = x + 1;
            while (end < plain.width && !WorthSkipping(plain, options, end, y)) ++end;
            writer.Pixels(y, x, end);
            x = end;
        }
        cursorX = x;
        cursorY = y;
    }
    if (options.endOfLineOnLastRow) out.insert(out.end(), {0, 0});
    out.insert(out.end(), {0, 1});
    return out;
}
}  // namespace VariantDetail

// The picture of a plain file: "BM", a 40-byte header, positive width and
// height, depth 1, 4, 8, 16, 24 or 32, BI_RGB or (at 16 bits) BI_BITFIELDS.
// The palette is the whole entries between the header and bfOffBits (at
// most 2^depth); the rows start at bfOffBits or, when that lies inside the
// header or the masks, right after them.
inline bool ReadPlain(const std::vector<uint8_t>& file, PlainFile& plain) {
    using namespace VariantDetail;
    if (file.size() < HeadersSize || U16At(file, FileOffset::bfType) != BmpSignature ||
        U32At(file, FileOffset::biSize) != InfoHeaderSize)
        return false;
    plain = PlainFile();
    plain.width = int32_t(U32At(file, FileOffset::biWidth));
    plain.height = int32_t(U32At(file, FileOffset::biHeight));
    plain.bitCount = uint16_t(U16At(file, FileOffset::biBitCount));
    plain.compression = U32At(file, FileOffset::biCompression);
    plain.xPelsPerMeter = int32_t(U32At(file, FileOffset::biXPelsPerMeter));
    plain.yPelsPerMeter = int32_t(U32At(file, FileOffset::biYPelsPerMeter));
    const uint16_t depth = plain.bitCount;
    if (plain.width < 1 || plain.height < 1) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    if (plain.compression != BI_RGB && !(plain.compression == BI_BITFIELDS && depth == 16)) return false;

    const uint64_t offBits = U32At(file, FileOffset::bfOffBits);
    uint64_t rowsAt = std::max<uint64_t>(offBits, HeadersSize);
    if (depth <= 8) {
        const uint64_t paletteEnd = std::min<uint64_t>({offBits, HeadersSize + (uint64_t{4} << depth), file.size()});
        for (uint64_t at = HeadersSize; at + 4 <= paletteEnd; at += 4)
            plain.palette.push_back(ColorQuad{file[size_t(at)], file[size_t(at + 1)], file[size_t(at + 2)], file[size_t(at + 3)]});
    } else if (plain.compression == BI_BITFIELDS) {
        if (file.size() < FileOffset::AlphaMask) return false;
        plain.masks = {U32At(file, FileOffset::RedMask), U32At(file, FileOffset::GreenMask),
                       U32At(file, FileOffset::BlueMask)};
        rowsAt = std::max<uint64_t>(rowsAt, FileOffset::AlphaMask);
    }
    if (rowsAt >= file.size()) return true;
    const uint64_t available = file.size() - rowsAt;
    const uint64_t rowBytes = uint64_t(plain.RowBytes());
    const uint64_t taken = uint64_t(plain.height) <= available / rowBytes ? rowBytes * uint64_t(plain.height) : available;
    plain.rows.assign(file.begin() + std::ptrdiff_t(rowsAt), file.begin() + std::ptrdiff_t(rowsAt + taken));
    return true;
}

inline std::vector<uint8_t> WritePlain(const PlainFile& plain) {
    using namespace VariantDetail;
    std::vector<uint8_t> body =
        InfoHeaderBytes(plain, InfoHeaderSize, plain.height, plain.compression, uint32_t(plain.rows.size()));
    PutQuads(body, plain.palette);
    for (uint32_t mask : plain.masks) PutU32(body, mask);
    return Assemble(body, 0, plain.rows);
}

// The picture with the rows a cut file lacks added as zero bytes.
inline PlainFile Completed(PlainFile plain) {
    plain.rows.resize(size_t(plain.RowBytes() * plain.height), 0);
    return plain;
}

// The palette index that a pixel which an RLE stream leaves unset (white)
// is written as: the first entry nearest white, entries a short palette
// lacks counting as white. 0 for a file without a palette.
inline uint8_t LibraryIndexForWhite(const PlainFile& plain) {
    if (plain.bitCount > 8) return 0;
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i < (1 << plain.bitCount) && bestDistance > 0; ++i) {
        const ColorQuad entry = size_t(i) < plain.palette.size() ? plain.palette[size_t(i)] : WhiteTransparent;
        const int32_t blue = 255 - entry.blue;
        const int32_t green = 255 - entry.green;
        const int32_t red = 255 - entry.red;
        const int32_t distance = blue * blue + green * green + red * red;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

// RLE8 for an 8-bit picture, RLE4 for a 4-bit one; its rows must be whole.
inline std::vector<uint8_t> EncodeRle(const PlainFile& plain, const RleOptions& options = RleOptions()) {
    using namespace VariantDetail;
    if ((plain.bitCount != 8 && plain.bitCount != 4) || plain.compression != BI_RGB || !plain.Complete()) return {};
    const std::vector<uint8_t> stream = RleStream(plain, options);
    std::vector<uint8_t> body = InfoHeaderBytes(plain, InfoHeaderSize, plain.height,
                                                plain.bitCount == 8 ? BI_RLE8 : BI_RLE4, uint32_t(stream.size()));
    PutQuads(body, plain.palette);
    return Assemble(body, 0, stream);
}

inline std::vector<uint8_t> ReduceForRle(const PlainFile& plain) {
    if ((plain.bitCount != 8 && plain.bitCount != 4) || plain.compression != BI_RGB || !plain.Complete()) return {};
    return WritePlain(plain);
}

// A file's rows in top-down order, its height negated. The file needs a
// Windows header (40 bytes or more), a positive height, rows uncompressed
// or masked, and all of them.
inline std::vector<uint8_t> FlipToTopDown(const std::vector<uint8_t>& file) {
    using namespace VariantDetail;
    if (file.size() < HeadersSize || U32At(file, FileOffset::biSize) < InfoHeaderSize) return {};
    const uint32_t headerSize = U32At(file, FileOffset::biSize);
    const int64_t width = int32_t(U32At(file, FileOffset::biWidth));
    const int64_t height = int32_t(U32At(file, FileOffset::biHeight));
    const int64_t depth = U16At(file, FileOffset::biBitCount);
    const uint32_t compression = U32At(file, FileOffset::biCompression);
    if (width < 1 || height < 1 || depth < 1) return {};
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS) return {};
    uint64_t headersEnd = FileHeaderSize + uint64_t{headerSize};
    if (headerSize == InfoHeaderSize && compression != BI_RGB)
        headersEnd += compression == BI_BITFIELDS ? 12 : 16;
    const uint64_t rowsAt = std::max<uint64_t>(U32At(file, FileOffset::bfOffBits), headersEnd);
    const uint64_t rowBytes = uint64_t((depth * width + 31) / 32 * 4);
    if (rowsAt > file.size() || uint64_t(height) > (file.size() - rowsAt) / rowBytes) return {};
    std::vector<uint8_t> flipped = file;
    for (int64_t row = 0; row < height; ++row) {
        const auto from = file.begin() + std::ptrdiff_t(rowsAt + rowBytes * uint64_t(height - 1 - row));
        std::copy(from, from + std::ptrdiff_t(rowBytes),
                  flipped.begin() + std::ptrdiff_t(rowsAt + rowBytes * uint64_t(row)));
    }
    SetU32(flipped, FileOffset::biHeight, uint32_t(-height));
    return flipped;
}

// The top-down file's twin is the file it was flipped from.
inline std::vector<uint8_t> ReduceForTopDown(const std::vector<uint8_t>& file) {
    return FlipToTopDown(file).empty() ? std::vector<uint8_t>() : file;
}

// A 32-bit picture with each pixel's channels re-encoded into the layout's
// mask fields; bits no mask covers carry the pixel's alpha, which a decoder
// must ignore (with the standard masks and no alpha mask it passes as the
// fourth byte). Rows cut short stay cut as short.
inline std::vector<uint8_t> EncodeMasks32(const PlainFile& plain, const MaskLayout& layout) {
    using namespace VariantDetail;
    if (plain.bitCount != 32 || plain.compression != BI_RGB || !LayoutWritable(layout)) return {};
    std::vector<uint8_t> rows(plain.rows.size(), 0);
    const uint32_t uncovered = ~(layout.red | layout.green | layout.blue | layout.alpha);
    for (size_t at = 0; at + 4 <= plain.rows.size(); at += 4) {
        const uint8_t blue = plain.rows[at];
        const uint8_t green = plain.rows[at + 1];
        const uint8_t red = plain.rows[at + 2];
        const uint8_t alpha = plain.rows[at + 3];
        const uint32_t junk = uint32_t{alpha} * 0x01010101u;
        const uint32_t word = IntoField(red, layout.red, junk) | IntoField(green, layout.green, junk) |
                              IntoField(blue, layout.blue, junk) | IntoField(alpha, layout.alpha, junk) |
                              (junk & uncovered);
        SetU32(rows, at, word);
    }
    const bool withAlphaField = layout.compression == BI_ALPHABITFIELDS || layout.headerSize >= InfoHeaderWithAlphaMaskSize;
    std::vector<uint8_t> body = InfoHeaderBytes(plain, layout.headerSize, plain.height, layout.compression,
                                                uint32_t(rows.size()));
    PutU32(body, layout.red);
    PutU32(body, layout.green);
    PutU32(body, layout.blue);
    if (withAlphaField) PutU32(body, layout.alpha);
    if (layout.headerSize > InfoHeaderSize) body.resize(layout.headerSize, 0);
    if (layout.headerSize >= V4InfoHeaderSize) SetU32(body, FileOffset::bV4CSType - FileHeaderSize, LCS_sRGB);
    // bfOffBits at the header's end leaves the rows right after the masks.
    const bool understated = layout.offBitsAtHeaderEnd && layout.headerSize == InfoHeaderSize;
    return Assemble(body, understated ? 0 : layout.gapBytes, rows, understated ? HeadersSize : 0);
}

// The 32-bit plain twin: each channel keeps the bits its mask carries (the
// low 8 - k bits cleared for a k-bit field); alpha likewise when there is an
// alpha mask, kept as it is with the standard masks, else 0.
inline std::vector<uint8_t> ReduceForMasks32(const PlainFile& plain, const MaskLayout& layout) {
    using namespace VariantDetail;
    if (plain.bitCount != 32 || plain.compression != BI_RGB || !LayoutWritable(layout)) return {};
    PlainFile twin = plain;
    const uint8_t blueKept = ChannelBitsThrough(layout.blue);
    const uint8_t greenKept = ChannelBitsThrough(layout.green);
    const uint8_t redKept = ChannelBitsThrough(layout.red);
    const uint8_t alphaKept = StandardColourMasks(layout) ? 0xFF : ChannelBitsThrough(layout.alpha);
    for (size_t at = 0; at + 4 <= twin.rows.size(); at += 4) {
        twin.rows[at] &= blueKept;
        twin.rows[at + 1] &= greenKept;
        twin.rows[at + 2] &= redKept;
        twin.rows[at + 3] &= alphaKept;
    }
    for (size_t at = twin.rows.size() / 4 * 4; at < twin.rows.size(); ++at) twin.rows[at] = 0;
    return WritePlain(twin);
}

inline bool Os2V1Carries(const PlainFile& plain) {
    const uint16_t depth = plain.bitCount;
    return (depth == 1 || depth == 4 || depth == 8 || depth == 24) && plain.compression == BI_RGB &&
           plain.width < 65536 && plain.height < 65536;
}

// The 12-byte OS/2 1.x header: 16-bit width and height, 3-byte palette entries.
inline std::vector<uint8_t> EncodeOs2V1(const PlainFile& plain) {
    using namespace VariantDetail;
    if (!Os2V1Carries(plain)) return {};
    std::vector<uint8_t> body;
    PutU32(body, Os2InfoHeaderSize);
    PutU16(body, uint32_t(plain.width));
    PutU16(body, uint32_t(plain.height));
    PutU16(body, 1);
    PutU16(body, plain.bitCount);
    for (const ColorQuad& entry : plain.palette) body.insert(body.end(), {entry.blue, entry.green, entry.red});
    return Assemble(body, 0, plain.rows);
}

// The twin of an OS/2 1.x file: no resolution, palette entries with a zero fourth byte.
inline std::vector<uint8_t> ReduceForOs2V1(const PlainFile& plain) {
    if (!Os2V1Carries(plain)) return {};
    PlainFile twin = plain;
    twin.xPelsPerMeter = 0;
    twin.yPelsPerMeter = 0;
    for (ColorQuad& entry : twin.palette) entry.alpha = 0;
    return WritePlain(twin);
}

// An OS/2 2.x header of 16 to 39 bytes: the first headerSize bytes of the
// Windows header (a field the end cuts through keeps its low bytes), then
// the palette of 4-byte entries.
inline std::vector<uint8_t> EncodeOs2V2(const PlainFile& plain, uint32_t headerSize) {
    using namespace VariantDetail;
    if (headerSize < Os2ShortestInfoHeaderSize || headerSize >= InfoHeaderSize || plain.compression != BI_RGB)
        return {};
    std::vector<uint8_t> body = InfoHeaderBytes(plain, headerSize, plain.height, BI_RGB, uint32_t(plain.rows.size()));
    body.resize(headerSize);
    PutQuads(body, plain.palette);
    return Assemble(body, 0, plain.rows);
}

// The twin: the fields the short header lacks are zero.
inline std::vector<uint8_t> ReduceForOs2V2(const PlainFile& plain, uint32_t headerSize) {
    using namespace VariantDetail;
    if (headerSize < Os2ShortestInfoHeaderSize || headerSize >= InfoHeaderSize || plain.compression != BI_RGB)
        return {};
    std::vector<uint8_t> twin = WritePlain(plain);
    for (size_t at = FileHeaderSize + headerSize; at < HeadersSize; ++at) twin[at] = 0;
    return twin;
}

// The same, from the plain file's bytes; empty when they are not a plain file.
inline std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& file, const RleOptions& options = RleOptions()) {
    PlainFile plain;
    return ReadPlain(file, plain) ? EncodeRle(plain, options) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> ReduceForRle(const std::vector<uint8_t>& file) {
    PlainFile plain;
    return ReadPlain(file, plain) ? ReduceForRle(plain) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> EncodeMasks32(const std::vector<uint8_t>& file, const MaskLayout& layout) {
    PlainFile plain;
    return ReadPlain(file, plain) ? EncodeMasks32(plain, layout) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> ReduceForMasks32(const std::vector<uint8_t>& file, const MaskLayout& layout) {
    PlainFile plain;
    return ReadPlain(file, plain) ? ReduceForMasks32(plain, layout) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> EncodeOs2V1(const std::vector<uint8_t>& file) {
    PlainFile plain;
    return ReadPlain(file, plain) ? EncodeOs2V1(plain) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> ReduceForOs2V1(const std::vector<uint8_t>& file) {
    PlainFile plain;
    return ReadPlain(file, plain) ? ReduceForOs2V1(plain) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> EncodeOs2V2(const std::vector<uint8_t>& file, uint32_t headerSize) {
    PlainFile plain;
    return ReadPlain(file, plain) ? EncodeOs2V2(plain, headerSize) : std::vector<uint8_t>();
}
inline std::vector<uint8_t> ReduceForOs2V2(const std::vector<uint8_t>& file, uint32_t headerSize) {
    PlainFile plain;
    return ReadPlain(file, plain) ? ReduceForOs2V2(plain, headerSize) : std::vector<uint8_t>();
}
