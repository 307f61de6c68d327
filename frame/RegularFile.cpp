/*
 * Finds what is left of a regular file by taking the stream's position from its fstat size. A
 * failed stat, a file that is not regular, or an unknown position gives -1.
 */
#include "RegularFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>

namespace {
int64_t RegularFileBytes(std::FILE* file) {
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return int64_t(status.st_size);
}

int64_t Position(std::FILE* file) { return int64_t(_ftelli64(file)); }
}  // namespace
#else
#include <unistd.h>

namespace {
int64_t RegularFileBytes(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return int64_t(status.st_size);
}

int64_t Position(std::FILE* file) { return int64_t(ftello(file)); }
}  // namespace
#endif

int64_t RegularFileBytesLeft(std::FILE* file) {
    if (file == nullptr) return -1;
    const int64_t bytes = RegularFileBytes(file);
    // The position is asked only of a regular file; a 1000-byte file at position 54 leaves 946.
    const int64_t position = bytes < 0 ? -1 : Position(file);
    return position < 0 ? -1 : bytes - position;
}
