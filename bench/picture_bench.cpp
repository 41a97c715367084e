// SPDX-License-Identifier: GPL-3.0-or-later
// The picture library on one core, on every picture of the rotation, cold
// (bench/pictures.h):
//   picture_decode/P    decode() of a file image just read to indices
//   read_write_bound/P  the floor of any decoder: the file image read once
//                       and the indices written once (an uninitialised
//                       block of the picture's size filled with a byte that
//                       depends on every byte of the file)
//   picture_to_rgb/P    to_rgb() with 200-line rows doubled, into a vector
//                       kept from call to call (the conversion, not the
//                       allocator)
//   picture_to_rgba/P   quelo_picture_to_rgb with alpha, as the plug-ins
//                       call it, into a kept buffer
// Between two timed runs the next pictures of the rotation are decoded (and
// converted, for the conversions).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/pictures.h"
#include "picture/picture.h"
#include "picture/quelo_picture.h"

namespace {

using bench::rotation;

picture::Picture decoded(size_t index) {
    const std::vector<uint8_t>& file = rotation()[index].file;
    picture::Picture out;
    picture::decode(file.data(), file.size(), &out);
    return out;
}

// The warm-up of every benchmark here: another picture decoded as the
// timed ones are.
void decode_once(size_t index) {
    const std::vector<uint8_t> image = rotation()[index].file;
    picture::Picture out;
    picture::decode(image.data(), image.size(), &out);
    benchmark::DoNotOptimize(out.indices.data());
}

void picture_decode(benchmark::State& state, size_t index) {
    std::vector<uint8_t> image;
    auto decode = [&] {
        picture::Picture out;
        picture::Result r = picture::decode(image.data(), image.size(), &out);
        if (!r || out.damaged) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.indices.data());
    };
    bench::cold(
        state, index, decode_once, [&] { image = rotation()[index].file; }, decode);
}

void read_write_bound(benchmark::State& state, size_t index) {
    std::vector<uint8_t> image;
    size_t pixels = 0;
    auto read = [&](size_t i) {
        image = rotation()[i].file;
        pixels = size_t(rotation()[i].width) * size_t(rotation()[i].height);
    };
    auto bound = [&] {
        uint64_t sum = 0;
        const size_t words = image.size() / 8;
        for (size_t w = 0; w < words; ++w) {
            uint64_t v;
            std::memcpy(&v, image.data() + 8 * w, 8);
            sum += v;
        }
        for (size_t i = 8 * words; i < image.size(); ++i) sum += image[i];
        std::unique_ptr<uint8_t[]> indices(new uint8_t[pixels]);
        std::memset(indices.get(), int(sum % 251), pixels);
        benchmark::DoNotOptimize(indices.get());
        benchmark::ClobberMemory();
    };
    bench::cold(
        state, index, decode_once, [&] { read(index); }, bound);
}

void picture_to_rgb(benchmark::State& state, size_t index) {
    std::vector<picture::Picture> pictures;
    for (size_t i = 0; i < rotation().size(); ++i) pictures.push_back(decoded(i));
    std::vector<uint8_t> rgb, others;
    bench::cold(
        state, index,
        [&](size_t i) {
            decode_once(i);
            picture::to_rgb(pictures[i], true, &others);
        },
        [] {},
        [&] {
            picture::to_rgb(pictures[index], true, &rgb);
            benchmark::DoNotOptimize(rgb.data());
        });
}

struct CPicture {
    quelo_picture* picture = nullptr;
    size_t bytes = 0, stride = 0;
};

void picture_to_rgba(benchmark::State& state, size_t index) {
    std::vector<CPicture> pictures;
    size_t largest = 0;
    for (const bench::RotationPicture& p : rotation()) {
        CPicture c;
        c.picture = quelo_picture_decode(p.file.data(), p.file.size(), 0, nullptr, 0);
        c.stride = 4 * size_t(p.width);
        c.bytes = c.stride * size_t(quelo_picture_display_height(c.picture, 1));
        largest = std::max(largest, c.bytes);
        pictures.push_back(c);
    }
    std::vector<uint8_t> rgba(largest), others(largest);
    bench::cold(
        state, index,
        [&](size_t i) {
            decode_once(i);
            quelo_picture_to_rgb(pictures[i].picture, 1, 1, others.data(), pictures[i].stride);
        },
        [] {},
        [&] {
            quelo_picture_to_rgb(pictures[index].picture, 1, 1, rgba.data(),
                                 pictures[index].stride);
            benchmark::DoNotOptimize(rgba.data());
        });
    for (CPicture& c : pictures) quelo_picture_free(c.picture);
}

const int registered = [] {
    bench::register_each("picture_decode", picture_decode);
    bench::register_each("read_write_bound", read_write_bound);
    bench::register_each("picture_to_rgb", picture_to_rgb);
    bench::register_each("picture_to_rgba", picture_to_rgba);
    return 0;
}();

}  // namespace
