/*
 * Tests the DLL's single export, BMPFFrame, from a Windows host. Before each test, the fixture
 * checks that the library loaded, resolves the export by name and creates a per-process output
 * folder that is removed after the test. The tests check the export table and frame every
 * supported corpus file, expecting a BMP signature in each output. They can also compare outputs
 * byte for byte with reference files, and they probe unloadable inputs, null paths and non-ASCII
 * path names. FrameCorpus records a missing corpus file or a manifest error as a non-fatal failure
 * and carries on.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CorpusManifest.h"
#include "LoadedDll.h"
#include "VelmoraBMPFilterFrame.h"

namespace {
using FrameFunction = int32_t(VELMORA_CALL*)(const wchar_t*, const wchar_t*);
namespace fs = std::filesystem;

// void (*)() matches every function type: going through it states that the
// export's real type is known.
FrameFunction FindFrame(HMODULE module, const char* nameOrOrdinal) {
    // GetProcAddress returns null when there is no such export, and a MAKEINTRESOURCEA value looks
    // the export up by ordinal instead of by name.
    return reinterpret_cast<FrameFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module, nameOrOrdinal)));
}

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which the reference comparison reports
    // as a missing reference.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private folder for outputs, removed with everything in it.
class OutputFolder {
public:
    // The name depends only on the process ID, so each fixture in one run reuses the same folder;
    // the destructor empties it between tests.
    OutputFolder() : path(fs::temp_directory_path() / ("velmora-host-" + std::to_string(GetCurrentProcessId()))) {
        fs::create_directories(path);
    }
    // Copying is deleted so that only one destructor removes the folder.
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path File(const std::string& name) const { return path / name; }

private:
    fs::path path;
};

// tests/corpus in the source tree, set in tests/windows/CMakeLists.txt.
const std::string CorpusDir = VELMORA_CORPUS_DIR;

// The supported corpus files; a failure naming the manifest when one is missing or lists none.
std::vector<std::string> SupportedFilesOrFailure() {
    try {
        return SupportedCorpusFiles(CorpusDir);
    } catch (const std::exception& error) {
        // Turning the exception into an empty list lets callers finish with nothing to frame
        // instead of aborting the test.
        ADD_FAILURE() << error.what();
        return {};
    }
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT failure in SetUp skips the test body, so no test calls a null frame.
        ASSERT_NE(dll.Module(), nullptr) << "LoadLibraryW failed with error " << GetLastError();
        frame = FindFrame(dll.Module(), "BMPFFrame");
        ASSERT_NE(frame, nullptr);
    }

    // Frames every supported corpus file into the output folder; returns the names framed.
    std::vector<std::string> FrameCorpus() {
        std::vector<std::string> framed;
        for (const std::string& file : SupportedFilesOrFailure()) {
            const std::string path = CorpusDir + "/" + file;
            if (!CorpusFileReadable(path)) {
                ADD_FAILURE() << "missing corpus file " << path;
                continue;
            }
            const std::wstring input = WidenAscii(path);
            const fs::path output = outputs.File(FramedName(file));
            // The name is recorded even when this call fails, so a failed frame also shows up
            // later as a missing or short output.
            EXPECT_EQ(frame(input.c_str(), output.c_str()), BMPFFrameFramed) << path;
            framed.push_back(FramedName(file));
        }
        return framed;
    }

    LoadedDll dll;
    FrameFunction frame = nullptr;
    OutputFolder outputs;
};

TEST_F(HostTest, FindsBMPFFrameByNameAndByOrdinal1) {
    // Ordinal 1 must give the same address as the name, and ordinal 2 must not exist.
    EXPECT_EQ(FindFrame(dll.Module(), MAKEINTRESOURCEA(1)), frame);
    EXPECT_EQ(FindFrame(dll.Module(), MAKEINTRESOURCEA(2)), nullptr);
}

TEST_F(HostTest, ExportsNothingElse) {
    // An HMODULE is the image base, so the PE headers are read in place: e_lfanew is the offset of
    // the NT headers from that base.
    const auto* base = reinterpret_cast<const uint8_t*>(dll.Module());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // With Base 1 and one function, ordinal 1 is the only export, so any second export fails here.
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    ASSERT_EQ(exports->NumberOfNames, 1u);
    // The names array holds RVAs, so each entry is added to the base before it is read as a
    // string.
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "BMPFFrame");
}

TEST_F(HostTest, FramesEverySupportedCorpusFile) {
    const std::vector<std::string> framed = FrameCorpus();
    // At least 51 files must be framed, so an emptied manifest is caught.
    EXPECT_GT(framed.size(), 50u) << "too few supported files listed in the manifests under " << CorpusDir;
    for (const std::string& name : framed) {
        const std::vector<char> bytes = ReadAll(outputs.File(name));
        // The 54 bytes are a 14-byte file header plus a 40-byte BITMAPINFOHEADER.
        ASSERT_GE(bytes.size(), 54u) << name;
        EXPECT_EQ(std::string(bytes.data(), 2), "BM") << name;
    }
}

// The outputs of the native Linux build of the same files, named as
// velmora_frame_corpus names them, come in through VELMORA_REFERENCE_DIR.
TEST_F(HostTest, FramedBytesEqualTheLinuxBuild) {
    const char* referenceDir = std::getenv("VELMORA_REFERENCE_DIR");
    // GTEST_SKIP returns from the test, so no comparison runs without references.
    if (referenceDir == nullptr) GTEST_SKIP() << "VELMORA_REFERENCE_DIR is not set";
    for (const std::string& name : FrameCorpus()) {
        const std::vector<char> reference = ReadAll(fs::path(referenceDir) / name);
        ASSERT_FALSE(reference.empty()) << "no reference output for " << name;
        EXPECT_TRUE(ReadAll(outputs.File(name)) == reference) << name << " differs";
    }
}

TEST_F(HostTest, ReturnsOneAndWritesNothingWhenTheInputDoesNotLoad) {
    const fs::path output = outputs.File("out.bmp");
    const std::wstring missing = WidenAscii(CorpusDir + "/no-such-file.bmp");
    EXPECT_EQ(frame(missing.c_str(), output.c_str()), BMPFFrameLoadFailed);
    EXPECT_EQ(frame(nullptr, output.c_str()), BMPFFrameLoadFailed);
    EXPECT_EQ(frame(nullptr, nullptr), BMPFFrameLoadFailed);
    // None of the three failing calls may leave an output file behind.
    EXPECT_FALSE(fs::exists(output));
}

// A full-width solidus is no '/' to the file system: a narrowing that turned
// it into one would reach outputs\a\b.bmp, which a host never named.
TEST_F(HostTest, APathWithACharacterTheCodePageLacksNamesNoFile) {
    const std::wstring input = WidenAscii(CorpusDir + "/bmpsuite/g/pal8.bmp");
    fs::create_directories(outputs.File("a"));
    // The output is one file in the outputs folder whose name contains U+FF0F; framing succeeds
    // but must not create a\b.bmp.
    const std::wstring lookAlike = outputs.File("a").wstring() + L"\uFF0Fb.bmp";
    EXPECT_EQ(frame(input.c_str(), lookAlike.c_str()), BMPFFrameFramed);
    EXPECT_FALSE(fs::exists(outputs.File("a") / "b.bmp"));
    // Real '/' separators would name an existing corpus file, so loading must fail with U+FF0F in
    // their place.
    const std::wstring missing = WidenAscii(CorpusDir + "/bmpsuite") + L"\uFF0Fg\uFF0Fpal8.bmp";
    EXPECT_EQ(frame(missing.c_str(), outputs.File("out.bmp").c_str()), BMPFFrameLoadFailed);
    EXPECT_FALSE(fs::exists(outputs.File("out.bmp")));
}

TEST_F(HostTest, ANonAsciiNameTheCodePageHoldsWorks) {
    const std::wstring input = WidenAscii(CorpusDir + "/bmpsuite/g/pal8.bmp");
    // Only the file name changes, giving a wide path with é that is then read back as the input of
    // the second call.
    const fs::path output = outputs.File("x").replace_filename(L"caf\u00E9.bmp");
    EXPECT_EQ(frame(input.c_str(), output.c_str()), BMPFFrameFramed);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(frame(output.c_str(), outputs.File("again.bmp").c_str()), BMPFFrameFramed);
    EXPECT_TRUE(fs::exists(outputs.File("again.bmp")));
}

TEST_F(HostTest, ReturnsNineHundredNinetyNineForANullOutput) {
    const std::string path = CorpusDir + "/bmpsuite/g/pal8.bmp";
    ASSERT_TRUE(CorpusFileReadable(path)) << "missing corpus file " << path;
    const std::wstring input = WidenAscii(path);
    // Loading succeeds, so a null output still yields the framed result.
    EXPECT_EQ(frame(input.c_str(), nullptr), BMPFFrameFramed);
}
}  // namespace
