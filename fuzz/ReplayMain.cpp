// The main of a fuzz target in the ordinary (gcc) test build, where there is
// no libFuzzer: runs LLVMFuzzerTestOneInput once on each file named on the
// command line, or on every file of a named folder except README.md. A broken
// invariant aborts in Require(); a file that cannot be read, or nothing at
// all to replay, fails with a message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {
// The files of a folder, sorted, without its README.md; false when the folder
// cannot be listed.
bool FilesIn(const fs::path& folder, std::vector<std::string>& files) {
    std::error_code error;
    std::vector<std::string> found;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file() && entry->path().filename() != "README.md") found.push_back(entry->path().string());
    if (error) return false;
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

bool Replay(const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    // A buffer of exactly the input's size, as libFuzzer passes it, so that
    // AddressSanitizer sees a read past its end.
    const std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    std::fprintf(stderr, "passed    %s\n", file.c_str());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    StartReplay();
    std::vector<std::string> files;
    std::string looked;
    bool missing = false;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::file_status status = fs::status(argv[i], error);
        const bool exists = fs::exists(status);
        looked += std::string(looked.empty() ? "" : ", ") + argv[i] + (exists ? "" : " (missing)");
        if (!exists) {
            missing = true;
        } else if (!fs::is_directory(status)) {
            files.emplace_back(argv[i]);
        } else if (!FilesIn(argv[i], files)) {
            std::fprintf(stderr, "cannot list the folder %s\n", argv[i]);
            return 1;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no input to replay: found no file (other than README.md) in %s\n",
                     looked.empty() ? "(no folder or file given)" : looked.c_str());
        return 1;
    }
    if (missing) {
        std::fprintf(stderr, "no such file or folder among %s\n", looked.c_str());
        return 1;
    }
    for (const std::string& file : files)
        if (!Replay(file)) return 1;
    std::fprintf(stderr, "%zu input(s) replayed, every invariant held\n", files.size());
    return 0;
}
