// file_extent(): how much of a file the decoders can read and how much
// memory they take, from the header alone, so that a reader can stop
// reading where the picture ends and refuse a file no picture could fill.
#include <algorithm>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture {

namespace {

namespace f = format;

// The most the three MAG streams take for rows of flag_bytes flag bytes:
// flag A one bit per flag byte, flag B one byte for each bit of flag A,
// the pixel data two bytes for each of the two cells of a flag byte.
struct MagStreams {
    uint64_t flag_a, flag_b, pixels;
};

MagStreams mag_streams(uint64_t flag_bytes, uint64_t rows) {
    const uint64_t flags = flag_bytes * rows;
    return {(flags + 7) / 8, flags, 4 * flags};
}

// The streams of the largest picture the limits allow: 256 colours (a flag
// byte for every 4 pixels), its row's span one group wider than its width
// where x_start lies inside a group.
uint64_t largest_mag_streams(const Limits& limits) {
    const uint64_t groups = (uint64_t(std::max(limits.max_width, 0)) + 3) / 4 + 1;
    const MagStreams most = mag_streams(groups, uint64_t(std::max(limits.max_height, 0)));
    return most.flag_a + most.flag_b + most.pixels;
}

// MKI: the pixel data a byte for each of the four bits of a unit's flag
// nibble in every row.  It starts at flag B or later, and takes more than
// the most flag B takes (two bytes for each of the 8,000 flag A bits): it
// ends the file.
constexpr uint64_t mki_pixels_most = 4 * uint64_t{f::mki_units} * f::mki_height;

}  // namespace

Result file_extent(const uint8_t* data, size_t size, Extent* extent, const Limits& limits) {
    *extent = Extent{};
    Format format;
    if (!identify(data, size, &format))
        return detail::failure(Error::not_a_picture, "not a MAG or MKI picture");
    const Image image(data, size);
    Header header;
    if (format == Format::mki_a || format == Format::mki_b) {
        detail::MkiLayout layout;
        Result r = detail::read_mki_header(image, format, &header, &layout, limits);
        if (!r) return r;
        static_assert(mki_pixels_most > 2 * 8 * uint64_t{f::mki_flag_a_bytes});
        extent->used = layout.pixels + mki_pixels_most;
        extent->largest = uint64_t{f::mki_flag_b_at} + 0xFFFF + mki_pixels_most;
        extent->memory = uint64_t{f::mki_width} * f::mki_height;
        return {};
    }
    detail::MagLayout layout;
    Result r = detail::read_mag_header(image, &header, &layout, limits);
    // too_small weighs the header against the whole file, of which data
    // may be the beginning only.
    if (!r && r.error != Error::too_small) return r;
    const uint64_t palette_end =
        uint64_t{layout.header} + f::mag_header_bytes + 3 * uint64_t(header.colours);
    const MagStreams most = mag_streams(uint64_t(layout.flag_bytes), uint64_t(header.height));
    extent->used = std::max({palette_end, layout.flag_a + most.flag_a, layout.flag_b + most.flag_b,
                             layout.pixels + most.pixels});
    extent->largest = palette_end + largest_mag_streams(limits);
    extent->memory =
        uint64_t(layout.span_width) * uint64_t(header.height) + uint64_t(layout.flag_bytes);
    return {};
}

}  // namespace picture
