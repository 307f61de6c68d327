/*
 * Seeks, reads and writes at 64-bit offsets, through _ftelli64 and _fseeki64 on Windows and ftello
 * and fseeko elsewhere.
 */
#include "PositionedFile.h"

#include "RegularFile.h"

#if defined(_WIN32)
#include <stdio.h>
#else
#include <fcntl.h>
#include <sys/types.h>
#endif

int64_t StreamOffset(std::FILE* file) {
#if defined(_WIN32)
    return int64_t(_ftelli64(file));
#else
    return int64_t(ftello(file));
#endif
}

bool SeekTo(std::FILE* file, int64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

bool ReadAt(std::FILE* file, int64_t offset, void* bytes, size_t count) {
    return SeekTo(file, offset) && std::fread(bytes, 1, count, file) == count;
}

bool WriteAt(std::FILE* file, int64_t offset, const void* bytes, size_t count) {
    return SeekTo(file, offset) && std::fwrite(bytes, 1, count, file) == count;
}

bool CanWriteAt(std::FILE* file) {
    // Negative for anything but a regular file, such as a pipe.
    if (RegularFileBytesLeft(file) < 0) return false;
#if defined(_WIN32)
    return true;
#else
    const int flags = fcntl(fileno(file), F_GETFL);
    // A stream opened with O_APPEND writes at the end whatever the seek, so it cannot write at an
    // offset.
    return flags >= 0 && (flags & O_APPEND) == 0;
#endif
}
