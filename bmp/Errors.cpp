/*
 * Turns each read or write error into a fixed English sentence for the user. Each function returns
 * a string literal, so the pointer stays valid for the whole program and the caller never frees
 * it.
 */
#include "Errors.h"

const char* Message(ReadError error) {
    // With no default label, every ReadError enumerator has its own case here; an enumerator added
    // later without a case gets the fallback below instead of its own message.
    switch (error) {
    case ReadError::None: return "ok";
    case ReadError::OpenFailed: return "cannot open the file";
    case ReadError::ReadFailed: return "cannot read the file";
    case ReadError::NotBmp: return "not a BMP file";
    case ReadError::TruncatedHeader: return "the file ends inside its headers";
    // CheckHeaderSize picks among these three by biSize: exactly 12 gives Os2Header, 16 to 39
    // gives Os2ShortHeader, and any other value below 40 gives ShortInfoHeader.
    case ReadError::Os2Header: return "OS/2 1.x file (12-byte header), which is not read";
    case ReadError::Os2ShortHeader: return "OS/2 2.x header shorter than 40 bytes, which is not read";
    case ReadError::ShortInfoHeader: return "info header of fewer than 40 bytes, which is not read";
    case ReadError::RleCompressed: return "RLE-compressed file; only uncompressed files are read";
    case ReadError::MasksNotAt16Bits: return "colour masks (BI_BITFIELDS) are only read in 16-bit files";
    case ReadError::UnsupportedCompression: return "unsupported compression (only uncompressed files, and 16-bit colour masks, are read)";
    case ReadError::UnsupportedDepth: return "unsupported bit depth (1, 4, 8, 16, 24 and 32 are read)";
    case ReadError::TopDown: return "top-down file (negative height), which is not read";
    case ReadError::BadSize: return "bad size (width and height must be at least 1)";
    // The figures in this text are written out by hand, not taken from Limits. They describe the
    // three tests CheckSize makes (bits per row, pixel count and LoadBytes), so a change to those
    // limits needs a matching change here.
    case ReadError::TooLarge:
        return "image too large (at most 2^28 pixels, 1088 MiB for the pixels, a pointer per column and the rows "
               "read at once, and depth x width below 2^31)";
    case ReadError::OutOfMemory: return "not enough memory for the image";
    case ReadError::TwoBitPixels: return "2-bit pixels, which are not read (1, 4, 8, 16, 24 and 32 bits are)";
    case ReadError::SixtyFourBitPixels: return "64-bit pixels, which are not read (1, 4, 8, 16, 24 and 32 bits are)";
    case ReadError::JpegInside: return "a JPEG image inside a BMP file, which is not read";
    case ReadError::PngInside: return "a PNG image inside a BMP file, which is not read";
    case ReadError::Huffman1D: return "OS/2 Huffman 1D compression, which is not read";
    case ReadError::Rle24: return "OS/2 RLE24 compression, which is not read";
    case ReadError::UnknownCompression: return "a compression method that BMP files do not have";
    case ReadError::RleAtOtherDepth:
        return "RLE compression at a depth it does not belong to (RLE8 is read at 8 bits, RLE4 at 4 bits)";
    case ReadError::TopDownRle: return "top-down RLE file (negative height), which BMP files do not allow";
    case ReadError::MasksAtOtherDepth:
        return "colour masks (BI_BITFIELDS) at 1, 4, 8 or 24 bits, which are not read (they are at 16 and 32 bits)";
    case ReadError::AlphaMasksNotAt32Bits:
        return "colour and alpha masks (BI_ALPHABITFIELDS) outside a 32-bit file, which are not read";
    case ReadError::Os2V1Depth: return "OS/2 1.x file at a depth other than 1, 4, 8 and 24 bits, which is not read";
    case ReadError::HeldRowsOutOfMemory:
        return "not enough memory to hold the rows of a top-down file read from a pipe and written to a pipe "
               "(give a file as the input or the output)";
    }
    // Every named ReadError value returns above, so only a value outside the enumerators gets
    // here, such as an integer cast to ReadError.
    return "unknown error";
}

const char* Message(WriteError error) {
    switch (error) {
    case WriteError::None: return "ok";
    case WriteError::OpenFailed: return "cannot create the file";
    case WriteError::WriteFailed: return "write failed";
    case WriteError::CloseFailed: return "closing the file failed";
    case WriteError::UnsupportedDepth: return "the image's bit depth cannot be written";
    case WriteError::TooLarge: return "image too large for a BMP file";
    case WriteError::OutOfMemory: return "not enough memory to write the file";
    }
    // As with ReadError, only a value outside WriteError's seven enumerators reaches this line.
    return "unknown error";
}
