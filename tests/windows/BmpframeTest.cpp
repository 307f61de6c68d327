// bmpframe.exe as a Windows user runs it: files replaced only when complete,
// an existing other file refused without -f, a read-only file left alone,
// and standard input and output in binary.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "CircularFrame.h"

namespace {
namespace fs = std::filesystem;

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A build path as cmd.exe takes it: under wine the build's absolute paths
// are Unix paths, which wine shows as drive Z.
std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class Folder {
public:
    Folder() : path(fs::temp_directory_path() / ("velmora-cli-" + std::to_string(GetCurrentProcessId()))) {
        fs::remove_all(path);
        fs::create_directories(path);
        // The corpus's rgb24.bmp with a square of bytes 0x0A, 0x0D and 0x1A in the
        // middle, which a text-mode stream would change.
        BMPImage image;
        EXPECT_TRUE(image.LoadFile((std::string(VELMORA_CORPUS_DIR) + "/bmpsuite/g/rgb24.bmp").c_str()));
        for (int32_t x = image.Width() / 2 - 4; x < image.Width() / 2 + 4; ++x)
            for (int32_t y = image.Height() / 2 - 4; y < image.Height() / 2 + 4; ++y)
                image.PixelAt(x, y) = ColorQuad{0x0A, 0x0D, 0x1A, 0};
        EXPECT_TRUE(image.SaveFile(File("a.bmp").string().c_str()));
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path File(const std::string& name) const { return path / name; }

    // Runs bmpframe.exe here with `arguments` (cmd.exe syntax); its exit status.
    int Bmpframe(const std::string& arguments) const {
        const std::string command = "cd /d \"" + path.string() + "\" && \"" + WindowsPath(VELMORA_BMPFRAME) +
                                    "\" " + arguments + " 2>stderr.txt";
        return std::system(("\"" + command + "\"").c_str());  // cmd.exe drops the outer quotes
    }

    // Names besides a.bmp, stderr.txt and `expected`.
    std::vector<std::string> Leftovers(const std::vector<std::string>& expected) const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            if (name == "a.bmp" || name == "stderr.txt") continue;
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
        }
        return left;
    }

    std::vector<char> Framed() const {
        BMPImage image;
        EXPECT_TRUE(image.LoadFile(File("a.bmp").string().c_str()));
        ApplyCircularFrame(image);
        EXPECT_TRUE(image.SaveFile(File("expected.bmp").string().c_str()));
        std::vector<char> bytes = ReadAll(File("expected.bmp"));
        fs::remove(File("expected.bmp"));
        return bytes;
    }

private:
    fs::path path;
};

TEST(BmpframeOnWindows, FramesInPlaceLeavingNoTemporaryFile) {
    Folder folder;
    const std::vector<char> expected = folder.Framed();
    EXPECT_EQ(folder.Bmpframe("a.bmp a.bmp"), 0);
    EXPECT_EQ(ReadAll(folder.File("a.bmp")), expected);
    EXPECT_EQ(folder.Leftovers({}), std::vector<std::string>());
}

TEST(BmpframeOnWindows, ReplacesAnotherExistingFileOnlyWithForce) {
    Folder folder;
    const std::vector<char> other = {'k', 'e', 'e', 'p'};
    WriteAll(folder.File("b.bmp"), other);
    EXPECT_EQ(folder.Bmpframe("a.bmp b.bmp"), 3);
    EXPECT_EQ(ReadAll(folder.File("b.bmp")), other);
    EXPECT_EQ(folder.Bmpframe("-f a.bmp b.bmp"), 0);
    EXPECT_EQ(ReadAll(folder.File("b.bmp")), folder.Framed());
    EXPECT_EQ(folder.Leftovers({"b.bmp"}), std::vector<std::string>());
}

TEST(BmpframeOnWindows, LeavesAReadOnlyFileAlone) {
    Folder folder;
    const std::vector<char> locked = {'l', 'o', 'c', 'k'};
    WriteAll(folder.File("locked.bmp"), locked);
    ASSERT_TRUE(SetFileAttributesW(folder.File("locked.bmp").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(folder.Bmpframe("-f a.bmp locked.bmp"), 3);
    EXPECT_EQ(ReadAll(folder.File("locked.bmp")), locked);
    EXPECT_EQ(folder.Leftovers({"locked.bmp"}), std::vector<std::string>());
    SetFileAttributesW(folder.File("locked.bmp").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// out\a.bmp is another name of the input b.bmp: writing a's output there
// would change b while it may be read, so it is refused even with
// --overwrite. Only the file ID tells the two names apart from two files.
TEST(BmpframeOnWindows, SeesHardLinksAsTheSameFile) {
    Folder folder;
    fs::copy_file(folder.File("a.bmp"), folder.File("b.bmp"));
    const std::vector<char> original = ReadAll(folder.File("b.bmp"));
    fs::create_directory(folder.File("out"));
    ASSERT_TRUE(CreateHardLinkW(folder.File("out\\a.bmp").wstring().c_str(), folder.File("b.bmp").wstring().c_str(),
                                nullptr));
    EXPECT_EQ(folder.Bmpframe("--overwrite -j 1 -o out a.bmp b.bmp"), 3);
    const std::vector<char> message = ReadAll(folder.File("stderr.txt"));
    EXPECT_NE(std::string(message.begin(), message.end()).find("cannot write out\\a.bmp: it is the input b.bmp"),
              std::string::npos);
    EXPECT_EQ(ReadAll(folder.File("b.bmp")), original);
}

// NUL is a device, not a file to replace, and no console either.
TEST(BmpframeOnWindows, WritesToNulDirectly) {
    Folder folder;
    EXPECT_EQ(folder.Bmpframe("a.bmp NUL"), 0);
    EXPECT_EQ(folder.Bmpframe("a.bmp - > NUL"), 0);
    EXPECT_EQ(folder.Leftovers({}), std::vector<std::string>());
}

TEST(BmpframeOnWindows, CreatesNoFolderNamedLikeABmpFile) {
    Folder folder;
    EXPECT_EQ(folder.Bmpframe("a.bmp -o out.bmp"), 2);
    EXPECT_FALSE(fs::exists(folder.File("out.bmp")));
}

TEST(BmpframeOnWindows, StandardInputAndOutputAreBinary) {
    Folder folder;
    EXPECT_EQ(folder.Bmpframe("- - < a.bmp > piped.bmp"), 0);
    EXPECT_EQ(ReadAll(folder.File("piped.bmp")), folder.Framed());
}
}  // namespace
