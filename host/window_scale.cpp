// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host {

namespace {

// A position in the frame for each window pixel along one axis, at the
// window pixel's centre: the frame pixel at or before it and the next one,
// and the weight of the next (0-65536).
struct Tap {
    int first, second, weight;
};

std::vector<Tap> taps(int from, int to) {
    std::vector<Tap> t(static_cast<std::size_t>(to));
    // 16.16 fixed point: (i + 1/2) * from / to - 1/2.
    int64_t step = (int64_t{from} << 16) / to;
    int64_t position = step / 2 - 0x8000;
    for (int i = 0; i < to; ++i, position += step) {
        int64_t p = std::max<int64_t>(position, 0);
        int first = static_cast<int>(std::min<int64_t>(p >> 16, from - 1));
        int second = std::min(first + 1, from - 1);
        int weight = first == from - 1 ? 0 : static_cast<int>(p & 0xFFFF);
        t[static_cast<std::size_t>(i)] = {first, second, weight};
    }
    return t;
}

}  // namespace

void scale_frame(const pc::Frame& frame, int out_width, int out_height, bool smooth,
                 const PixelShifts& shifts, uint32_t* out, std::size_t stride) {
    const int width = frame.width, height = frame.height;
    if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0) return;
    if (frame.rgb.size() < static_cast<std::size_t>(width) * height * 3) return;
    const uint8_t* rgb = frame.rgb.data();
    auto pixel = [&](unsigned r, unsigned g, unsigned b) {
        return (r << shifts.red) | (g << shifts.green) | (b << shifts.blue);
    };
    if (!smooth) {
        // Each frame row that is shown made into window pixels once, then
        // gathered (and whole rows copied where a frame row is shown again).
        std::vector<int> columns(static_cast<std::size_t>(out_width));
        for (int x = 0; x < out_width; ++x)
            columns[static_cast<std::size_t>(x)] = static_cast<int>(int64_t{x} * width / out_width);
        std::vector<uint32_t> converted(static_cast<std::size_t>(width));
        int previous = -1;
        for (int y = 0; y < out_height; ++y) {
            uint32_t* row = out + static_cast<std::size_t>(y) * stride;
            int source = static_cast<int>(int64_t{y} * height / out_height);
            if (source == previous) {
                std::memcpy(row, row - stride, static_cast<std::size_t>(out_width) * 4);
                continue;
            }
            previous = source;
            const uint8_t* in = rgb + static_cast<std::size_t>(source) * width * 3;
            for (int x = 0; x < width; ++x, in += 3)
                converted[static_cast<std::size_t>(x)] = pixel(in[0], in[1], in[2]);
            const uint32_t* from = converted.data();
            const int* column = columns.data();
            for (int x = 0; x < out_width; ++x) row[x] = from[column[x]];
        }
        return;
    }
    std::vector<Tap> across = taps(width, out_width), down = taps(height, out_height);
    for (int y = 0; y < out_height; ++y) {
        const Tap& v = down[static_cast<std::size_t>(y)];
        const uint8_t* top = rgb + static_cast<std::size_t>(v.first) * width * 3;
        const uint8_t* bottom = rgb + static_cast<std::size_t>(v.second) * width * 3;
        uint32_t* row = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < out_width; ++x) {
            const Tap& h = across[static_cast<std::size_t>(x)];
            const uint8_t *a = top + h.first * 3, *b = top + h.second * 3;
            const uint8_t *c = bottom + h.first * 3, *d = bottom + h.second * 3;
            unsigned component[3];
            for (int k = 0; k < 3; ++k) {
                int64_t upper = a[k] * (65536 - h.weight) + b[k] * h.weight;
                int64_t lower = c[k] * (65536 - h.weight) + d[k] * h.weight;
                component[k] = static_cast<unsigned>(
                    (upper * (65536 - v.weight) + lower * v.weight + (int64_t{1} << 31)) >> 32);
            }
            row[x] = pixel(component[0], component[1], component[2]);
        }
    }
}

}  // namespace host
