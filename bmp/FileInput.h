#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A file being read front to back, with the number of bytes consumed so far,
// so that the pixel rows can be found at bfOffBits whatever came before them.
class FileInput {
public:
    explicit FileInput(std::FILE* stream) : file(stream) {}

    // Little-endian fields; a field keeps its value when its read fails. Like
    // ReadExact, they stop only at the end of the file.
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI32(int32_t& value);

    // Bytes that arrived; a short count means the end of the file or an error.
    size_t Read(void* buffer, size_t bytes);
    // Reads forward to `offset`; an offset already passed is not gone back to.
    void SkipTo(int64_t offset);

    int64_t Position() const { return position; }
    // Whether a read failed: a directory, say, opens but cannot be read.
    bool Failed() const { return std::ferror(file) != 0; }

private:
    bool ReadField(uint8_t* bytes, int32_t size);

    std::FILE* file;
    int64_t position = 0;
};
