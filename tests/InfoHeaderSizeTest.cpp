#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "CliSupport.h"
#include "ExportSupport.h"
#include "TestSupport.h"

// An info header shorter than 40 bytes would have its missing fields read
// from the palette: LoadFile and the export refuse each by its size, whatever
// its bytes say. bmpframe reads the OS/2 ones as OS/2 lays them out and
// refuses the others.
namespace {
void PutLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int32_t size) {
    for (int32_t i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// A 4 x 4 8-bit file with an info header of `headerSize` bytes laid out as
// OS/2 writes it: 16-bit width and height at 12 bytes with 3-byte palette
// entries, else 32-bit ones, the rest of the header zero and 4-byte entries.
// The first palette entry is all zeros, which a 40-byte reading would take
// for BI_RGB.
std::vector<uint8_t> ShortHeaderFile(uint32_t headerSize) {
    const bool os2Version1 = headerSize == 12;
    std::vector<uint8_t> info;
    PutLittleEndian(info, headerSize, 4);
    PutLittleEndian(info, 4, os2Version1 ? 2 : 4);
    PutLittleEndian(info, 4, os2Version1 ? 2 : 4);
    PutLittleEndian(info, 1, 2);
    PutLittleEndian(info, 8, 2);
    info.resize(headerSize, 0);
    const int32_t entryBytes = os2Version1 ? 3 : 4;
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t b = 0; b < entryBytes; ++b) info.push_back(b < 3 ? uint8_t(i) : 0);
    const uint32_t offBits = uint32_t(FileHeaderSize + info.size());
    std::vector<uint8_t> file;
    PutLittleEndian(file, BmpSignature, 2);
    PutLittleEndian(file, offBits + 16, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, offBits, 4);
    file.insert(file.end(), info.begin(), info.end());
    for (int32_t i = 0; i < 16; ++i) file.push_back(uint8_t(i * 13));
    return file;
}

struct ShortHeaderCase {
    uint32_t headerSize;
    ReadError error;
    const char* reason;  // bmpframe's, or null where it reads the file as OS/2 writes it
};

void PrintTo(const ShortHeaderCase& c, std::ostream* out) { *out << c.headerSize << "-byte header"; }

class ShortInfoHeader : public testing::TestWithParam<ShortHeaderCase> {};

TEST_P(ShortInfoHeader, IsRefusedByItsSize) {
    const ShortHeaderCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("in.bmp"), ShortHeaderFile(c.headerSize));

    BMPImage image;
    EXPECT_FALSE(image.LoadFile(dir.File("in.bmp").c_str()));
    EXPECT_EQ(image.LastReadError(), c.error) << Message(image.LastReadError());

    EXPECT_EQ(LoadedBMPFFrame()(Wide(dir.File("in.bmp")).c_str(), Wide(dir.File("out.bmp")).c_str()),
              BMPFFrameLoadFailed);

    const ToolRun run = Bmpframe(dir, "in.bmp tool.bmp");
    if (c.reason == nullptr) {
        EXPECT_EQ(run.status, 0) << run.err;
        return;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("bmpframe: in.bmp: ") + c.reason + "\n");
}

// A file that ends inside the 40 bytes first read is named by its header
// size just the same.
TEST_P(ShortInfoHeader, IsRefusedByItsSizeWhenTheFileEndsInsideFortyBytes) {
    std::vector<uint8_t> file = ShortHeaderFile(GetParam().headerSize);
    file.resize(FileHeaderSize + 8);
    TempFile input(file);
    BMPImage image;
    EXPECT_FALSE(image.LoadFile(input.Path()));
    EXPECT_EQ(image.LastReadError(), GetParam().error) << Message(image.LastReadError());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortInfoHeader,
    testing::Values(ShortHeaderCase{12, ReadError::Os2Header, nullptr},
                    ShortHeaderCase{16, ReadError::Os2ShortHeader, nullptr},
                    ShortHeaderCase{39, ReadError::Os2ShortHeader, nullptr},
                    ShortHeaderCase{8, ReadError::ShortInfoHeader, "info header of 8 bytes, which is not read"},
                    ShortHeaderCase{0, ReadError::ShortInfoHeader, "info header of 0 bytes, which is not read"}),
    [](const testing::TestParamInfo<ShortHeaderCase>& testCase) {
        return "Header" + std::to_string(testCase.param.headerSize);
    });

class LongEnoughInfoHeader : public testing::TestWithParam<uint32_t> {};

// From 40 bytes on, headers load as they always have: the pixel and the
// resolution come from where they lie.
TEST_P(LongEnoughInfoHeader, Loads) {
    TempFile file(BmpBuilder().HeaderSize(GetParam()).Resolution(1000, 2000).Rows({10, 20, 30, 0}).Build());
    BMPImage image;
    ASSERT_TRUE(image.LoadFile(file.Path())) << Message(image.LastReadError());
    EXPECT_EQ(image.LastLoadNotes().infoHeaderSize, GetParam());
    EXPECT_EQ(image.xPelsPerMeter, 1000);
    EXPECT_EQ(image.yPelsPerMeter, 2000);
    const ColorQuad pixel = image.PixelAt(0, 0);
    EXPECT_EQ(int(pixel.blue), 10);
    EXPECT_EQ(int(pixel.green), 20);
    EXPECT_EQ(int(pixel.red), 30);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongEnoughInfoHeader, testing::Values(40u, 64u, 108u, 124u),
                         [](const testing::TestParamInfo<uint32_t>& testCase) {
                             return "Header" + std::to_string(testCase.param);
                         });
}  // namespace
