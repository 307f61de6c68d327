/*
 * Builds BMP byte images and pixel rows for the tests, and manages temporary files and folders.
 * Build lays out the info header, palette, masks, any padding up to the offset and the rows, and
 * only then prepends the file header, whose size and offset fields depend on that body. TempFile
 * and TempDir each own a fresh folder from NewFolder and remove it with everything in it on
 * destruction, ignoring errors. ReadBytes and WriteBytes throw std::runtime_error when the file
 * cannot be opened or written.
 */
#include "TestSupport.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
// Little-endian, low byte first; only the low 16 bits of value reach the output.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// create_directory returns false for a name already taken, so the loop draws another random suffix
// until it makes a new folder; the generator is static, so its sequence carries on across calls.
std::string NewFolder() {
    static std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) return candidate.string();
    }
}
}  // namespace

std::vector<uint8_t> BmpBuilder::Build() const {
    std::vector<uint8_t> info;
    PutU32(info, biSize);
    PutU32(info, uint32_t(biWidth));
    PutU32(info, uint32_t(biHeight));
    PutU16(info, 1);
    PutU16(info, biBitCount);
    PutU32(info, biCompression);
    // biSizeImage is the length of the rows as given, not a size worked out from width, height and
    // depth.
    PutU32(info, uint32_t(rows.size()));
    PutU32(info, uint32_t(biXPelsPerMeter));
    PutU32(info, uint32_t(biYPelsPerMeter));
    PutU32(info, 0);
    PutU32(info, 0);
    // A longer header is padded with zeros up to biSize; a biSize below InfoHeaderSize does not
    // shorten the fields already written.
    if (biSize > InfoHeaderSize) info.resize(biSize, 0);

    std::vector<uint8_t> body = info;
    for (const ColorQuad& entry : palette) {
        body.push_back(entry.blue);
        body.push_back(entry.green);
        body.push_back(entry.red);
        body.push_back(entry.alpha);
    }
    for (uint32_t mask : masks) PutU32(body, mask);
    // By default the rows start right after the masks. A larger offset zero-fills the gap; a
    // smaller one is written as it is, and the rows still follow the masks.
    const uint32_t offset = offsetSet ? bfOffBits : uint32_t(FileHeaderSize + body.size());
    if (offset > FileHeaderSize + body.size()) body.resize(offset - FileHeaderSize, 0);
    body.insert(body.end(), rows.begin(), rows.end());

    std::vector<uint8_t> file;
    PutU16(file, bfType);
    // bfSize counts the whole file before truncation, so a truncated file still claims its full
    // length.
    PutU32(file, uint32_t(FileHeaderSize + body.size()));
    PutU16(file, 0);
    PutU16(file, 0);
    PutU32(file, offset);
    file.insert(file.end(), body.begin(), body.end());
    // truncateTo defaults to SIZE_MAX, so nothing is cut unless TruncateTo was called.
    if (truncateTo < file.size()) file.resize(truncateTo);
    return file;
}

std::vector<uint8_t> PatternRows(int32_t depth, int32_t width, int32_t height,
                                 const std::function<uint8_t(int32_t row, int64_t byte)>& byteAt,
                                 PaddingBytes padding) {
    const int64_t rowSize = FileRowSize(depth, width);
    const int64_t pixelBytes = (int64_t{depth} * width + 7) / 8;
    // With FromPattern, byteAt fills the padding too; otherwise the resize below zero-fills it.
    // For example, depth 24 and width 1 give a rowSize of 4 and pixelBytes of 3, leaving one zero
    // byte.
    const int64_t patterned = padding == PaddingBytes::FromPattern ? rowSize : pixelBytes;
    std::vector<uint8_t> rows;
    rows.reserve(size_t(rowSize) * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        for (int64_t i = 0; i < patterned; ++i) rows.push_back(byteAt(row, i));
        rows.resize(rows.size() + size_t(rowSize - patterned), 0);
    }
    return rows;
}

std::string SafeTestName(const std::string& text) {
    std::string name = text;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

TempFile::TempFile(const std::vector<uint8_t>& bytes, const std::string& name)
    : folder(NewFolder()), path(folder + "/" + name) {
    WriteBytes(path, bytes);
}

TempFile::~TempFile() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(folder, ignored);
}

TempDir::TempDir() : path(NewFolder()) {}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return fs::exists(path); }

bool BecomeNobody() {
    const passwd* nobody = getpwnam("nobody");
    // 65534 is used when the system has no "nobody" entry.
    const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
    // Supplementary groups and the gid are dropped while still root, because after setuid a
    // non-root process cannot change them. The geteuid check confirms that root is really gone.
    return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0 && geteuid() != 0;
}
