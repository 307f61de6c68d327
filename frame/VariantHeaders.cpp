/*
 * Reads the headers of every kind of file bmpframe accepts into the twin's fields, in a fixed
 * order: file header and size, the rest of the info header as its size says, the kind check, the
 * depth, the height made positive, the size limits, then palette and masks, leaving input at the
 * rows. The compression field takes its OS/2 meanings for every header that is not Windows kind,
 * and for a 64-byte one.
 */
#include "VariantHeaders.h"

#include "HeaderReader.h"
#include "Os2Headers.h"

namespace {
// What the compression field names that is never read.
ReadError UnreadCompression(uint32_t compression, bool os2) {
    // Under OS/2 meanings value 3 is Huffman 1D and 4 is RLE24, both refused; 0 to 2 pass as under
    // Windows.
    if (os2) {
        if (compression == BI_BITFIELDS) return ReadError::Huffman1D;
        if (compression == BI_JPEG) return ReadError::Rle24;
        if (compression > BI_JPEG) return ReadError::UnknownCompression;
        return ReadError::None;
    }
    if (compression == BI_JPEG) return ReadError::JpegInside;
    if (compression == BI_PNG) return ReadError::PngInside;
    // Values up to BI_ALPHABITFIELDS pass here; whether they fit the depth is checked by
    // CheckVariantKind.
    if (compression > BI_ALPHABITFIELDS) return ReadError::UnknownCompression;
    return ReadError::None;
}

ReadError UnreadDepth(int32_t depth, HeaderKind header) {
    // Depths 2 and 64 get their own errors before the general check would call them unsupported.
    if (depth == 2) return ReadError::TwoBitPixels;
    if (depth == 64) return ReadError::SixtyFourBitPixels;
    if (!IsSupportedDepth(depth)) return ReadError::UnsupportedDepth;
    if (header == HeaderKind::Os2V1 && (depth == 16 || depth == 32)) return ReadError::Os2V1Depth;
    return ReadError::None;
}

// The fields after biSize, as the header's size says they lie.
ReadError ReadInfoHeaderOfAnySize(FileInput& input, InfoHeader& info, HeaderKind& header) {
    // Sizes are tried from the largest range down, so each size meets one branch; a Windows header
    // that ends early is TruncatedHeader unless the read itself failed.
    if (info.biSize >= InfoHeaderSize) {
        header = HeaderKind::Windows;
        if (ReadInfoFields(input, info)) return ReadError::None;
        return input.Failed() ? ReadError::ReadFailed : ReadError::TruncatedHeader;
    }
    if (info.biSize == Os2InfoHeaderSize) {
        header = HeaderKind::Os2V1;
        return ReadOs2V1Fields(input, info);
    }
    if (info.biSize >= Os2ShortestInfoHeaderSize) {
        header = HeaderKind::Os2V2Short;
        return ReadOs2V2ShortFields(input, info);
    }
    return CheckHeaderSize(info);
}

// The twin's rows run bottom up.
ReadError TurnTopDown(InfoHeader& info) {
    if (info.biHeight >= 0) return ReadError::None;
    if (info.biHeight == INT32_MIN) return ReadError::TooLarge;  // 2^31 rows: no int32_t holds the count
    // CheckVariantKind must run before this, since it reads the sign as topDown; a height of -5
    // becomes 5.
    info.biHeight = -info.biHeight;
    return ReadError::None;
}
}  // namespace

std::string Variant::Name() const {
    std::string name;
    // Parts are joined with ", ": an RLE8 file with a short OS/2 2.x header is named "short OS/2
    // 2.x header, RLE8".
    const auto add = [&name](const char* part) { name += (name.empty() ? "" : ", ") + std::string(part); };
    if (header == HeaderKind::Os2V1) add("OS/2 1.x header");
    if (header == HeaderKind::Os2V2Short) add("short OS/2 2.x header");
    if (rle == BI_RLE8) add("RLE8");
    if (rle == BI_RLE4) add("RLE4");
    if (masks32) add("32-bit colour masks");
    if (topDown) add("top-down rows");
    return name;
}

ReadError CheckVariantKind(const InfoHeader& info, HeaderKind header, Variant& variant) {
    // header and topDown are set before the early return, so a plain file gets them too; rle and
    // masks32 are left as they were for it.
    variant.header = header;
    variant.topDown = info.biHeight < 0;
    if (header == HeaderKind::Windows && CheckKind(info) == ReadError::None) return ReadError::None;
    const uint32_t compression = info.biCompression;
    const int32_t depth = info.biBitCount;
    // A 64-byte header is Windows kind, but its compression field takes the OS/2 meanings.
    const bool os2 = header != HeaderKind::Windows || info.biSize == Os2Version2InfoHeaderSize;
    // Compression is checked before depth, so a file wrong in both gets the compression error.
    const ReadError unread = UnreadCompression(compression, os2);
    if (unread != ReadError::None) return unread;
    const ReadError badDepth = UnreadDepth(depth, header);
    if (badDepth != ReadError::None) return badDepth;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (depth != (compression == BI_RLE8 ? 8 : 4)) return ReadError::RleAtOtherDepth;
        if (variant.topDown) return ReadError::TopDownRle;
        variant.rle = compression;
    } else if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        if (compression == BI_ALPHABITFIELDS && depth != 32) return ReadError::AlphaMasksNotAt32Bits;
        if (depth != 16 && depth != 32) return ReadError::MasksAtOtherDepth;
        // At 16 bits masks32 stays false; those masks are read into masks16 by
        // ReadPaletteAndMasks.
        variant.masks32 = depth == 32;
    }
    return ReadError::None;
}

ReadError ReadVariantUpToRows(FileInput& input, BMPImage& image, VariantFront& front, BMPImage::LoadNotes& notes) {
    FileHeader fileHeader;
    InfoHeader& info = front.info;
    ReadError error = ReadFileHeaderAndSize(input, fileHeader, info);
    notes.infoHeaderSize = info.biSize;  // names a header too short to be read
    if (error != ReadError::None) return error;
    HeaderKind header = HeaderKind::Windows;
    error = ReadInfoHeaderOfAnySize(input, info, header);
    if (error != ReadError::None) return error;
    // The resolution is copied before the kind check, so it is set even when the file is then
    // refused.
    image.xPelsPerMeter = info.biXPelsPerMeter;
    image.yPelsPerMeter = info.biYPelsPerMeter;
    error = CheckVariantKind(info, header, front.variant);
    if (error != ReadError::None) return error;
    if (!image.SetDepth(info.biBitCount)) return ReadError::OutOfMemory;
    error = TurnTopDown(info);
    // CheckSize runs after TurnTopDown, so it sees the twin's positive height.
    if (error == ReadError::None) error = CheckSize(info);
    if (error != ReadError::None) return error;

    if (header == HeaderKind::Os2V1) {
        ReadOs2V1Palette(input, fileHeader, image);
    } else {
        const LongHeaderFields longHeader = ReadPaletteAndMasks(input, fileHeader, info, image, front.masks16, notes);
        // 32-bit masks are read only when CheckVariantKind set masks32, after the palette and the
        // 16-bit masks.
        if (front.variant.masks32) front.masks32 = ReadMasks32(input, fileHeader, info, longHeader);
    }
    // Skipping to bfOffBits leaves input at the first row whatever lies between the masks and the
    // rows.
    input.SkipTo(fileHeader.bfOffBits);
    return ReadError::None;
}
