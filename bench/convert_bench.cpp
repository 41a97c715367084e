// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's work inside one process, to set beside its whole runs
// (bench/scripts/convert.sh): a 640x400 16-colour picture decoded and
// written as an indexed PNG at each zlib level, and its 256-pixel
// thumbnail.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "convert/picture_png.h"
#include "convert/thumbnail.h"
#include "picture/picture.h"
#include "png/png_writer.h"

namespace {

std::vector<uint8_t> sample(const char* name) {
    std::ifstream in(std::string(QUELO_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bytes written to a memory stream, as the file would get them.
size_t write(const png::PngImage& image) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    std::string error;
    png::write_png(stream, image, &error);
    std::fclose(stream);
    std::free(buffer);
    return size;
}

void BM_ConvertSunsetToPng(benchmark::State& state) {
    const std::vector<uint8_t> file = sample("sunset.mag");
    size_t bytes = 0;
    for (auto _ : state) {
        picture::Picture picture;
        picture::decode(file.data(), file.size(), &picture);
        png::PngImage image = convert::png_of(picture, false);
        image.compression_level = int(state.range(0));
        bytes = write(image);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_ConvertSunsetToPng)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond);

void BM_ConvertDecodeOnly(benchmark::State& state) {
    const std::vector<uint8_t> file = sample("sunset.mag");
    for (auto _ : state) {
        picture::Picture picture;
        picture::decode(file.data(), file.size(), &picture);
        benchmark::DoNotOptimize(picture.indices.data());
    }
}
BENCHMARK(BM_ConvertDecodeOnly)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailSunset256(benchmark::State& state) {
    const std::vector<uint8_t> file = sample("sunset.mag");
    for (auto _ : state) {
        picture::Picture picture;
        picture::decode(file.data(), file.size(), &picture);
        const convert::Thumbnail thumbnail = convert::make_thumbnail(picture, 256);
        benchmark::DoNotOptimize(write(convert::thumbnail_png(thumbnail, {})));
    }
}
BENCHMARK(BM_ThumbnailSunset256)->Unit(benchmark::kMicrosecond);

}  // namespace
