#pragma once

#include <cstdint>
#include <cstdio>

// The size of the regular file an open stream reads, or -1 when it reads
// something else (a pipe, a terminal, a device), whose end shows only when
// it is read.
int64_t RegularFileBytes(std::FILE* file);
