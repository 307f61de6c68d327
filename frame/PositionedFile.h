#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads and writes at a given offset of a regular file's stream, which
// top-down files need: their rows lie in the opposite order of the twin's.

// Where the stream stands, or -1 when it cannot tell (a pipe).
int64_t StreamOffset(std::FILE* file);
// False when fewer than `count` bytes arrive or the seek fails.
bool ReadAt(std::FILE* file, int64_t offset, void* bytes, size_t count);
bool WriteAt(std::FILE* file, int64_t offset, const void* bytes, size_t count);
bool SeekTo(std::FILE* file, int64_t offset);
// Whether writes can go to an offset: a regular file, not opened to append.
bool CanWriteAt(std::FILE* file);
