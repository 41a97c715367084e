#include "convert/scale.h"

#include <algorithm>

namespace convert {
namespace {

// Old pixels against new ones along one axis, in units of 1 / (old * new):
// old pixel i covers [i * n, (i + 1) * n), new pixel j covers
// [j * o, (j + 1) * o), so every overlap is a whole number.
struct Span {
    int first = 0;                 // first old pixel the new one covers
    std::vector<uint32_t> weight;  // overlaps of old pixels first, first + 1, ...; sum: old
};

std::vector<Span> spans(int old_size, int new_size) {
    std::vector<Span> result(static_cast<size_t>(new_size));
    const uint64_t o = uint64_t(old_size), n = uint64_t(new_size);
    for (uint64_t j = 0; j < n; ++j) {
        const uint64_t begin = j * o, end = (j + 1) * o;
        Span& span = result[j];
        span.first = int(begin / n);
        for (uint64_t i = begin / n; i * n < end; ++i) {
            const uint64_t overlap = std::min((i + 1) * n, end) - std::max(i * n, begin);
            span.weight.push_back(uint32_t(overlap));
        }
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

std::vector<uint8_t> box_scale(const uint8_t* rgb, int width, int height, int new_width,
                               int new_height) {
    const std::vector<Span> across = spans(width, new_width), down = spans(height, new_height);
    std::vector<uint8_t> out(size_t(new_width) * new_height * 3);
    std::vector<uint64_t> sum(size_t(new_width) * 3);
    std::vector<uint32_t> row(size_t(new_width) * 3);  // one old row across: at most 255 * width
    // Divided by width * height with rounding: the weights' total.
    const uint64_t total = uint64_t(width) * uint64_t(height);
    for (int j = 0; j < new_height; ++j) {
        std::fill(sum.begin(), sum.end(), 0);
        const Span& rows = down[size_t(j)];
        for (size_t k = 0; k < rows.weight.size(); ++k) {
            const uint8_t* old_row = rgb + size_t(rows.first + int(k)) * size_t(width) * 3;
            for (int x = 0; x < new_width; ++x) {
                const Span& columns = across[size_t(x)];
                uint32_t r = 0, g = 0, b = 0;
                const uint8_t* p = old_row + size_t(columns.first) * 3;
                for (uint32_t w : columns.weight) {
                    r += w * p[0];
                    g += w * p[1];
                    b += w * p[2];
                    p += 3;
                }
                row[size_t(x) * 3] = r;
                row[size_t(x) * 3 + 1] = g;
                row[size_t(x) * 3 + 2] = b;
            }
            const uint64_t w = rows.weight[k];
            for (size_t c = 0; c < sum.size(); ++c) sum[c] += w * row[c];
        }
        uint8_t* out_row = out.data() + size_t(j) * size_t(new_width) * 3;
        for (size_t c = 0; c < sum.size(); ++c) out_row[c] = uint8_t((sum[c] + total / 2) / total);
    }
    return out;
}

}  // namespace convert
