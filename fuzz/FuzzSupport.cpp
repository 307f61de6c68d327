/*
 * Helpers shared by the fuzz targets: scratch files named per process and recorded so that Require
 * can delete them before aborting, reads of header fields from raw input, whole-file reads and
 * writes, and a flag the replay sets.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

#include "Headers.h"

namespace {
constexpr int64_t MaxFuzzPixels = int64_t{1} << 16;
bool replaying = false;

std::set<std::string>& ScratchFiles() {
    // Every path handed out stays recorded; the set keeps a name handed out again only once.
    static std::set<std::string> files;
    return files;
}
}  // namespace

int32_t LittleEndian32(const uint8_t* data, size_t size, size_t offset) {
    // An input too short for the field reads 0, so DeclaresHugeImage never counts it as huge.
    if (offset + 4 > size) return 0;
    return int32_t(uint32_t{data[offset]} | uint32_t{data[offset + 1]} << 8 | uint32_t{data[offset + 2]} << 16 |
                   uint32_t{data[offset + 3]} << 24);
}

bool DeclaresHugeImage(const uint8_t* data, size_t size) {
    const int64_t width = LittleEndian32(data, size, FileOffset::biWidth);
    const int64_t height = LittleEndian32(data, size, FileOffset::biHeight);
    // A negative (top-down) height is never counted as huge; 300 x 300 gives 90000, above 65536,
    // so it is.
    return width > 0 && height > 0 && width * height > MaxFuzzPixels;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    // std::abort runs no exit handlers, so the files are removed here; a remove that fails is
    // ignored.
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
    // An empty write skips fwrite; fclose is checked too, since buffered data is written there.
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
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    const bool read = std::ferror(file) == 0;
    return std::fclose(file) == 0 && read;
}

void StartReplay() { replaying = true; }
bool Replaying() { return replaying; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
