#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ColorQuad.h"
#include "PaletteIndexCache.h"

// One codec per depth: how the pixels of a file row (laid out as Headers.h
// describes) become full-colour pixels and back. `row` points at a file
// row's first byte, which holds pixel 0.
// - Decode(row, x, tables) gives pixel x. The reader calls it column by
//   column, as the image stores its pixels.
// - DecodeRun(row, x0, count, tables, pixels) decodes pixels x0 .. x0 +
//   count - 1: DecodeEach below, or a faster form tested equal to it.
// - Encode(pixels, x0, count, tables, row) stores pixels x0 .. x0 + count - 1,
//   a run, since pixels narrower than a byte are packed together. A run starts
//   on a whole byte (x0 a multiple of 8 at 1 bit, of 2 at 4 bits), and its
//   last byte holds 0 where it has no pixel. Only pixel bytes are written,
//   never a row's padding.
// In memory, pixel x0 + k of a run is pixels[k], `stride` ColorQuads after
// pixel x0 + k - 1: a stride of 1 walks a row of pixels, the image's height
// walks across its columns.

template <typename Pixel>
struct StridedPixels {
    Pixel* first;
    ptrdiff_t stride;
    Pixel& operator[](int32_t k) const { return first[ptrdiff_t{k} * stride]; }
};
using PixelRun = StridedPixels<ColorQuad>;
using ConstPixelRun = StridedPixels<const ColorQuad>;

// body(pixels), where pixels[k] is the run's pixel k: a plain pointer when
// the run is a row (stride 1), which the compiler can vectorise, else the run.
template <typename Pixel, typename Body>
inline void WithPixels(StridedPixels<Pixel> run, Body body) {
    if (run.stride == 1) {
        body(run.first);
    } else {
        body(run);
    }
}

// body(pixel, k) for each pixel k of the run. A row of pixels (stride 1) gets a
// loop of its own, which the compiler can vectorise.
template <typename Pixel, typename Body>
inline void ForEachPixel(StridedPixels<Pixel> run, int32_t count, Body body) {
    if (run.stride == 1) {
        Pixel* row = run.first;
        for (int32_t k = 0; k < count; ++k) body(row[k], ptrdiff_t{k});
    } else {
        for (int32_t k = 0; k < count; ++k) body(run[k], ptrdiff_t{k});
    }
}

// What the codecs need besides bytes and pixels.
struct CodecTables {
    int32_t width = 0;  // pixels in the whole row: the 24-bit word forms treat its last one apart
    // Decoding at 1, 4 and 8 bits: the colour of each of the 256 indices (white
    // with alpha 0 where the palette has no entry); at 16 bits, of each of the
    // 65536 words.
    const ColorQuad* colours = nullptr;
    PaletteIndexCache* indices = nullptr;  // encoding at 1, 4 and 8 bits
};

// Pixels x0 .. x0 + count - 1 of a file row, decoded one by one.
template <typename Codec>
void DecodeEach(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
    ForEachPixel(out, count, [row, x0, &tables](ColorQuad& pixel, ptrdiff_t k) {
        pixel = Codec::Decode(row, x0 + int32_t(k), tables);
    });
}

// 1 bit: eight pixels a byte, the leftmost in the high bit.
struct Codec1 {
    static constexpr int32_t depth = 1;

    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables& tables) {
        return tables.colours[row[x >> 3] >> (7 - (x & 7)) & 1];
    }

    // A whole byte at a time: no shift that depends on x.
    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        const uint8_t* in = row + x0 / 8;
        const ColorQuad colours[2] = {tables.colours[0], tables.colours[1]};
        int32_t k = 0;
        for (; k + 8 <= count; k += 8, ++in)
            for (int32_t i = 0; i < 8; ++i) out[k + i] = colours[(*in >> (7 - i)) & 1];
        for (int32_t i = 0; i < 8 && k < count; ++k, ++i) out[k] = colours[(*in >> (7 - i)) & 1];
    }

    static void EncodePlain(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables& tables, uint8_t* row) {
        uint8_t* out = row + x0 / 8;
        for (int32_t k = 0; k < count; k += 8) out[k >> 3] = Byte(in, k, std::min(8, count - k), tables);
    }

    // A pixel of the first palette colour is index 0 and, failing that, one of
    // the second is index 1: whole bytes of such pixels need no lookup.
    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables& tables, uint8_t* row) {
        uint8_t* out = row + x0 / 8;
        const uint32_t first = PaletteIndexCache::Key(tables.indices->Colour(0));
        const uint32_t second = PaletteIndexCache::Key(tables.indices->Colour(1));
        int32_t k = 0;
        for (; k + 8 <= count; k += 8) {
            uint32_t byte = 0;
            uint32_t other = 0;
            for (int32_t i = 0; i < 8; ++i) {
                const uint32_t rgb = PaletteIndexCache::Key(in[k + i]);
                byte |= uint32_t{rgb != first} << (7 - i);
                other |= uint32_t{rgb != first && rgb != second};
            }
            out[k >> 3] = other != 0 ? Byte(in, k, 8, tables) : uint8_t(byte);
        }
        if (k < count) out[k >> 3] = Byte(in, k, count - k, tables);
    }

private:
    // Pixels k .. k + n - 1 (n at most 8) as one byte.
    static uint8_t Byte(ConstPixelRun in, int32_t k, int32_t n, const CodecTables& tables) {
        uint32_t byte = 0;
        for (int32_t i = 0; i < n; ++i) byte |= uint32_t{tables.indices->IndexOf(in[k + i])} << (7 - i);
        return uint8_t(byte);
    }
};

// 4 bits: two pixels a byte, the left one in the high nibble.
struct Codec4 {
    static constexpr int32_t depth = 4;

    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables& tables) {
        return tables.colours[row[x >> 1] >> (x & 1 ? 0 : 4) & 0x0F];
    }

    // A whole byte, two pixels, at a time.
    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        const uint8_t* in = row + x0 / 2;
        int32_t k = 0;
        for (; k + 2 <= count; k += 2, ++in) {
            out[k] = tables.colours[*in >> 4];
            out[k + 1] = tables.colours[*in & 0x0F];
        }
        if (k < count) out[k] = tables.colours[*in >> 4];
    }

    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables& tables, uint8_t* row) {
        uint8_t* out = row + x0 / 2;
        PaletteIndexCache& indices = *tables.indices;
        WithPixels(in, [out, count, &indices](auto pixels) {
            int32_t k = 0;
            for (; k + 2 <= count; k += 2)
                out[k >> 1] = uint8_t(indices.IndexOf(pixels[k]) << 4 | indices.IndexOf(pixels[k + 1]));
            if (k < count) out[k >> 1] = uint8_t(indices.IndexOf(pixels[k]) << 4);
        });
    }
};

// 8 bits: one palette index a byte.
struct Codec8 {
    static constexpr int32_t depth = 8;

    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables& tables) { return tables.colours[row[x]]; }

    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        DecodeEach<Codec8>(row, x0, count, tables, out);
    }

    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables& tables, uint8_t* row) {
        uint8_t* out = row + x0;
        PaletteIndexCache& indices = *tables.indices;
        WithPixels(in, [out, count, &indices](auto pixels) {
            for (int32_t k = 0; k < count; ++k) out[k] = indices.IndexOf(pixels[k]);
        });
    }
};

// 16 bits: one little-endian word a pixel. Decoding looks each word up in a
// table made from the file's masks; encoding writes red, green and blue as
// 5-6-5, the masks the writer puts in every 16-bit file.
struct Codec16 {
    static constexpr int32_t depth = 16;

    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables& tables) {
        const uint8_t* in = row + 2 * size_t(x);
        return tables.colours[in[0] | in[1] << 8];
    }

    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        DecodeEach<Codec16>(row, x0, count, tables, out);
    }

    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables&, uint8_t* row) {
        uint8_t* out = row + 2 * size_t(x0);
        ForEachPixel(in, count, [out](const ColorQuad& pixel, ptrdiff_t k) {
            const uint32_t word =
                uint32_t{pixel.red} >> 3 << 11 | uint32_t{pixel.green} >> 2 << 5 | uint32_t{pixel.blue} >> 3;
            out[2 * k] = uint8_t(word);
            out[2 * k + 1] = uint8_t(word >> 8);
        });
    }
};

// 24 bits: blue, green, red; pixels come back with alpha 0.
struct Codec24 {
    static constexpr int32_t depth = 24;

    static ColorQuad DecodePlain(const uint8_t* row, int32_t x, const CodecTables&) {
        const uint8_t* in = row + 3 * size_t(x);
        return ColorQuad{in[0], in[1], in[2], 0};
    }

    // One four-byte load, its fourth byte (the next pixel's) masked away. The
    // row's last pixel goes byte by byte: its fourth byte could lie past the
    // row.
    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables& tables) {
        if (x + 1 == tables.width) return DecodePlain(row, x, tables);
        uint32_t word = 0;
        std::memcpy(&word, row + 3 * size_t(x), sizeof word);
        word &= ColourMask();
        ColorQuad pixel;
        std::memcpy(&pixel, &word, sizeof pixel);
        return pixel;
    }

    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        DecodeEach<Codec24>(row, x0, count, tables, out);
    }

    static void EncodePlain(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables&, uint8_t* row) {
        uint8_t* out = row + 3 * size_t(x0);
        ForEachPixel(in, count, [out](const ColorQuad& pixel, ptrdiff_t k) {
            out[3 * k] = pixel.blue;
            out[3 * k + 1] = pixel.green;
            out[3 * k + 2] = pixel.red;
        });
    }

    // Four bytes a pixel, left to right: each pixel's fourth byte is
    // overwritten by the next pixel, so runs of a row must be encoded left to
    // right. The row's last pixel goes byte by byte, so that nothing past the
    // row's pixel bytes is written.
    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables& tables, uint8_t* row) {
        const int32_t words = WholeWords(x0, count, tables.width);
        uint8_t* out = row + 3 * size_t(x0);
        ForEachPixel(in, words, [out](const ColorQuad& pixel, ptrdiff_t k) { std::memcpy(out + 3 * k, &pixel, 4); });
        if (words < count) EncodePlain(ConstPixelRun{&in[words], in.stride}, x0 + words, count - words, tables, row);
    }

private:
    // Pixels of the run that have a fourth byte inside the row: all but the row's last.
    static int32_t WholeWords(int32_t x0, int32_t count, int32_t width) {
        return x0 + count < width ? count : width - 1 - x0;
    }
};

// 32 bits: blue, green, red, alpha, the bytes of a ColorQuad.
struct Codec32 {
    static constexpr int32_t depth = 32;

    static ColorQuad Decode(const uint8_t* row, int32_t x, const CodecTables&) {
        ColorQuad pixel;
        std::memcpy(&pixel, row + 4 * size_t(x), sizeof pixel);
        return pixel;
    }

    // A row of pixels is the row's bytes.
    static void DecodeRun(const uint8_t* row, int32_t x0, int32_t count, const CodecTables& tables, PixelRun out) {
        if (out.stride == 1) {
            std::memcpy(out.first, row + 4 * size_t(x0), 4 * size_t(count));
        } else {
            DecodeEach<Codec32>(row, x0, count, tables, out);
        }
    }

    static void Encode(ConstPixelRun in, int32_t x0, int32_t count, const CodecTables&, uint8_t* row) {
        uint8_t* out = row + 4 * size_t(x0);
        if (in.stride == 1) {
            std::memcpy(out, in.first, 4 * size_t(count));
            return;
        }
        ForEachPixel(in, count, [out](const ColorQuad& pixel, ptrdiff_t k) { std::memcpy(out + 4 * k, &pixel, 4); });
    }
};
