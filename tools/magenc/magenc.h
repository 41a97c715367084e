// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the tests and the sample drawer, described as the files
// store them (the palette in green, red, blue), and written by the picture
// library's encoder (picture/encode.h), the project's one encoder.
//
// A MAG picture's rows are laid out as the format lays them out: 16-colour
// rows from x_start rounded down to a multiple of 8 to x_end rounded up to
// 8n - 1 (one flag byte per 8 pixels), 256-colour rows from x_start rounded
// down to a multiple of 4 to x_end rounded up to 4n - 1 (one flag byte per
// 4 pixels); pixels of that span outside x_start..x_end are index 0.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/encode.h"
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
    std::string machine = "QLO ";  // padded or cut to 4 bytes
    uint8_t machine_type = 0;      // header byte 1
    uint8_t machine_flags = 0;     // header byte 2
    std::string user = "quelo";    // padded or cut to 18 bytes
    std::string comment;           // raw bytes (Shift-JIS allowed), no 00h or 1Ah
};

// Every copy code, 1 to 15.  (Filled by a loop: GCC 12 at -O3 takes the
// initializer list of a default member for a dangling pointer.)
inline std::vector<int> every_copy_code() {
    std::vector<int> codes;
    for (int code = 1; code <= 15; ++code) codes.push_back(code);
    return codes;
}

struct Options {
    // The copy codes (1-15) the encoder may use; the file is the smallest
    // those codes allow.  Empty: every cell from the pixel data.
    std::vector<int> codes = every_copy_code();
    bool pad_flag_b = false;  // flag B padded to an even length, as some encoders write it
};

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

constexpr int mki_width = picture::format::mki_width;
constexpr int mki_height = picture::format::mki_height;

struct MkiPicture {
    bool kind_b = false;        // "MAKI01B " (XOR distance 4), else "MAKI01A " (distance 2)
    bool line_200 = false;      // extension flag bit 0: each row shown twice
    bool never_dither = false;  // extension flag bit 1
    std::vector<std::array<uint8_t, 3>> palette;  // green, red, blue; at most 16
    std::vector<uint8_t> pixels;                  // 640 x 400 colour codes 0-15, rows top to bottom
    std::string text;  // header text after the signature, at most 23 bytes
};

struct MkiOptions {
    // Every pair gets a pixel byte, also one of 0: all flag A and nibble
    // bits set, a file of 145,096 bytes.
    bool every_pair = false;
};

struct MkiLayout {
    uint32_t flag_b_size = 0;
    uint32_t pixel_offset = 0;  // 1096 + flag_b_size
    uint32_t pixel_size = 0;
    uint32_t flag_a_bits = 0;       // set flag A bits
    std::vector<uint32_t> row_end;  // file position after each row's pixel bytes
};

// The palette as the library holds it: red, green, blue.
inline std::vector<std::array<uint8_t, 3>> rgb_of(const std::vector<std::array<uint8_t, 3>>& grb) {
    std::vector<std::array<uint8_t, 3>> rgb;
    rgb.reserve(grb.size());
    for (const auto& c : grb) rgb.push_back({c[1], c[0], c[2]});
    return rgb;
}

inline std::vector<uint8_t> encoded(const picture::Picture& p,
                                    const picture::EncodeOptions& options,
                                    picture::EncodeLayout* layout) {
    std::vector<uint8_t> file;
    const picture::Result r = picture::encode(p, &file, options, layout);
    if (!r) throw std::invalid_argument("magenc: " + r.message);
    return file;
}

// Throws std::invalid_argument for a picture the encoder refuses.
inline std::vector<uint8_t> encode(const Picture& in, const Options& options = {},
                                   Layout* layout = nullptr) {
    picture::Picture p;
    picture::Header& h = p.header;
    h.format = picture::Format::mag;
    h.x_start = in.x_start;
    h.y_start = in.y_start;
    h.width = in.width;
    h.height = in.height;
    h.colours = in.colours_256 ? 256 : 16;
    h.line_200 = in.line_200;
    h.digital_8 = in.digital_8;
    h.machine = in.machine.substr(0, picture::format::mag_machine_bytes);
    h.machine_type = in.machine_type;
    h.machine_flags = in.machine_flags;
    h.user = in.user.substr(0, picture::format::mag_user_bytes);
    h.comment = in.comment;
    p.palette = rgb_of(in.palette);
    p.indices = in.pixels;
    picture::EncodeOptions o;
    o.mag_codes = 0;
    for (int code : options.codes) {
        if (code < 1 || code > 15) throw std::invalid_argument("magenc: copy code out of range");
        o.mag_codes |= uint16_t(1u << code);
    }
    o.pad_flag_b = options.pad_flag_b;
    o.viewer_positions = false;  // the tests also make pictures the viewer refuses
    picture::EncodeLayout written;
    std::vector<uint8_t> file = encoded(p, o, &written);
    if (layout) {
        layout->header = uint32_t(written.header);
        layout->flag_a_offset = written.flag_a_offset;
        layout->flag_b_offset = written.flag_b_offset;
        layout->flag_b_size = written.flag_b_size;
        layout->pixel_offset = written.pixel_offset;
        layout->pixel_size = written.pixel_size;
        layout->code_counts = written.code_counts;
    }
    return file;
}

inline std::vector<uint8_t> encode_mki(const MkiPicture& in, const MkiOptions& options = {},
                                       MkiLayout* layout = nullptr) {
    picture::Picture p;
    picture::Header& h = p.header;
    h.format = in.kind_b ? picture::Format::mki_b : picture::Format::mki_a;
    h.width = mki_width;
    h.height = mki_height;
    h.line_200 = in.line_200;
    h.never_dither = in.never_dither;
    h.comment = in.text;
    p.palette = rgb_of(in.palette);
    p.indices = in.pixels;
    picture::EncodeOptions o;
    o.every_pair = options.every_pair;
    picture::EncodeLayout written;
    std::vector<uint8_t> file = encoded(p, o, &written);
    if (layout) {
        layout->flag_b_size = written.flag_b_size;
        layout->pixel_offset = written.pixel_offset;
        layout->pixel_size = written.pixel_size;
        layout->flag_a_bits = written.flag_a_bits;
        layout->row_end = written.row_end;
    }
    return file;
}

}  // namespace magenc
