#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {
bool replaying = false;

std::set<std::string>& ScratchFiles() {
    static std::set<std::string> files;
    return files;
}
}  // namespace

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    for (const std::string& path : ScratchFiles()) (void)std::remove(path.c_str());
    std::abort();
}

std::string ScratchPath(const char* name) {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string path = folder + "/velmora-fuzz-" + std::to_string(getpid()) + "-" + name;
    ScratchFiles().insert(path);
    return path;
}

bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t block[1 << 14];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool read = std::ferror(file) == 0;
    return std::fclose(file) == 0 && read;
}

void StartReplay() { replaying = true; }
bool Replaying() { return replaying; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
