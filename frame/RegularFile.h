#pragma once

#include <cstdint>
#include <cstdio>

// The bytes left to read in the regular file an open stream reads, from its
// position to its end, or -1 when it reads something else (a pipe, a
// terminal, a device), whose end shows only when it is read.
int64_t RegularFileBytesLeft(std::FILE* file);
