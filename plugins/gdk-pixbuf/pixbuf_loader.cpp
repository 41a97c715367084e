// SPDX-License-Identifier: GPL-3.0-or-later
// The gdk-pixbuf loader for MAG and MKI pictures (libpixbufloader-quelo.so):
// a thin shell over the picture library.  A picture becomes an RGB pixbuf at
// its own size, a 200-line picture with each row twice (as the PC's screen
// showed it), or smaller when the program asks for a smaller size (a
// thumbnail): then each pixel is the average of the area it covers, made
// while the rows are converted.  The comment goes into the pixbuf's
// "comment" option.
//
// Incremental loading takes the bytes as they come, but keeps only what the
// picture can use: the size is told as soon as the header is in (so that
// gdk_pixbuf_get_file_info and scaled loads need no more), and the picture
// is decoded when the stream ends.  The program's area-prepared handler
// gets the new pixbuf before it is filled (some clear it there); the whole
// area is then updated at once.  A file that ends early gives the rows it
// holds; a file that is no MAG or MKI picture, whose header is cut or
// claims an impossible size, or that is longer than any picture can use,
// gives a GError.  Memory: the bytes the picture can use, then its indices
// (one byte a pixel) and the pixbuf.  No C++ exception leaves this file.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "picture/picture.h"
#include "plugins/common/picture_bytes.h"
#include "scale/scale.h"

namespace {

struct LoadContext {
    GdkPixbufModuleSizeFunc size_func = nullptr;
    GdkPixbufModulePreparedFunc prepared_func = nullptr;
    GdkPixbufModuleUpdatedFunc updated_func = nullptr;
    gpointer user_data = nullptr;
    plugin::PictureBytes bytes;
    bool size_told = false;
    bool cancelled = false;     // the size function asked for no picture
    int width = 0, height = 0;  // the pixbuf's size, once told
};

void set_error(GError** error, GdkPixbufError code, const char* message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

void set_error(GError** error, const picture::Result& result) {
    GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    if (result.error == picture::Error::not_a_picture) code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    if (result.error == picture::Error::no_memory) code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    set_error(error, code, result.message.c_str());
}

void set_no_memory(GError** error) {
    set_error(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
}

// The size the pixbuf is made at for the size the program asked for: that
// size when it is no larger than the picture's either way, else the
// picture's own (gdk-pixbuf then scales it up itself).
void choose_size(const picture::Header& header, int* width, int* height) {
    const int own_width = header.width, own_height = picture::display_height(header, true);
    if (*width > own_width || *height > own_height) {
        *width = own_width;
        *height = own_height;
    }
}

// Tells the size function the picture's size and takes the size it asks
// for; a size of 0 asks for no picture.
void tell_size(LoadContext* context, const picture::Header& header) {
    context->size_told = true;
    int width = header.width;
    int height = picture::display_height(header, true);
    if (context->size_func != nullptr) context->size_func(&width, &height, context->user_data);
    if (width <= 0 || height <= 0) {
        context->cancelled = true;
        return;
    }
    choose_size(header, &width, &height);
    context->width = width;
    context->height = height;
}

// The picture as the pixbuf a viewer shows, width x height, or nullptr with
// an error.  The prepared function (if any) gets the pixbuf before its
// pixels are written, the updated function after.
GdkPixbuf* make_pixbuf(const picture::Picture& picture, int width, int height, LoadContext* context,
                       GError** error) {
    const picture::Header& header = picture.header;
    const int own_width = header.width;
    const int own_height = picture::display_height(header, true);
    const int repeat = own_height / header.height;  // 2 for a 200-line picture, else 1
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (pixbuf == nullptr) {
        set_no_memory(error);
        return nullptr;
    }
    if (!header.comment_utf8.empty())
        gdk_pixbuf_set_option(pixbuf, "comment", header.comment_utf8.c_str());
    if (context != nullptr && context->prepared_func != nullptr)
        context->prepared_func(pixbuf, nullptr, context->user_data);

    uint8_t colours[256][3] = {};
    for (size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        std::memcpy(colours[i], picture.palette[i].data(), 3);
    const auto row = [&](int y, uint8_t* rgb) {
        const uint8_t* in = picture.indices.data() + static_cast<size_t>(y / repeat) * own_width;
        for (int x = 0; x < own_width; ++x, rgb += 3) {
            const uint8_t* colour = colours[in[x]];
            rgb[0] = colour[0];
            rgb[1] = colour[1];
            rgb[2] = colour[2];
        }
    };
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    if (width == own_width && height == own_height) {
        for (int y = 0; y < height; ++y) row(y, pixels + y * stride);
    } else {
        scale::box_scale(row, own_width, own_height, width, height, pixels, stride);
    }
    if (context != nullptr && context->updated_func != nullptr)
        context->updated_func(pixbuf, 0, 0, width, height, context->user_data);
    return pixbuf;
}

GdkPixbuf* load(FILE* file, GError** error) {
    try {
        plugin::PictureBytes bytes;
        struct stat status;
        const long at = std::ftell(file);
        if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 &&
            status.st_size >= at)
            bytes.expect_length(static_cast<uint64_t>(status.st_size - at));
        uint8_t buffer[65536];
        size_t n;
        while (!bytes.complete() && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            if (!bytes.add(buffer, n)) {
                set_error(error, bytes.error());
                return nullptr;
            }
        }
        if (std::ferror(file)) {
            set_error(error, GDK_PIXBUF_ERROR_FAILED, "the file could not be read");
            return nullptr;
        }
        bytes.end();
        picture::Picture picture;
        const picture::Result result = bytes.decode(&picture);
        if (!result) {
            set_error(error, result);
            return nullptr;
        }
        return make_pixbuf(picture, picture.header.width,
                           picture::display_height(picture.header, true), nullptr, error);
    } catch (const std::bad_alloc&) {
        set_no_memory(error);
    } catch (...) {
        set_error(error, GDK_PIXBUF_ERROR_FAILED, "the picture could not be decoded");
    }
    return nullptr;
}

gpointer begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                    GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
    auto* context = new (std::nothrow) LoadContext;
    if (context == nullptr) {
        set_no_memory(error);
        return nullptr;
    }
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    return context;
}

gboolean load_increment(gpointer data, const guchar* buffer, guint size, GError** error) {
    auto* context = static_cast<LoadContext*>(data);
    if (context->cancelled) return TRUE;
    try {
        if (!context->bytes.add(buffer, size)) {
            set_error(error, context->bytes.error());
            return FALSE;
        }
        if (!context->size_told && context->bytes.header() != nullptr)
            tell_size(context, *context->bytes.header());
        return TRUE;
    } catch (const std::bad_alloc&) {
        set_no_memory(error);
    } catch (...) {
        set_error(error, GDK_PIXBUF_ERROR_FAILED, "the picture could not be read");
    }
    return FALSE;
}

gboolean stop_load(gpointer data, GError** error) {
    auto* context = static_cast<LoadContext*>(data);
    gboolean ok = FALSE;
    try {
        context->bytes.end();
        const picture::Header* header = context->bytes.header();
        if (!context->cancelled && !context->size_told && header != nullptr)
            tell_size(context, *header);
        picture::Picture picture;
        picture::Result result;
        if (!context->cancelled) result = context->bytes.decode(&picture);
        if (context->cancelled) {
            ok = TRUE;
        } else if (!result) {
            set_error(error, result);
        } else if (GdkPixbuf* pixbuf =
                       make_pixbuf(picture, context->width, context->height, context, error)) {
            g_object_unref(pixbuf);
            ok = TRUE;
        }
    } catch (const std::bad_alloc&) {
        set_no_memory(error);
    } catch (...) {
        set_error(error, GDK_PIXBUF_ERROR_FAILED, "the picture could not be decoded");
    }
    delete context;
    return ok;
}

// What gdk-pixbuf-query-loaders writes into the loaders' cache.
char format_name[] = "mag";
char format_description[] = "MAKIchan Graphics (MAG, MKI)";
char signature_mag[] = "MAKI02  ";
char signature_mki_a[] = "MAKI01A ";
char signature_mki_b[] = "MAKI01B ";
GdkPixbufModulePattern signatures[] = {
    {signature_mag, nullptr, 100},
    {signature_mki_a, nullptr, 100},
    {signature_mki_b, nullptr, 100},
    {nullptr, nullptr, 0},
};
char mime_mag[] = "image/x-mag";
char mime_mki[] = "image/x-mki";
gchar* mime_types[] = {mime_mag, mime_mki, nullptr};
char extension_mag[] = "mag";
char extension_mki[] = "mki";
gchar* extensions[] = {extension_mag, extension_mki, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->load = load;
    module->begin_load = begin_load;
    module->stop_load = stop_load;
    module->load_increment = load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = format_name;
    info->signature = signatures;
    info->description = format_description;
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = nullptr;
}

}  // extern "C"
