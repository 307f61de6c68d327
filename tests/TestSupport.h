#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ColorQuad.h"
#include "Headers.h"  // names only: LayoutTest pins every one of them to its value

// Built with a sanitizer, whose shadow memory defeats address-space caps and
// makes resident sizes meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Run under qemu-user, which accepts setrlimit but keeps address-space limits
// to itself.
#if defined(VELMORA_EMULATOR)
constexpr bool Emulated = true;
#else
constexpr bool Emulated = false;
#endif

// Writes a BMP file field by field. Everything is valid by default; each
// setter changes one thing, so a test can break exactly what it means to.
class BmpBuilder {
public:
    BmpBuilder& Signature(uint16_t value) { bfType = value; return *this; }
    BmpBuilder& BitCount(uint16_t value) { biBitCount = value; return *this; }
    BmpBuilder& Size(int32_t width, int32_t height) { biWidth = width; biHeight = height; return *this; }
    BmpBuilder& Compression(uint32_t value) { biCompression = value; return *this; }
    // Length of the info header: 40, or 108 and 124 for the longer ones (zeros after the first 40 bytes).
    BmpBuilder& HeaderSize(uint32_t value) { biSize = value; return *this; }
    BmpBuilder& Resolution(int32_t x, int32_t y) { biXPelsPerMeter = x; biYPelsPerMeter = y; return *this; }
    // Entries written right after the info header.
    BmpBuilder& Palette(std::vector<ColorQuad> entries) { palette = std::move(entries); return *this; }
    // Three 4-byte masks written right after the info header (at FileOffset::RedMask with a 40-byte header).
    BmpBuilder& Masks(uint32_t red, uint32_t green, uint32_t blue) { masks = {red, green, blue}; return *this; }
    // bfOffBits; by default the end of the palette or masks. A larger offset
    // inserts zero bytes before the rows; a smaller one is only written.
    BmpBuilder& Offset(uint32_t value) { bfOffBits = value; offsetSet = true; return *this; }
    // The pixel rows exactly as stored, bottom row first, padding included.
    BmpBuilder& Rows(std::vector<uint8_t> bytes) { rows = std::move(bytes); return *this; }
    BmpBuilder& TruncateTo(size_t bytes) { truncateTo = bytes; return *this; }

    std::vector<uint8_t> Build() const;

private:
    uint16_t bfType = BmpSignature;
    uint32_t bfOffBits = 0;
    bool offsetSet = false;
    uint32_t biSize = InfoHeaderSize;
    int32_t biWidth = 1;
    int32_t biHeight = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = BI_RGB;
    int32_t biXPelsPerMeter = 2835;
    int32_t biYPelsPerMeter = 2835;
    std::vector<ColorQuad> palette;
    std::vector<uint32_t> masks;
    std::vector<uint8_t> rows;
    size_t truncateTo = SIZE_MAX;
};

// Bytes of one stored row: its depth x width pixel bits rounded up to whole
// 32-bit words. Written out here, apart from the library's RowSize, so that
// test files are never laid out by the code they test.
constexpr int64_t FileRowSize(int32_t depth, int32_t width) { return (int64_t{depth} * width + 31) / 32 * 4; }

// Whether the bytes past a row's pixels are zero or come from the pattern too.
enum class PaddingBytes { Zero, FromPattern };

// The pixel rows of a file, bottom row first, each FileRowSize bytes: byte i
// of stored row r is byteAt(r, i) for the ceil(depth x width / 8) bytes of
// its pixels, then zero up to the row's end, or byteAt(r, i) there too. byteAt
// is called in file order, once per byte it gives.
std::vector<uint8_t> PatternRows(int32_t depth, int32_t width, int32_t height,
                                 const std::function<uint8_t(int32_t row, int64_t byte)>& byteAt,
                                 PaddingBytes padding = PaddingBytes::Zero);

// A name gtest takes for a parameter: every character other than an ASCII
// letter or digit turned into '_'.
std::string SafeTestName(const std::string& text);

// A file in a private temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& name = "image.bmp");
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const char* Path() const { return path.c_str(); }

private:
    std::string folder;
    std::string path;
};

// A private temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// In a child process of a test run as root: drops to the account that owns
// nothing, so that file permissions apply; false when that fails.
bool BecomeNobody();
