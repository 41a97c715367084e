// SPDX-License-Identifier: GPL-3.0-or-later
// The gdk-pixbuf loader as GdkPixbufLoader drives it: arbitrary bytes fed
// in pieces of random sizes, with a size asked for in the size function or
// none, or read whole from a FILE as gdk_pixbuf_new_from_file does.
// Input: three bytes of choices, then a picture input (picture_input.h).
//   byte 0  bit 0: ask for a size; bit 1: load from a FILE; bits 2-7 and
//           byte 1: the seed of the piece sizes
//   byte 2  the size asked for: width and height times (byte 2 / 128), so
//           that sizes above 255 ask for more than the picture
// What must hold for every input: the loader's result is the library's
// (both an error or both a picture); a pixbuf comes to the prepared
// function once, before any update, of the size asked for when that is no
// larger than the picture either way (else the picture's), and is updated
// whole; at the picture's size its pixels are to_rgb's with 200-line rows
// doubled, at another size the area filter's of those rows.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/picture_input.h"
#include "picture/picture.h"
#include "scale/scale.h"

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

struct Run {
    bool ask = false;
    int scale_128 = 128;  // the size asked for, in 128ths of the picture's
    int told_width = -1, told_height = -1;
    GdkPixbuf* prepared = nullptr;  // a reference of our own
    long updated_pixels = 0;
};

void size_func(gint* width, gint* height, gpointer data) {
    auto* run = static_cast<Run*>(data);
    check(run->told_width < 0);
    run->told_width = *width;
    run->told_height = *height;
    if (run->ask) {
        *width = std::max(1, *width * run->scale_128 / 128);
        *height = std::max(1, *height * run->scale_128 / 128);
    }
}

void prepared_func(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    auto* run = static_cast<Run*>(data);
    check(run->prepared == nullptr && pixbuf != nullptr);
    run->prepared = GDK_PIXBUF(g_object_ref(pixbuf));
}

void updated_func(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data) {
    auto* run = static_cast<Run*>(data);
    check(pixbuf == run->prepared);
    check(x >= 0 && y >= 0 && x + width <= gdk_pixbuf_get_width(pixbuf) &&
          y + height <= gdk_pixbuf_get_height(pixbuf));
    run->updated_pixels += long(width) * height;
}

// The pixbuf a viewer must get: the picture's rows as shown, at width x
// height.
std::vector<uint8_t> expected_rgb(const picture::Picture& p, int width, int height) {
    std::vector<uint8_t> rgb;
    picture::to_rgb(p, true, &rgb);
    const int own_width = p.header.width, own_height = picture::display_height(p.header, true);
    if (width == own_width && height == own_height) return rgb;
    std::vector<uint8_t> out(size_t(width) * height * 3);
    scale::box_scale(
        [&](int y, uint8_t* row) {
            std::memcpy(row, &rgb[size_t(y) * own_width * 3], size_t(own_width) * 3);
        },
        own_width, own_height, width, height, out.data(), size_t(width) * 3);
    return out;
}

void check_pixels(GdkPixbuf* pixbuf, const std::vector<uint8_t>& rgb) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    check(gdk_pixbuf_get_n_channels(pixbuf) == 3 && rgb.size() == size_t(width) * height * 3);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    for (int y = 0; y < height; ++y)
        check(std::memcmp(pixels + y * stride, &rgb[size_t(y) * width * 3], size_t(width) * 3) ==
              0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static GdkPixbufModule module = [] {
        GdkPixbufModule m{};
        fill_vtable(&m);
        return m;
    }();
    Run run;
    run.ask = (data[0] & 1) != 0;
    const bool from_file = (data[0] & 2) != 0;
    uint32_t seed = uint32_t(data[0] >> 2) << 8 | data[1];
    run.scale_128 = data[2];
    const fuzz::PictureInput in = fuzz::picture_input(data + 3, size - 3);
    const std::vector<uint8_t>& image = in.image;

    // The library's reading, at the loader's limits; pictures of more than
    // 640 x 800 pixels shown are left out (the limits allow 16384 x 32768,
    // more than a gigabyte each here).
    picture::Header header;
    const picture::Result header_result = picture::read_header(image.data(), image.size(), &header);
    if (header_result && int64_t(header.width) * picture::display_height(header, true) > 1 << 19)
        return 0;
    picture::Picture expected;
    const picture::Result decoded = picture::decode(image.data(), image.size(), &expected);
    if (decoded.error == picture::Error::no_memory) return 0;

    GdkPixbuf* pixbuf = nullptr;
    GError* error = nullptr;
    if (from_file) {
        FILE* file = fmemopen(const_cast<uint8_t*>(image.data()), image.size(), "rb");
        if (file == nullptr) return 0;  // fmemopen refuses 0 bytes
        pixbuf = module.load(file, &error);
        std::fclose(file);
        check((pixbuf != nullptr) == bool(decoded) && (error != nullptr) != bool(decoded));
    } else {
        gpointer context = module.begin_load(size_func, prepared_func, updated_func, &run, &error);
        check(context != nullptr);
        bool ok = true;
        for (size_t at = 0; ok && at < image.size();) {
            seed = seed * 1103515245u + 12345u;
            const size_t piece = 1 + (seed >> 16) % ((seed & 7) == 0 ? 16 : 65536);
            const size_t n = std::min(piece, image.size() - at);
            ok = module.load_increment(context, image.data() + at, guint(n), &error);
            check(ok == (error == nullptr));
            at += n;
        }
        const bool stopped = module.stop_load(context, ok ? &error : nullptr);
        check(ok || !decoded);
        check(bool(stopped) == bool(decoded));
        if (stopped) {
            const int own_width = expected.header.width;
            const int own_height = picture::display_height(expected.header, true);
            check(run.told_width == own_width && run.told_height == own_height);
            pixbuf = run.prepared;
            run.prepared = nullptr;
            check(pixbuf != nullptr);
            int width = own_width, height = own_height;
            if (run.ask && run.scale_128 <= 128) {
                width = std::max(1, own_width * run.scale_128 / 128);
                height = std::max(1, own_height * run.scale_128 / 128);
            }
            check(gdk_pixbuf_get_width(pixbuf) == width && gdk_pixbuf_get_height(pixbuf) == height);
            check(run.updated_pixels == long(width) * height);
        }
        if (run.prepared != nullptr) g_object_unref(run.prepared);
    }
    if (pixbuf != nullptr) {
        check_pixels(pixbuf, expected_rgb(expected, gdk_pixbuf_get_width(pixbuf),
                                          gdk_pixbuf_get_height(pixbuf)));
        g_object_unref(pixbuf);
    }
    if (error != nullptr) g_error_free(error);
    return 0;
}
