// Micro benchmarks of the pieces a load, frame and save is made of: the row
// decoders and encoders, the frame effect and the nearest palette index.
// Rows are 8000 pixels wide, as in the end-to-end benchmark.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BMPImage.h"
#include "CircularFrame.h"
#include "PaletteIndexCache.h"
#include "PixelCodec.h"

namespace {
constexpr int32_t Width = 8000;

std::vector<uint8_t> RandomBytes(size_t count) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

std::vector<ColorQuad> RandomPalette() {
    std::mt19937 random(11);
    std::vector<ColorQuad> palette(256);
    for (ColorQuad& entry : palette) entry = ColorQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return palette;
}

// A paletted image whose palette is random, and a row of its own colours.
BMPImage PalettedImage(int32_t depth) {
    BMPImage image;
    image.SetDepth(depth);
    const std::vector<ColorQuad> palette = RandomPalette();
    for (int32_t i = 0; i < image.ColorCount(); ++i) image.SetPaletteColor(i, palette[size_t(i)]);
    return image;
}

std::vector<ColorQuad> RowOfPaletteColours(const BMPImage& image) {
    std::mt19937 random(13);
    std::vector<ColorQuad> row(Width);
    for (ColorQuad& pixel : row) pixel = image.PaletteColor(int32_t(random() % uint32_t(image.ColorCount())));
    return row;
}

void Finish(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * Width); }

using Decoder = void (*)(const uint8_t*, int32_t, int32_t, const CodecTables&, PixelRun);
using Encoder = void (*)(ConstPixelRun, int32_t, int32_t, const CodecTables&, uint8_t*);

// One row of random file bytes into a row of pixels, through a random
// palette at 1, 4 and 8 bits and a table of random colours at 16.
template <int32_t Depth, Decoder Decode>
void DecodeRow(benchmark::State& state) {
    const std::vector<uint8_t> in = RandomBytes(size_t(Width) * 4);
    std::vector<ColorQuad> colours = RandomPalette();
    if (Depth == 16) {
        colours.resize(65536);
        const std::vector<uint8_t> colourBytes = RandomBytes(colours.size() * 4);
        std::memcpy(colours.data(), colourBytes.data(), colourBytes.size());
    }
    std::vector<ColorQuad> row(Width);
    CodecTables tables;
    tables.width = Width;
    tables.colours = colours.data();
    // Called through a pointer, as a caller in another file calls it: the
    // codec is measured alone, not inlined into this loop.
    const Decoder volatile decode = Decode;
    for (auto _ : state) {
        decode(in.data(), 0, Width, tables, PixelRun{row.data(), 1});
        benchmark::DoNotOptimize(row.data());
    }
    Finish(state);
}
BENCHMARK(DecodeRow<1, Codec1::DecodeRun>)->Name("Decode1");
BENCHMARK(DecodeRow<4, Codec4::DecodeRun>)->Name("Decode4");
BENCHMARK(DecodeRow<8, Codec8::DecodeRun>)->Name("Decode8");
BENCHMARK(DecodeRow<16, Codec16::DecodeRun>)->Name("Decode16");
BENCHMARK(DecodeRow<24, Codec24::DecodeRun>)->Name("Decode24");
BENCHMARK(DecodeRow<32, Codec32::DecodeRun>)->Name("Decode32");

// A row of the palette's own colours (random colours at 16 bits and more)
// into file bytes.
template <int32_t Depth, Encoder Encode>
void EncodeRow(benchmark::State& state) {
    const BMPImage image = PalettedImage(IsPaletted(Depth) ? Depth : 8);
    std::vector<ColorQuad> row = RowOfPaletteColours(image);
    if (!IsPaletted(Depth)) {
        const std::vector<uint8_t> bytes = RandomBytes(size_t(Width) * 4);
        std::memcpy(row.data(), bytes.data(), bytes.size());
    }
    std::vector<uint8_t> out(size_t(Width) * 4);
    PaletteIndexCache indices(image);
    CodecTables tables;
    tables.width = Width;
    tables.indices = &indices;
    const Encoder volatile encode = Encode;  // as for the decoders above
    for (auto _ : state) {
        encode(ConstPixelRun{row.data(), 1}, 0, Width, tables, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(EncodeRow<1, Codec1::EncodePlain>)->Name("Encode1Plain");
BENCHMARK(EncodeRow<1, Codec1::Encode>)->Name("Encode1");
BENCHMARK(EncodeRow<4, Codec4::Encode>)->Name("Encode4");
BENCHMARK(EncodeRow<8, Codec8::Encode>)->Name("Encode8");
BENCHMARK(EncodeRow<16, Codec16::Encode>)->Name("Encode16");
BENCHMARK(EncodeRow<24, Codec24::EncodePlain>)->Name("Encode24Plain");
BENCHMARK(EncodeRow<24, Codec24::Encode>)->Name("Encode24");
BENCHMARK(EncodeRow<32, Codec32::Encode>)->Name("Encode32");

void NearestPaletteIndexUncached(benchmark::State& state) {
    const BMPImage image = PalettedImage(8);
    const std::vector<ColorQuad> row = RowOfPaletteColours(image);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.NearestPaletteIndex(row[i]));
        i = (i + 1) % row.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(NearestPaletteIndexUncached);

void NearestPaletteIndexCached(benchmark::State& state) {
    const BMPImage image = PalettedImage(8);
    const std::vector<ColorQuad> row = RowOfPaletteColours(image);
    PaletteIndexCache indices(image);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(indices.IndexOf(row[i]));
        i = (i + 1) % row.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(NearestPaletteIndexCached);

// The whole frame over a square image: the corners turn black.
void CircularFrame(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    BMPImage image;
    image.SetDimensions(side, side);
    for (auto _ : state) {
        ApplyCircularFrame(image);
        benchmark::DoNotOptimize(image.columns[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(CircularFrame)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
