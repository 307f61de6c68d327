#pragma once

// Why the last LoadFile refused a file, or bmpframe one it reads beyond
// LoadFile's. LoadFile itself answers only true or false.
enum class ReadError {
    None,
    OpenFailed,
    ReadFailed,
    NotBmp,
    TruncatedHeader,
    Os2Header,
    Os2ShortHeader,
    ShortInfoHeader,
    RleCompressed,
    MasksNotAt16Bits,
    UnsupportedCompression,
    UnsupportedDepth,
    TopDown,
    BadSize,
    TooLarge,
    OutOfMemory,
    // What bmpframe still refuses of the files it reads beyond LoadFile's.
    TwoBitPixels,
    SixtyFourBitPixels,
    JpegInside,
    PngInside,
    Huffman1D,
    Rle24,
    UnknownCompression,
    RleAtOtherDepth,
    TopDownRle,
    MasksAtOtherDepth,
    AlphaMasksNotAt32Bits,
    Os2V1Depth,
    HeldRowsOutOfMemory,
};

// Why the last SaveFile failed.
enum class WriteError {
    None,
    OpenFailed,
    WriteFailed,
    CloseFailed,
    UnsupportedDepth,
    TooLarge,
    OutOfMemory,
};

const char* Message(ReadError error);
const char* Message(WriteError error);
