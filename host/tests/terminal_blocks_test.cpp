// SPDX-License-Identifier: GPL-3.0-or-later
// The half blocks in each canvas mode: a picture of 16 areas, each of one
// of 16 distinct colours, printed in 24-bit, 240, 16 and 8 colours, read
// back cell by cell as a terminal shows them, and each area's colour
// (what the eye makes of its cells) held against the others.
#include "host/terminal_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Four areas across, four down; the colours of a 16-colour picture that the
// fixed colours alone merge: three dark browns a few steps apart (a real
// picture's background, pattern and main area), a grey ramp, dark greens,
// purples, blues and browns.
constexpr uint32_t area_colours[16] = {0x6F3F3F, 0x8F6F6F, 0x9F7F7F, 0x8F8F1F, 0x000000, 0x202020,
                                       0x404040, 0x606060, 0x808080, 0x3F3F7F, 0x203F20, 0x3F203F,
                                       0x00007F, 0x7F3F00, 0x1F5F7F, 0x5F1F1F};
constexpr int picture_width = 640, picture_height = 480;

std::vector<uint8_t> area_picture() {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture_width) * picture_height * 3);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            uint32_t c = area_colours[(y / 120) * 4 + x / 160];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * picture_width + x) * 3];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    return rgb;
}

// The colours a terminal shows for the colour numbers: 0-15 the Linux
// console's, 16-231 xterm's 6 x 6 x 6 cube, 232-255 its grey ramp.
uint32_t numbered_colour(int n) {
    static constexpr uint32_t console[16] = {
        0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
        0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
    if (n < 16) return console[n];
    if (n >= 232) {
        uint32_t v = 8 + 10 * static_cast<uint32_t>(n - 232);
        return (v << 16) | (v << 8) | v;
    }
    n -= 16;
    auto level = [](int i) { return i == 0 ? 0u : static_cast<uint32_t>(55 + 40 * i); };
    return (level(n / 36) << 16) | (level(n / 6 % 6) << 8) | level(n % 6);
}

// A cell as shown: the upper half's colour and the lower half's.
struct Cell {
    uint32_t upper = 0, lower = 0;
};

// Reads printed half blocks (and spaces, all background) as a terminal
// does: SGR 0, 30-37, 90-97, 40-47, 100-107, 38;5;N, 48;5;N, 38;2;R;G;B,
// 48;2;R;G;B.  A colour sequence of another kind fails the test.
std::vector<std::vector<Cell>> read_cells(const std::string& printed) {
    std::vector<std::vector<Cell>> cells(1);
    uint32_t fg = 0xAAAAAA, bg = 0;
    for (size_t i = 0; i < printed.size();) {
        if (printed[i] == '\n') {
            cells.emplace_back();
            ++i;
        } else if (printed.compare(i, 2, "\033[") == 0) {
            size_t end = printed.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
            if (end == std::string::npos) break;
            if (printed[end] == 'm') {
                std::vector<int> p;
                std::string item;
                for (char c : printed.substr(i + 2, end - i - 2) + ";") {
                    if (c == ';') {
                        p.push_back(item.empty() ? 0 : std::stoi(item));
                        item.clear();
                    } else {
                        item += c;
                    }
                }
                for (size_t k = 0; k < p.size(); ++k) {
                    int v = p[k];
                    if (v == 0) {
                        fg = 0xAAAAAA;
                        bg = 0;
                    } else if (v >= 30 && v <= 37) {
                        fg = numbered_colour(v - 30);
                    } else if (v >= 90 && v <= 97) {
                        fg = numbered_colour(v - 82);
                    } else if (v >= 40 && v <= 47) {
                        bg = numbered_colour(v - 40);
                    } else if (v >= 100 && v <= 107) {
                        bg = numbered_colour(v - 92);
                    } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (v == 38 ? fg : bg) = numbered_colour(p[k + 2]);
                        k += 2;
                    } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        (v == 38 ? fg : bg) =
                            static_cast<uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
                        k += 4;
                    } else {
                        ADD_FAILURE() << "a colour sequence of another kind: " << v;
                    }
                }
            }
            i = end + 1;
        } else if (printed.compare(i, 3, "\xe2\x96\x80") == 0) {
            cells.back().push_back({fg, bg});
            i += 3;
        } else if (printed[i] == ' ') {
            cells.back().push_back({bg, bg});
            ++i;
        } else {
            ADD_FAILURE() << "a character other than a half block or space at " << i;
            ++i;
        }
    }
    if (cells.back().empty()) cells.pop_back();
    return cells;
}

using Mean = std::array<double, 3>;

// The mean colour of each area's half cells, those wholly inside it (its
// border half cells left out).
std::array<Mean, 16> area_means(const std::vector<std::vector<Cell>>& cells, int columns,
                                int rows) {
    std::array<Mean, 16> sums{};
    std::array<int, 16> counts{};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int across = column / (columns / 4), in_column = column % (columns / 4);
            if (in_column == 0 || in_column == columns / 4 - 1) continue;
            for (int half = 0; half < 2; ++half) {
                int y = row * 2 + half, per_area = rows * 2 / 4;
                if (y % per_area == 0 || y % per_area == per_area - 1) continue;
                int area = (y / per_area) * 4 + across;
                const Cell& cell = cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
                uint32_t c = half == 0 ? cell.upper : cell.lower;
                for (int k = 0; k < 3; ++k) sums[area][k] += (c >> (16 - 8 * k)) & 0xFF;
                ++counts[area];
            }
        }
    }
    for (int a = 0; a < 16; ++a)
        for (int k = 0; k < 3; ++k) sums[a][k] /= counts[a];
    return sums;
}

double distance(const Mean& a, const Mean& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(TerminalBlocks, EveryCanvasModeTellsTheColoursApart) {
    struct Case {
        const char* what;
        ChafaCanvasMode mode;
    };
    const Case cases[] = {
        {"24-bit", CHAFA_CANVAS_MODE_TRUECOLOR},
        {"240 colours", CHAFA_CANVAS_MODE_INDEXED_240},
        {"16 colours", CHAFA_CANVAS_MODE_INDEXED_16},
        {"8 colours", CHAFA_CANVAS_MODE_INDEXED_8},
    };
    // Terminals of three sizes: an area 24 x 9, 20 x 7.5 and 16 x 6 cells.
    const std::array<int, 2> sizes[] = {{96, 36}, {80, 30}, {64, 24}};
    std::vector<uint8_t> rgb = area_picture();
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    for (const Case& k : cases) {
        for (auto [columns, rows] : sizes) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(columns) + " x " +
                         std::to_string(rows) + " cells");
            std::string printed = host::print_blocks(rgb.data(), picture_width, picture_height,
                                                     columns, rows, k.mode, info);
            std::vector<std::vector<Cell>> cells = read_cells(printed);
            ASSERT_EQ(cells.size(), static_cast<size_t>(rows));
            for (const auto& row : cells) ASSERT_EQ(row.size(), static_cast<size_t>(columns));
            std::array<Mean, 16> means = area_means(cells, columns, rows);
            if (k.mode == CHAFA_CANVAS_MODE_TRUECOLOR) {
                // Each half cell inside an area has exactly its colour.
                for (int a = 0; a < 16; ++a)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(means[a][c], (area_colours[a] >> (16 - 8 * c)) & 0xFF)
                            << "area " << a;
                continue;
            }
            // Fewer colours: each area a mixture of them, whose mean differs
            // from every other area's by 8 steps of 255 at least.  Eight
            // colours (at most half bright) mix no colour brighter than half:
            // only the areas within that range are held apart there.
            auto within_half = [](uint32_t c) {
                return (c >> 16 & 0xFF) <= 0x80 && (c >> 8 & 0xFF) <= 0x80 && (c & 0xFF) <= 0x80;
            };
            for (int a = 0; a < 16; ++a)
                for (int b = a + 1; b < 16; ++b) {
                    if (k.mode == CHAFA_CANVAS_MODE_INDEXED_8 &&
                        !(within_half(area_colours[a]) && within_half(area_colours[b])))
                        continue;
                    EXPECT_GE(distance(means[a], means[b]), 8.0)
                        << std::hex << area_colours[a] << " and " << area_colours[b];
                }
        }
    }
    chafa_term_info_unref(info);
}

}  // namespace
