// The gdk-pixbuf loader for MAG and MKI pictures (libpixbufloader-quelo.so):
// a thin shell over the picture library.  A picture becomes an RGB pixbuf at
// its own size, a 200-line picture with each row twice (as the PC's screen
// showed it); the comment goes into the pixbuf's "comment" option.
//
// Incremental loading keeps the bytes as they come: the size is told as
// soon as the header is in (so that gdk_pixbuf_get_file_info and scaled
// loads need no more), and the picture is decoded when the stream ends.
// A file that ends early gives the rows it holds; a file that is no MAG or
// MKI picture, or whose header is cut or claims an impossible size, gives a
// GError.  No C++ exception leaves this file.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "picture/picture.h"

namespace {

struct LoadContext {
    GdkPixbufModuleSizeFunc size_func = nullptr;
    GdkPixbufModulePreparedFunc prepared_func = nullptr;
    GdkPixbufModuleUpdatedFunc updated_func = nullptr;
    gpointer user_data = nullptr;
    std::vector<uint8_t> data;
    size_t header_tried_at = 0;  // bytes held at the last try to read the header
    bool size_told = false;
    bool cancelled = false;  // the size function asked for no picture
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

// The picture as the pixbuf a viewer shows, or nullptr with an error.
GdkPixbuf* make_pixbuf(const picture::Picture& picture, GError** error) {
    const picture::Header& header = picture.header;
    int width = header.width;
    int height = picture::display_height(header, true);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (pixbuf == nullptr) {
        set_no_memory(error);
        return nullptr;
    }
    std::vector<uint8_t> rgb;
    picture::to_rgb(picture, true, &rgb);
    size_t row_bytes = static_cast<size_t>(width) * 3;
    if (rgb.size() != row_bytes * static_cast<size_t>(height)) {
        g_object_unref(pixbuf);
        set_error(error, GDK_PIXBUF_ERROR_FAILED,
                  "the picture library gave a picture of another size");
        return nullptr;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + y * stride, rgb.data() + y * row_bytes, row_bytes);
    if (!header.comment_utf8.empty())
        gdk_pixbuf_set_option(pixbuf, "comment", header.comment_utf8.c_str());
    return pixbuf;
}

GdkPixbuf* decode_to_pixbuf(const std::vector<uint8_t>& data, GError** error) {
    picture::Picture picture;
    picture::Result result = picture::decode(data.data(), data.size(), &picture);
    if (!result) {
        set_error(error, result);
        return nullptr;
    }
    return make_pixbuf(picture, error);
}

// Tells the size function the picture's size; false when it asks for none.
bool tell_size(LoadContext* context, const picture::Header& header) {
    context->size_told = true;
    int width = header.width;
    int height = picture::display_height(header, true);
    if (context->size_func != nullptr) context->size_func(&width, &height, context->user_data);
    if (width == 0 || height == 0) context->cancelled = true;
    return !context->cancelled;
}

GdkPixbuf* load(FILE* file, GError** error) {
    try {
        std::vector<uint8_t> data;
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        if (std::ferror(file)) {
            set_error(error, GDK_PIXBUF_ERROR_FAILED, "the file could not be read");
            return nullptr;
        }
        return decode_to_pixbuf(data, error);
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
        context->data.insert(context->data.end(), buffer, buffer + size);
        // The header, once it is in; tried again only when the bytes held
        // have doubled, so that a long comment fed a byte at a time costs
        // no more than reading it once.
        size_t held = context->data.size();
        if (!context->size_told && held >= 8 && held >= 2 * context->header_tried_at) {
            context->header_tried_at = held;
            picture::Header header;
            picture::Result result = picture::read_header(context->data.data(), held, &header);
            // A header cut short, or too few bytes yet for the size it
            // claims, may still be followed by the rest.
            bool more_may_come = result.error == picture::Error::header_cut ||
                                 result.error == picture::Error::too_small;
            if (result) {
                if (!tell_size(context, header)) context->data = {};
            } else if (!more_may_come) {
                set_error(error, result);
                return FALSE;
            }
        }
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
        picture::Picture picture;
        picture::Result result;
        if (!context->cancelled)
            result = picture::decode(context->data.data(), context->data.size(), &picture);
        if (context->cancelled) {
            ok = TRUE;
        } else if (!result) {
            set_error(error, result);
        } else if (!context->size_told && !tell_size(context, picture.header)) {
            ok = TRUE;
        } else if (GdkPixbuf* pixbuf = make_pixbuf(picture, error)) {
            if (context->prepared_func != nullptr)
                context->prepared_func(pixbuf, nullptr, context->user_data);
            if (context->updated_func != nullptr)
                context->updated_func(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                                      gdk_pixbuf_get_height(pixbuf), context->user_data);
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
