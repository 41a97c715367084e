// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer at each libdeflate level, on what the programs write: the
// screens QUELO shows (indexed, 4 bits a pixel: the png: snapshots and F12
// screenshots) and the pictures at their own size (quelo-convert), each
// benchmark taking the pictures of the samples, ../shared/independent-pictures
// and ../shared/real-pictures in rotation, a different one each iteration.
// The counter png_bytes is the mean size of a file.  Also the RGB form of
// the screens at the chosen level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/picture_png.h"
#include "pc/machine.h"
#include "picture/picture.h"
#include "png/png_writer.h"
#include "viewer/quelo.h"

namespace {

std::vector<std::string> picture_files() {
    std::vector<std::string> files;
    const std::string root = QUELO_SOURCE_DIR;
    for (const std::string& dir : {root + "/samples", root + "/../shared/independent-pictures",
                                   root + "/../shared/real-pictures"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".mag" || ext == ".mki") files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What QUELO leaves on the screen after showing the picture, on VGA for
// pictures up to 640 wide and on 1280x1024 for the others.
bool show(const std::string& path, int width) {
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    std::vector<std::string> words = {"quelo", "-i", "-r", "-w0"};
    if (width > 640) words.push_back("-#262");
    words.push_back(path);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return quelo_main(static_cast<int>(words.size()), argv.data()) == 0;
}

struct Rotation {
    std::vector<picture::Picture> pictures;
    std::vector<pc::IndexedFrame> screens;
    std::vector<pc::Frame> rgb_screens;
};

const Rotation& rotation() {
    static const Rotation r = [] {
        Rotation r;
        for (const std::string& path : picture_files()) {
            std::vector<uint8_t> file = read(path);
            picture::Picture p;
            if (!picture::decode(file.data(), file.size(), &p)) continue;
            if (!show(path, p.header.width)) continue;
            r.screens.emplace_back();
            r.rgb_screens.emplace_back();
            pc::render_indexed(r.screens.back());
            pc::render(r.rgb_screens.back());
            r.pictures.push_back(std::move(p));
        }
        return r;
    }();
    return r;
}

template <typename Image>
void encode_in_rotation(benchmark::State& state, const std::vector<Image>& images) {
    if (images.empty()) return state.SkipWithError("no pictures");
    std::vector<uint8_t> file;
    std::string error;
    size_t i = 0;
    for (auto _ : state) {
        png::PngImage image = images[i++ % images.size()];
        image.compression_level = int(state.range(0));
        if (!png::encode_png(image, &file, &error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(file.data());
    }
    // The mean size over the whole rotation, whatever the iterations took.
    size_t bytes = 0;
    for (png::PngImage image : images) {
        image.compression_level = int(state.range(0));
        png::encode_png(image, &file, &error);
        bytes += file.size();
    }
    state.counters["png_bytes"] = double(bytes) / double(images.size());
    state.counters["pictures"] = double(images.size());
}

std::vector<png::PngImage> screen_images() {
    std::vector<png::PngImage> images;
    for (const pc::IndexedFrame& f : rotation().screens) {
        png::PngImage image;
        image.width = f.width;
        image.height = f.height;
        image.pixels = f.pixels.data();
        image.row_stride = size_t(f.stride);
        image.palette = &f.palette[0][0];
        image.palette_size = 16;
        image.packed_4_bits = true;
        images.push_back(image);
    }
    return images;
}

void BM_PngScreen(benchmark::State& state) {
    static const std::vector<png::PngImage> images = screen_images();
    encode_in_rotation(state, images);
}
BENCHMARK(BM_PngScreen)->DenseRange(0, 12)->ArgName("level")->Unit(benchmark::kMicrosecond);

void BM_PngPicture(benchmark::State& state) {
    static const std::vector<png::PngImage> images = [] {
        std::vector<png::PngImage> images;
        for (const picture::Picture& p : rotation().pictures)
            images.push_back(convert::png_of(p, false));
        return images;
    }();
    encode_in_rotation(state, images);
}
BENCHMARK(BM_PngPicture)->DenseRange(0, 12)->ArgName("level")->Unit(benchmark::kMicrosecond);

void BM_PngScreenRgb(benchmark::State& state) {
    static const std::vector<png::PngImage> images = [] {
        std::vector<png::PngImage> images;
        for (const pc::Frame& f : rotation().rgb_screens) {
            png::PngImage image;
            image.width = f.width;
            image.height = f.height;
            image.pixels = f.rgb.data();
            image.row_stride = size_t(f.width) * 3;
            images.push_back(image);
        }
        return images;
    }();
    encode_in_rotation(state, images);
}
BENCHMARK(BM_PngScreenRgb)
    ->Arg(png::png_compression_level)
    ->ArgName("level")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
