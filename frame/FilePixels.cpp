/*
 * Builds per-file lookup tables that replay, on a row's raw bytes, what decoding and re-encoding
 * through the pixel codecs would do to each pixel. The tables are then applied to spans of pixels.
 * Make must run first. It records the depth and runs MakeWith for the matching codec. MakeWith
 * encodes the black and white fill values and, at 1, 4, 8 and 16 bits, the round trip of every
 * possible pixel value. Keep, Blacken and FillMissing only read those tables, so one object serves
 * every row of a file.
 */
#include "FilePixels.h"

#include <cstring>
#include <new>

#include "CircularFrame.h"
#include "PaletteIndexCache.h"
#include "PixelCodec.h"

namespace {
constexpr int32_t WordValues = 65536;
constexpr int32_t ByteValues = 256;

// A pixel as a number, stored as pixel 0 of a row, and back.
void PutValue(int32_t depth, uint32_t value, uint8_t* bytes) {
    // Paletted values sit in the high bits of byte 0, where pixel 0 lives: at 4 bits index 5
    // becomes 0x50, at 1 bit index 1 becomes 0x80, and at 8 bits the shift is 0.
    if (IsPaletted(depth)) {
        bytes[0] = uint8_t(value << (8 - depth));
        return;
    }
    // Wider pixels are little-endian over depth / 8 bytes, so 0x123456 at 24 bits is stored as 56
    // 34 12.
    for (int32_t i = 0; i < depth / 8; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t ValueAt(int32_t depth, const uint8_t* bytes) {
    if (IsPaletted(depth)) return uint32_t{bytes[0]} >> (8 - depth);
    uint32_t value = 0;
    for (int32_t i = 0; i < depth / 8; ++i) value |= uint32_t{bytes[i]} << (8 * i);
    return value;
}

template <typename Codec>
ColorQuad Decoded(uint32_t value, const CodecTables& tables) {
    // A zeroed four-byte buffer fits the widest pixel, so the codec sees a one-pixel row with
    // nothing stray after the value.
    uint8_t bytes[4] = {};
    PutValue(Codec::depth, value, bytes);
    return Codec::Decode(bytes, 0, tables);
}

template <typename Codec>
uint32_t Encoded(ColorQuad colour, const CodecTables& tables) {
    uint8_t bytes[4] = {};
    Codec::Encode(ConstPixelRun{&colour, 1}, 0, 1, tables, bytes);
    return ValueAt(Codec::depth, bytes);
}

// Pixel x of packed 1- or 4-bit indices, the leftmost in the high bits.
uint32_t IndexAt(const uint8_t* bytes, int32_t depth, int32_t x) {
    const int32_t perByte = 8 / depth;
    // The shift brings pixel x's bits to the bottom: at 4 bits x = 0 takes the high nibble (shift
    // 4) and x = 1 the low one (shift 0); at 1 bit x = 0 shifts by 7.
    const int32_t shift = 8 - depth * (x % perByte + 1);
    return uint32_t{bytes[x / perByte]} >> shift & ((1u << depth) - 1);
}

void SetIndexAt(uint8_t* bytes, int32_t depth, int32_t x, uint32_t index) {
    const int32_t perByte = 8 / depth;
    const int32_t shift = 8 - depth * (x % perByte + 1);
    // Only pixel x's bits are cleared and replaced; the index must fit in depth bits or it would
    // spill into the pixels to its left.
    const uint32_t mask = ((1u << depth) - 1) << shift;
    uint8_t& byte = bytes[x / perByte];
    byte = uint8_t((byte & ~mask) | index << shift);
}

// The same index in every pixel of a byte.
uint8_t Repeated(int32_t depth, uint32_t index) {
    // At 4 bits index 3 gives 0x33, at 1 bit index 1 gives 0xFF, and at 8 bits the byte is the
    // index itself.
    uint32_t byte = 0;
    for (int32_t shift = 0; shift < 8; shift += depth) byte |= index << shift;
    return uint8_t(byte);
}
}  // namespace

bool FilePixels::Make(const BMPImage& image, const ColourMasks& masks) {
    depth = image.bitDepth;
    std::array<ColorQuad, ByteValues> paletteColours;
    for (int32_t i = 0; i < ByteValues; ++i) paletteColours[size_t(i)] = image.PaletteColor(i);
    std::unique_ptr<ColorQuad[]> wordColours;
    if (depth == 16) {
        // Both 65536-entry tables use nothrow allocation, so a failed allocation becomes a false
        // return instead of an exception.
        wordColours.reset(new (std::nothrow) ColorQuad[WordValues]);
        wordOut.reset(new (std::nothrow) uint16_t[WordValues]);
        if (!wordColours || !wordOut) return false;
        for (int32_t word = 0; word < WordValues; ++word) wordColours[word] = ColourOfWord(uint16_t(word), masks);
    }
    PaletteIndexCache indices(image);
    CodecTables tables;
    // Every conversion here handles a single pixel, so the tables describe a row one pixel wide.
    tables.width = 1;
    tables.colours = depth == 16 ? wordColours.get() : paletteColours.data();
    tables.indices = &indices;
    switch (depth) {
    case 1: MakeWith<Codec1>(tables); break;
    case 4: MakeWith<Codec4>(tables); break;
    case 8: MakeWith<Codec8>(tables); break;
    case 16: MakeWith<Codec16>(tables); break;
    case 24: MakeWith<Codec24>(tables); break;
    case 32: MakeWith<Codec32>(tables); break;
    }
    return true;
}

// Every value a pixel can hold, decoded and encoded again. At 24 and 32 bits
// that gives each pixel back unchanged, so those need no table.
template <typename Codec>
void FilePixels::MakeWith(const CodecTables& tables) {
    // black is pixel value 0 decoded, blackened with its alpha kept, and encoded again.
    // whiteOutside is black with WhiteTransparent's alpha.
    black = Encoded<Codec>(Blackened(Decoded<Codec>(0, tables)), tables);
    whiteInside = Encoded<Codec>(WhiteTransparent, tables);
    whiteOutside = Encoded<Codec>(Blackened(WhiteTransparent), tables);
    if (IsPaletted(depth)) {
        for (uint32_t index = 0; index < (1u << depth); ++index) {
            indexOut[index] = uint8_t(Encoded<Codec>(Decoded<Codec>(index, tables), tables));
            // indicesKept stays true only if every index maps to itself; then Keep leaves paletted
            // rows untouched.
            indicesKept = indicesKept && indexOut[index] == index;
        }
        // byteOut applies indexOut to each of the 8 / depth pixels packed in every possible byte,
        // so MapIndices converts a whole byte with one lookup.
        for (int32_t byte = 0; byte < ByteValues; ++byte) {
            uint8_t mapped = uint8_t(byte);
            for (int32_t x = 0; x < 8 / depth; ++x) SetIndexAt(&mapped, depth, x, indexOut[IndexAt(&mapped, depth, x)]);
            byteOut[size_t(byte)] = mapped;
        }
    } else if (depth == 16) {
        for (uint32_t word = 0; word < WordValues; ++word)
            wordOut[word] = uint16_t(Encoded<Codec>(Decoded<Codec>(word, tables), tables));
    }
}

void FilePixels::Keep(uint8_t* bytes, int32_t from, int32_t to) const {
    if (depth == 16) {
        for (int32_t x = from; x < to; ++x) {
            uint8_t* pixel = bytes + 2 * size_t(x);
            // The word is read and written little-endian. Depths of 24 and 32 bits fall through
            // untouched, because the round trip gives those pixels back unchanged.
            const uint16_t word = wordOut[pixel[0] | pixel[1] << 8];
            pixel[0] = uint8_t(word);
            pixel[1] = uint8_t(word >> 8);
        }
    } else if (IsPaletted(depth) && !indicesKept) {
        MapIndices(bytes, from, to);
    }
}

void FilePixels::Blacken(uint8_t* bytes, int32_t from, int32_t to) const {
    // At 32 bits each pixel keeps its own alpha byte, as Blackened does, so no single precomputed
    // value fits. Other depths write black, whose alpha comes from value 0.
    if (depth != 32) {
        Fill(bytes, from, to, black);
        return;
    }
    for (int32_t x = from; x < to; ++x) std::memset(bytes + 4 * size_t(x), 0, 3);  // alpha stays
}

void FilePixels::FillMissing(uint8_t* bytes, int32_t from, int32_t to, bool inside) const {
    Fill(bytes, from, to, inside ? whiteInside : whiteOutside);
}

// Single pixels up to a whole byte, then whole bytes, then single pixels.
void FilePixels::MapIndices(uint8_t* bytes, int32_t from, int32_t to) const {
    if (depth == 8) {
        for (int32_t x = from; x < to; ++x) bytes[x] = indexOut[bytes[x]];
        return;
    }
    const int32_t perByte = 8 / depth;
    int32_t x = from;
    // At 4 bits from 1 to 6, pixel 1 is handled alone, bytes 1 and 2 (pixels 2 to 5) go through
    // byteOut, and nothing is left for the tail.
    for (; x < to && x % perByte != 0; ++x) SetIndexAt(bytes, depth, x, indexOut[IndexAt(bytes, depth, x)]);
    for (; x + perByte <= to; x += perByte) bytes[x / perByte] = byteOut[bytes[x / perByte]];
    for (; x < to; ++x) SetIndexAt(bytes, depth, x, indexOut[IndexAt(bytes, depth, x)]);
}

void FilePixels::Fill(uint8_t* bytes, int32_t from, int32_t to, uint32_t value) const {
    // Without this check, an empty or reversed span could make the whole-byte count negative, and
    // memset would receive it as a huge size.
    if (from >= to) return;
    if (IsPaletted(depth)) {
        const int32_t perByte = 8 / depth;
        int32_t x = from;
        for (; x < to && x % perByte != 0; ++x) SetIndexAt(bytes, depth, x, value);
        // The head loop stops at a byte boundary or at to, whichever comes first, so whole is 0
        // when the span lies within one byte.
        const int32_t whole = (to - x) / perByte;
        std::memset(bytes + x / perByte, Repeated(depth, value), size_t(whole));
        for (x += whole * perByte; x < to; ++x) SetIndexAt(bytes, depth, x, value);
        return;
    }
    const int32_t pixelBytes = depth / 8;
    uint8_t pixel[4] = {};
    PutValue(depth, value, pixel);
    // Comparing the pixel with itself shifted by one byte checks that all its bytes are equal, so
    // one memset can cover the span. For example, 00 00 00 qualifies and FF FF FF 00 does not.
    if (std::memcmp(pixel, pixel + 1, size_t(pixelBytes) - 1) == 0) {  // black, or white without alpha
        std::memset(bytes + size_t(pixelBytes) * size_t(from), pixel[0], size_t(pixelBytes) * size_t(to - from));
        return;
    }
    for (int32_t x = from; x < to; ++x) std::memcpy(bytes + size_t(pixelBytes) * size_t(x), pixel, size_t(pixelBytes));
}
