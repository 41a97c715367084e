// SPDX-License-Identifier: GPL-3.0-or-later
// Signatures, headers, palettes and texts of both formats, and the tests
// every size passes before a picture is allocated.
#include <algorithm>
#include <cstring>
#include <string>

#include "picture/cp932.h"
#include "picture/format.h"
#include "picture/internal.h"

namespace picture {

namespace f = format;

namespace detail {

Result failure(Error error, std::string message) {
    Result r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

namespace {

std::string size_text(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

Result check_limits(const Header& h, const Limits& limits) {
    if (h.width > limits.max_width || h.height > limits.max_height)
        return failure(Error::too_large, "size beyond the limit: " + size_text(h.width, h.height) +
                                             " (at most " + std::to_string(limits.max_width) +
                                             " x " + std::to_string(limits.max_height) + ")");
    return {};
}

// A text ends at its first 00h, as the viewer shows it and C reads it.
std::string_view up_to_nul(std::string_view text) {
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The span of a MAG row: whole flag bytes, from the unit or group holding
// x_start to the one holding x_end.
void mag_span(int x_start, int x_end, bool colours_256, MagLayout* layout) {
    const int pixels = f::mag_flag_pixels(colours_256);
    layout->span_start = x_start & ~(pixels - 1);
    layout->span_width = (x_end | (pixels - 1)) - layout->span_start + 1;
    layout->flag_bytes = layout->span_width / pixels;
}

// The most bytes each MAG stream after flag A takes for its bits: a flag B
// byte for each set bit, and for each FlagLine byte two cells of 2 bytes,
// each from the pixel data when its code is 0.
constexpr uint64_t mag_flag_b_most(uint64_t flag_a_bits) {
    return flag_a_bits;
}
constexpr uint64_t mag_pixels_most(uint64_t flag_a_bits) {
    return 4 * flag_a_bits;
}

// MKI: a flag B pair for each flag A bit, a pixel byte for each bit of the
// flag nibbles.
constexpr uint64_t mki_flag_b_most = 2 * 8 * uint64_t{f::mki_flag_a_bytes};
constexpr uint64_t mki_pixels_most = uint64_t{f::mki_width} * f::mki_height / 2;

void set_texts(Header* h) {
    h->user_utf8 = cp932::to_utf8(h->user);
    h->comment_utf8 = cp932::to_utf8(h->comment);
}

}  // namespace

Result read_mag_header(const Image& image, Header* h, MagLayout* layout, const Limits& limits) {
    h->format = Format::mag;
    size_t end = image.find(f::text_end, 0, image.size());
    if (end == image.size()) return failure(Error::header_cut, "header cut short");

    // The text: machine code, user name, comment.
    std::string_view text = up_to_nul(image.text(f::signature_bytes, end));
    h->machine = std::string(text.substr(0, f::mag_machine_bytes));
    text.remove_prefix(std::min(text.size(), size_t{f::mag_machine_bytes}));
    std::string_view user = text.substr(0, f::mag_user_bytes);
    while (!user.empty() && user.back() == ' ') user.remove_suffix(1);
    h->user = std::string(user);
    text.remove_prefix(std::min(text.size(), size_t{f::mag_user_bytes}));
    h->comment = std::string(text);
    set_texts(h);

    const size_t at = end + 1;
    layout->header = at;
    if (!image.holds(at, f::mag_header_bytes))
        return failure(Error::header_cut, "header cut short");
    h->machine_type = image.byte(at + f::mag_machine_type_at);
    h->machine_flags = image.byte(at + f::mag_machine_flags_at);
    const uint8_t mode = image.byte(at + f::mag_screen_mode_at);
    h->screen_mode = mode;
    h->line_200 = (mode & f::mag_line_200) != 0;
    h->digital_8 = (mode & f::mag_digital_8) == f::mag_digital_8;
    h->never_dither = false;
    const bool colours_256 = (mode & f::mag_colours_256) != 0;
    h->colours = colours_256 ? 256 : 16;
    const int x_start = static_cast<int16_t>(image.le16(at + f::mag_x_start_at));
    const int y_start = static_cast<int16_t>(image.le16(at + f::mag_y_start_at));
    const int x_end = static_cast<int16_t>(image.le16(at + f::mag_x_end_at));
    const int y_end = static_cast<int16_t>(image.le16(at + f::mag_y_end_at));
    h->x_start = x_start;
    h->y_start = y_start;
    h->width = x_end - x_start + 1;
    h->height = y_end - y_start + 1;
    layout->flag_a = at + uint64_t{image.le32(at + f::mag_flag_a_offset_at)};
    layout->flag_b = at + uint64_t{image.le32(at + f::mag_flag_b_offset_at)};
    layout->pixels = at + uint64_t{image.le32(at + f::mag_pixel_offset_at)};

    if (!image.holds(at + f::mag_header_bytes, 3 * size_t(h->colours)))
        return failure(Error::header_cut, "header cut short");

    if (h->width <= 0 || h->height <= 0)
        return failure(Error::bad_size,
                       "empty or negative size in the header: x " + std::to_string(x_start) +
                           " to " + std::to_string(x_end) + ", y " + std::to_string(y_start) +
                           " to " + std::to_string(y_end));
    if (Result r = check_limits(*h, limits); !r) return r;

    mag_span(x_start, x_end, colours_256, layout);
    const uint64_t flag_a_bits = uint64_t(layout->flag_bytes) * uint64_t(h->height);
    const uint64_t flag_a_bytes = (flag_a_bits + 7) / 8;
    h->header_bytes = at + f::mag_header_bytes + 3 * uint64_t(h->colours);
    h->used_bytes = std::max({h->header_bytes, layout->flag_a + flag_a_bytes,
                              layout->flag_b + mag_flag_b_most(flag_a_bits),
                              layout->pixels + mag_pixels_most(flag_a_bits)});
    if (flag_a_bytes > uint64_t{flag_a_fraction_needed} * image.size())
        return failure(Error::too_small,
                       "size the file cannot hold: " + size_text(h->width, h->height));
    return {};
}

Result read_mki_header(const Image& image, Format format, Header* h, MkiLayout* layout,
                       const Limits& limits) {
    h->format = format;
    layout->xor_distance =
        h->format == Format::mki_b ? f::mki_xor_distance_b : f::mki_xor_distance_a;
    // The header text: from the signature's end up to the first 00h or 1Ah,
    // before the numbers at byte 32.
    std::string_view text = up_to_nul(image.text(f::signature_bytes, f::mki_text_end_at));
    text = text.substr(0, std::min(text.size(), text.find(static_cast<char>(f::text_end))));
    h->machine.clear();
    h->user.clear();
    h->comment = std::string(text);
    set_texts(h);
    h->width = f::mki_width;
    h->height = f::mki_height;
    h->x_start = h->y_start = 0;
    h->colours = 16;
    h->digital_8 = false;
    h->machine_type = h->machine_flags = 0;
    if (!image.holds(0, f::mki_flag_a_at)) return failure(Error::header_cut, "header cut short");
    const uint8_t flags = image.byte(f::mki_extension_flags_at);
    h->screen_mode = flags;
    h->line_200 = (flags & f::mki_line_200) != 0;
    h->never_dither = (flags & f::mki_never_dither) != 0;
    layout->pixels = f::mki_flag_b_at + uint64_t{image.be16(f::mki_flag_b_size_at)};
    h->header_bytes = f::mki_flag_a_at;
    h->used_bytes =
        std::max(uint64_t{f::mki_flag_b_at} + mki_flag_b_most, layout->pixels + mki_pixels_most);
    return check_limits(*h, limits);
}

void read_palette(const Image& image, size_t at, int count,
                  std::vector<std::array<uint8_t, 3>>* palette) {
    palette->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const size_t e = at + 3 * static_cast<size_t>(i);
        (*palette)[i] = {image.byte(e + 1), image.byte(e), image.byte(e + 2)};
    }
}

}  // namespace detail

uint64_t largest_file_bytes(uint64_t header_bytes, const Limits& limits) {
    // The widest row the limits allow, wherever it starts.
    int flag_bytes = 0;
    for (int x_start = 0; x_start < 8; ++x_start) {
        for (bool colours_256 : {false, true}) {
            detail::MagLayout layout;
            detail::mag_span(x_start, x_start + std::max(limits.max_width, 1) - 1, colours_256,
                             &layout);
            flag_bytes = std::max(flag_bytes, layout.flag_bytes);
        }
    }
    const uint64_t flag_a_bits = uint64_t(flag_bytes) * uint64_t(std::max(limits.max_height, 0));
    return header_bytes + (flag_a_bits + 7) / 8 + detail::mag_flag_b_most(flag_a_bits) +
           detail::mag_pixels_most(flag_a_bits);
}

bool identify(const uint8_t* data, size_t size, Format* format) {
    if (data == nullptr || size < size_t{f::signature_bytes}) return false;
    Format found;
    if (std::memcmp(data, f::mag_signature, f::signature_bytes) == 0)
        found = Format::mag;
    else if (std::memcmp(data, f::mki_a_signature, f::signature_bytes) == 0)
        found = Format::mki_a;
    else if (std::memcmp(data, f::mki_b_signature, f::signature_bytes) == 0)
        found = Format::mki_b;
    else
        return false;
    if (format) *format = found;
    return true;
}

Result read_header(const uint8_t* data, size_t size, Header* header, const Limits& limits) {
    *header = Header{};
    Format format;
    if (!identify(data, size, &format))
        return detail::failure(Error::not_a_picture, "not a MAG or MKI picture");
    Image image(data, size);
    if (format == Format::mag) {
        detail::MagLayout layout;
        return detail::read_mag_header(image, header, &layout, limits);
    }
    detail::MkiLayout layout;
    return detail::read_mki_header(image, format, header, &layout, limits);
}

}  // namespace picture
