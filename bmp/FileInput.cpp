/*
 * Reads a BMP stream strictly forward and counts the bytes consumed, so SkipTo can reach bfOffBits
 * by reading on, without seeking.
 */
#include "FileInput.h"

#include <algorithm>

#include "ReadExact.h"

bool ReadExact(void* buffer, int32_t itemSize, int32_t itemCount, std::FILE* stream) {
    // A stream already at end of file fails without another fread. Negative sizes are refused
    // before the cast to size_t would wrap them.
    if (itemSize < 0 || itemCount < 0 || std::feof(stream)) return false;
    return std::fread(buffer, size_t(itemSize), size_t(itemCount), stream) >= size_t(itemCount);
}

bool FileInput::ReadField(uint8_t* bytes, int32_t size) {
    if (!ReadExact(bytes, size, 1, file)) return false;
    position += size;
    return true;
}

bool FileInput::ReadU16(uint16_t& value) {
    uint8_t b[2];
    if (!ReadField(b, sizeof b)) return false;
    // Bytes 0x34 then 0x12 give 0x1234: the second byte is the high one.
    value = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool FileInput::ReadU32(uint32_t& value) {
    uint8_t b[4];
    if (!ReadField(b, sizeof b)) return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool FileInput::ReadI32(int32_t& value) {
    uint32_t raw = 0;
    if (!ReadU32(raw)) return false;
    value = int32_t(raw);
    return true;
}

size_t FileInput::Read(void* buffer, size_t bytes) {
    if (std::feof(file) || std::ferror(file)) return 0;
    const size_t got = std::fread(buffer, 1, bytes, file);
    position += int64_t(got);
    return got;
}

void FileInput::SkipTo(int64_t offset) {
    uint8_t scratch[4096];
    while (position < offset) {
        const size_t step = size_t(std::min<int64_t>(offset - position, int64_t{sizeof scratch}));
        // A short read means end of file or an error. Returning keeps the loop from spinning on a
        // stream that yields nothing.
        if (Read(scratch, step) != step) return;
    }
}
