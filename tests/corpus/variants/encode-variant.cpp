// Writes one variant of a plain BMP file with the tests' own encoders
// (tests/VariantEncoders.h), for make-variants.py: the variants no common
// image tool here writes. Not part of the build.
//   encode-variant rle IN OUT [deltas]     RLE8 or RLE4 by depth; deltas skip the index of white
//   encode-variant topdown IN OUT          rows top-down (any uncompressed or masked file)
//   encode-variant masks IN OUT RED GREEN BLUE ALPHA HEADER COMPRESSION
//   encode-variant masks-twin IN OUT RED GREEN BLUE ALPHA HEADER COMPRESSION
//   encode-variant os2v1 IN OUT            12-byte OS/2 1.x header
//   encode-variant os2v2 IN OUT SIZE       OS/2 2.x header of SIZE (16 to 39) bytes
//   encode-variant os2v2-twin IN OUT SIZE  the plain twin of that OS/2 2.x file
// The -twin kinds write the plain twin, for the references of the files this
// ImageMagick cannot read.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VariantEncoders.h"

namespace {
std::vector<uint8_t> Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Number(const char* text) { return uint32_t(std::strtoul(text, nullptr, 0)); }

std::vector<uint8_t> Encode(const std::string& kind, const std::vector<uint8_t>& in, int argc, char** argv) {
    if (kind == "rle") {
        PlainFile plain;
        if (!ReadPlain(in, plain)) return {};
        RleOptions options;
        if (argc > 4) {
            options.deltas = true;
            options.unsetIndex = LibraryIndexForWhite(plain);
            options.shortestSkip = 3;
        }
        return EncodeRle(plain, options);
    }
    if (kind == "topdown") return FlipToTopDown(in);
    if ((kind == "masks" || kind == "masks-twin") && argc == 10) {
        MaskLayout layout;
        layout.red = Number(argv[4]);
        layout.green = Number(argv[5]);
        layout.blue = Number(argv[6]);
        layout.alpha = Number(argv[7]);
        layout.headerSize = Number(argv[8]);
        layout.compression = Number(argv[9]);
        return kind == "masks" ? EncodeMasks32(in, layout) : ReduceForMasks32(in, layout);
    }
    if (kind == "os2v1") return EncodeOs2V1(in);
    if (kind == "os2v2" && argc == 5) return EncodeOs2V2(in, Number(argv[4]));
    if (kind == "os2v2-twin" && argc == 5) return ReduceForOs2V2(in, Number(argv[4]));
    return {};
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: encode-variant KIND IN OUT [...]\n");
        return 2;
    }
    const std::vector<uint8_t> out = Encode(argv[1], Read(argv[2]), argc, argv);
    if (out.empty()) {
        std::fprintf(stderr, "encode-variant: %s cannot carry %s\n", argv[1], argv[2]);
        return 1;
    }
    std::ofstream file(argv[3], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file.good() ? 0 : 1;
}
