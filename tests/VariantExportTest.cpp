// The exported function and LoadFile do not read the variants bmpframe
// reads: the export returns 1 for each and writes nothing, and LoadFile
// gives the reason it gave before bmpframe read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "ExportSupport.h"
#include "TestSupport.h"
#include "VariantEncoders.h"

namespace {
// One encoded variant, a label that every failure message carries, and the ReadError that
// BMPImage::LoadFile is expected to report for it.
struct VariantFile {
    std::string name;
    std::vector<uint8_t> bytes;
    ReadError loadFileReason;
};

// An 11 x 5 picture with a palette of 2^depth entries at 8 bits and below, each entry computed
// from its index and cut to a byte. At 8 bits the pixel bytes take only the values 0 to 5, so runs
// occur. At other depths the bytes follow i * 37 % 251, padding included.
PlainFile Picture(int32_t depth) {
    PlainFile plain;
    plain.bitCount = uint16_t(depth);
    plain.width = 11;
    plain.height = 5;
    for (int32_t i = 0; depth <= 8 && i < (1 << depth); ++i)
        plain.palette.push_back(ColorQuad{uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i), 0});
    plain.rows.resize(size_t(plain.RowBytes() * plain.height));
    for (size_t i = 0; i < plain.rows.size(); ++i) plain.rows[i] = uint8_t(depth == 8 ? i % 6 : i * 37 % 251);
    return plain;
}

// Pairs each encoder's output with the reason LoadFile gives for it. The delta options skip index
// 2, which the 8-bit picture holds among its values 0 to 5, so the stream really holds deltas.
std::vector<VariantFile> EncodedVariants() {
    std::vector<VariantFile> files;
    RleOptions deltas;
    deltas.deltas = true;
    deltas.unsetIndex = 2;
    files.push_back({"RLE8", EncodeRle(Picture(8)), ReadError::RleCompressed});
    files.push_back({"RLE8 with deltas", EncodeRle(Picture(8), deltas), ReadError::RleCompressed});
    files.push_back({"RLE4", EncodeRle(Picture(4)), ReadError::RleCompressed});
    for (int32_t depth : {1, 4, 8, 16, 24, 32})
        files.push_back({"top-down at " + std::to_string(depth) + " bits", FlipToTopDown(WritePlain(Picture(depth))),
                         ReadError::TopDown});
    // Both layouts start from MaskLayout's defaults. The alpha one changes the compression and is
    // expected to be refused as an unsupported compression, while the BI_BITFIELDS ones at 32 bits
    // report MasksNotAt16Bits.
    MaskLayout alpha;
    alpha.alpha = 0xFF000000;
    alpha.compression = BI_ALPHABITFIELDS;
    MaskLayout tenBits;
    tenBits.red = 0x3FF00000;
    tenBits.green = 0x000FFC00;
    tenBits.blue = 0x000003FF;
    tenBits.headerSize = V4InfoHeaderSize;
    files.push_back({"32-bit standard masks", EncodeMasks32(Picture(32), MaskLayout()), ReadError::MasksNotAt16Bits});
    files.push_back({"32-bit masks with alpha", EncodeMasks32(Picture(32), alpha), ReadError::UnsupportedCompression});
    files.push_back({"32-bit 10-bit masks", EncodeMasks32(Picture(32), tenBits), ReadError::MasksNotAt16Bits});
    for (int32_t depth : {1, 4, 8, 24})
        files.push_back({"OS/2 1.x at " + std::to_string(depth) + " bits", EncodeOs2V1(Picture(depth)),
                         ReadError::Os2Header});
    // Every OS/2 2.x header size tried here, from 16 up to 39 bytes, is expected to give the one
    // reason Os2ShortHeader.
    for (uint32_t size : {16, 24, 39})
        files.push_back({"OS/2 2.x header of " + std::to_string(size) + " bytes", EncodeOs2V2(Picture(8), size),
                         ReadError::Os2ShortHeader});
    return files;
}

// Every iteration rewrites in.bmp and reuses one output path. Checking that out.bmp is absent
// after each call shows that no refused file left output behind.
TEST(VariantsByTheExport, AreRefusedWithLoadFilesReasonAndWriteNothing) {
    TempDir dir;
    const std::string output = dir.File("out.bmp");
    for (const VariantFile& file : EncodedVariants()) {
        // An empty file would mean the encoder refused the picture, and then the checks below
        // would test nothing.
        ASSERT_FALSE(file.bytes.empty()) << file.name;
        const std::string input = dir.File("in.bmp");
        WriteBytes(input, file.bytes);
        EXPECT_EQ(LoadedBMPFFrame()(Wide(input).c_str(), Wide(output).c_str()), BMPFFrameLoadFailed) << file.name;
        EXPECT_FALSE(FileExists(output)) << file.name;
        BMPImage image;
        EXPECT_FALSE(image.LoadFile(input.c_str())) << file.name;
        EXPECT_EQ(image.LastReadError(), file.loadFileReason) << file.name << ": " << Message(image.LastReadError());
    }
}

// The real files of these kinds kept with the project's test data.
TEST(VariantsByTheExport, RefuseEveryRealVariantFile) {
    // Every .bmp in the corpus's variants folder must fail the export and leave no output. The
    // count of files checked must be above zero, so an empty folder fails the test instead of
    // passing with no checks.
    const std::filesystem::path folder = std::filesystem::path(VELMORA_CORPUS_DIR) / "variants";
    TempDir dir;
    const std::string output = dir.File("out.bmp");
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".bmp") continue;
        ++files;
        EXPECT_EQ(LoadedBMPFFrame()(Wide(entry.path().string()).c_str(), Wide(output).c_str()), BMPFFrameLoadFailed)
            << entry.path();
        EXPECT_FALSE(FileExists(output)) << entry.path();
    }
    EXPECT_GT(files, 0);
}
}  // namespace
