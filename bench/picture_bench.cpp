// The picture library on one core: a 640x400 16-colour MAG picture and a
// 1024x1024 256-colour one decoded to indices, an MKI picture, and a
// 640x400 picture to RGB.  The pictures are the same kind as the viewer's
// decoder benchmarks use: flat areas, repeated patterns and noise.
#include <benchmark/benchmark.h>

#include <vector>

#include "picture/picture.h"
#include "tools/magenc/magenc.h"

namespace {

magenc::Picture drawing(int width, int height, bool colours_256) {
    magenc::Picture p;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    const int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({uint8_t(i * 37), uint8_t(i * 73 + 5), uint8_t(i * 151 + 90)});
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t state = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345;
            const int area = (x / 64 + y / 48) % 4;
            const uint32_t v = area == 0   ? (x / 64) * 3 + (y / 48)  // flat
                               : area == 1 ? (x / 4 + y / 4) * 5      // diagonal stripes
                               : area == 2 ? x * 7 + (y / 2) * 3      // repeated columns
                                           : state >> 16;             // noise
            p.pixels[static_cast<size_t>(y) * width + x] = uint8_t(v % colours);
        }
    return p;
}

void decode_file(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        picture::Picture out;
        picture::Result r = picture::decode(file.data(), file.size(), &out);
        if (!r || out.damaged) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.indices.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_PictureMag640x400x16(benchmark::State& state) {
    decode_file(state, magenc::encode(drawing(640, 400, false)));
}
BENCHMARK(BM_PictureMag640x400x16)->Unit(benchmark::kMicrosecond);

void BM_PictureMag1024x1024x256(benchmark::State& state) {
    decode_file(state, magenc::encode(drawing(1024, 1024, true)));
}
BENCHMARK(BM_PictureMag1024x1024x256)->Unit(benchmark::kMicrosecond);

void BM_PictureMki640x400(benchmark::State& state) {
    const magenc::Picture p = drawing(640, 400, false);
    magenc::MkiPicture m;
    m.kind_b = state.range(0) != 0;
    m.palette = p.palette;
    m.pixels = p.pixels;
    decode_file(state, magenc::encode_mki(m));
}
BENCHMARK(BM_PictureMki640x400)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PictureToRgb640x400(benchmark::State& state) {
    const std::vector<uint8_t> file = magenc::encode(drawing(640, 400, false));
    picture::Picture picture;
    picture::decode(file.data(), file.size(), &picture);
    std::vector<uint8_t> rgb;
    for (auto _ : state) {
        picture::to_rgb(picture, true, &rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_PictureToRgb640x400)->Unit(benchmark::kMicrosecond);

}  // namespace
