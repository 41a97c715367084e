// SPDX-License-Identifier: GPL-3.0-or-later
#include "scale/scale.h"

#include <algorithm>
#include <vector>

namespace scale {
namespace {

// Old pixels against new ones along one axis, in units of 1 / (old * new):
// old pixel i covers [i * n, (i + 1) * n), new pixel j covers
// [j * o, (j + 1) * o), so every overlap is a whole number; the overlaps of
// a new pixel add up to o.  Made smaller (n <= o), an old pixel overlaps
// one new pixel or two neighbours.
struct Share {
    uint32_t to;      // the first new pixel it overlaps
    uint32_t first;   // its overlap with that one
    uint32_t second;  // and with the next (0: none)
};

std::vector<Share> shares(int old_size, int new_size) {
    std::vector<Share> result(static_cast<size_t>(old_size));
    const uint64_t o = uint64_t(old_size), n = uint64_t(new_size);
    for (uint64_t i = 0; i < o; ++i) {
        const uint64_t begin = i * n, end = begin + n;
        const uint64_t to = begin / o, boundary = (to + 1) * o;
        result[i] = {uint32_t(to), uint32_t(std::min(end, boundary) - begin),
                     uint32_t(end > boundary ? end - boundary : 0)};
    }
    return result;
}

// The old pixels a new one covers along one axis: the first and the last
// in part (first_weight and last_weight of their n), those between whole.
struct Run {
    uint32_t first, last;
    uint32_t first_weight, last_weight;  // last_weight: 0 when last == first
};

std::vector<Run> runs(int old_size, int new_size) {
    std::vector<Run> result(static_cast<size_t>(new_size));
    const uint64_t o = uint64_t(old_size), n = uint64_t(new_size);
    for (uint64_t j = 0; j < n; ++j) {
        const uint64_t begin = j * o, end = begin + o;
        const uint64_t first = begin / n, last = (end - 1) / n;
        Run& run = result[j];
        run.first = uint32_t(first);
        run.last = uint32_t(last);
        run.first_weight = uint32_t(std::min((first + 1) * n, end) - begin);
        run.last_weight = last > first ? uint32_t(end - last * n) : 0;
    }
    return result;
}

}  // namespace

void fit_within(int width, int height, int size, int* new_width, int* new_height) {
    *new_width = width;
    *new_height = height;
    if (size <= 0 || (width <= size && height <= size)) return;
    if (width >= height) {
        *new_width = size;
        *new_height = int(std::max<int64_t>(1, (int64_t(height) * size + width / 2) / width));
    } else {
        *new_height = size;
        *new_width = int(std::max<int64_t>(1, (int64_t(width) * size + height / 2) / height));
    }
}

void box_scale(const RowSource& source, int width, int height, int new_width, int new_height,
               uint8_t* out, size_t stride) {
    const std::vector<Run> across = runs(width, new_width);
    const std::vector<Share> down = shares(height, new_height);
    const uint32_t whole = uint32_t(new_width);  // the weight of an old pixel covered whole
    std::vector<uint8_t> old_row(size_t(width) * 3);
    // One old row across: at most 255 * width each.
    std::vector<uint32_t> row(size_t(new_width) * 3);
    // The new rows an old row adds to: this one and the next.
    std::vector<uint64_t> sum(size_t(new_width) * 3), next(size_t(new_width) * 3);
    // Divided by width * height, the weights' total, and rounded to the
    // nearest: by a multiplication in double, far cheaper than a division
    // and as exact (the sums stay below 2^53), but that a quotient of
    // exactly a half may go either way.
    const double scale = 1.0 / (double(width) * double(height));
    int current = 0;
    auto finish = [&](int j) {
        uint8_t* out_row = out + size_t(j) * stride;
        for (size_t c = 0; c < sum.size(); ++c) out_row[c] = uint8_t(double(sum[c]) * scale + 0.5);
    };
    for (int y = 0; y < height; ++y) {
        source(y, old_row.data());
        for (int x = 0; x < new_width; ++x) {
            const Run& run = across[size_t(x)];
            const uint8_t* p = old_row.data() + size_t(run.first) * 3;
            uint32_t r = run.first_weight * p[0], g = run.first_weight * p[1],
                     b = run.first_weight * p[2];
            if (run.last > run.first) {
                uint32_t inner_r = 0, inner_g = 0, inner_b = 0;
                for (p += 3; p < old_row.data() + size_t(run.last) * 3; p += 3) {
                    inner_r += p[0];
                    inner_g += p[1];
                    inner_b += p[2];
                }
                r += whole * inner_r + run.last_weight * p[0];
                g += whole * inner_g + run.last_weight * p[1];
                b += whole * inner_b + run.last_weight * p[2];
            }
            row[size_t(x) * 3] = r;
            row[size_t(x) * 3 + 1] = g;
            row[size_t(x) * 3 + 2] = b;
        }
        const Share& s = down[size_t(y)];
        if (int(s.to) > current) {
            finish(current);
            sum.swap(next);
            std::fill(next.begin(), next.end(), 0);
            current = int(s.to);
        }
        for (size_t c = 0; c < sum.size(); ++c) {
            sum[c] += uint64_t(s.first) * row[c];
            next[c] += uint64_t(s.second) * row[c];
        }
    }
    finish(current);
}

}  // namespace scale
