// The project's own MAG encoder, for tests and the bundled sample pictures.
//
// A MAG file: "MAKI02  ", a 4-byte machine code, an 18-byte user name, the
// comment, the byte 1Ah; then the 32-byte header, the palette (16 or 256
// entries of green, red, blue), flag A, flag B and the pixel data.
//
// Rows are laid out as the format lays them out: 16-colour rows from x_start
// rounded down to a multiple of 8 to x_end rounded up to 8n - 1 (one flag
// byte per 8 pixels), 256-colour rows from x_start rounded down to a
// multiple of 4 to x_end rounded up to 4n - 1 (one flag byte per 4 pixels).
// Pixels of that span outside x_start..x_end are written as index 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/format.h"

namespace magenc {

struct Picture {
    int16_t x_start = 0, y_start = 0;             // position of the top-left pixel
    int width = 0, height = 0;                    // x_end = x_start + width - 1, y_end likewise
    bool colours_256 = false;                     // screen_mode bit 7
    bool line_200 = false;                        // screen_mode bit 0
    bool digital_8 = false;                       // screen_mode bits 1 and 2
    std::vector<std::array<uint8_t, 3>> palette;  // green, red, blue; 16 or 256 entries
    std::vector<uint8_t> pixels;   // width * height palette indices, rows top to bottom
    std::string machine = "QLO ";  // 4 bytes, padded or cut
    uint8_t machine_type = 0;      // header byte 1
    uint8_t machine_flags = 0;     // header byte 2
    std::string user = "quelo";    // padded or cut to 18 bytes
    std::string comment;           // raw bytes (Shift-JIS allowed), must not hold 1Ah
};

struct Options {
    // Copy codes the encoder may use, tried in this order for each cell; a
    // cell no listed code matches is taken from the pixel data (code 0).
    // The default is the usual search order of all 15 codes.
    std::vector<int> codes = {1, 4, 5, 6, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Pad flag B to an even length, as some encoders do.
    bool pad_flag_b = false;
};

// The copy vectors of codes 0-15: cells to the left, rows above.
inline constexpr const auto& copy_vectors = picture::format::copy_vectors;

// What the encoder wrote, for tests that need to know the layout.
struct Layout {
    uint32_t header = 0;         // file position of the header (after the 1Ah)
    uint32_t flag_a_offset = 0;  // from the header
    uint32_t flag_b_offset = 0;
    uint32_t flag_b_size = 0;  // with the pad byte when there is one
    uint32_t pixel_offset = 0;
    uint32_t pixel_size = 0;
    std::array<uint32_t, 16> code_counts{};  // cells written with each copy code
};

// How the rows of a picture are laid out in the file.
struct Geometry {
    int span_start = 0;  // first pixel column of each row's span
    int span_end = 0;    // last pixel column, inclusive
    int flag_bytes = 0;  // FlagLine bytes per row (flag A bits per row)
    int cells = 0;       // 2-byte cells per row: 2 * flag_bytes
    int row_bytes = 0;   // bytes of one decoded row: 2 * cells
};

Geometry geometry_of(const Picture& picture);

// Throws std::invalid_argument for a picture it cannot write: a size above
// 1024 x 1024, a pixel count other than width * height, an index of 16 or
// more in a 16-colour picture, a palette of more entries than the colours,
// a text holding 1Ah, or a copy code outside 1-15. A shorter palette is
// padded with black.
std::vector<uint8_t> encode(const Picture& picture, const Options& options = {},
                            Layout* layout = nullptr);

}  // namespace magenc
