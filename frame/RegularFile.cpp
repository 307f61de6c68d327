#include "RegularFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>

int64_t RegularFileBytes(std::FILE* file) {
    struct _stat64 status {};
    if (file == nullptr || _fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return int64_t(status.st_size);
}
#else
#include <unistd.h>

int64_t RegularFileBytes(std::FILE* file) {
    struct stat status {};
    if (file == nullptr || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return int64_t(status.st_size);
}
#endif
