// SPDX-License-Identifier: GPL-3.0-or-later
// The GIMP 2.10 file plug-in for MAG and MKI pictures (file-mag), a thin
// shell over the picture library.  A picture opens as an indexed image with
// the file's own palette (16 or 256 colours) at its own width; a 200-line
// picture has each row twice, as the PC's screen showed it, like the other
// image programs' plug-ins.  The comment (the MKI header text) becomes the
// "gimp-comment" parasite, and what else the header says goes into a
// parasite of the plug-in's own (plugins/gimp/mag_export.h).  GIMP finds
// the plug-in by the extensions .mag, .mki and .max and by the files'
// signatures.
//
// Export writes an indexed image as MAG (16 colours for a colour map of at
// most 16, else 256), or, by the extension .mki, as MKI; with the comment
// and what the loader kept.  Run interactively, GIMP's export first makes
// any image one that the plug-in takes (layers flattened, transparency
// over the background colour, converted to indexed with GIMP's defaults);
// run non-interactively, the drawable given must be such an image already.
//
// The file is mapped, not read, and only as much of it as the picture
// needs is touched (plugins/file_bytes.h).  No C++ exception leaves this
// file.
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "plugins/file_bytes.h"
#include "plugins/gimp/mag_export.h"

namespace {

constexpr char load_procedure[] = "file-mag-load";
constexpr char save_procedure[] = "file-mag-save";
constexpr char extensions[] = "mag,mki,max";
constexpr char save_extensions[] = "mag,mki";
// Offset, type and value of each signature; GIMP splits the list at spaces
// too, so the signatures' spaces are written as octal escapes.
constexpr char magics[] = "0,string,MAKI02\\040\\040,0,string,MAKI01A\\040,0,string,MAKI01B\\040";
constexpr char mime_types[] = "image/x-mag,image/x-mki";

void query() {
    static const GimpParamDef load_arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to load")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
    };
    static const GimpParamDef load_results[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Output image")},
    };
    gimp_install_procedure(load_procedure, "Loads MAKIchan Graphics (MAG and MKI) pictures",
                           "Opens a MAG picture of 16 or 256 colours or an MKI picture as an "
                           "indexed image with the file's palette; a 200-line picture has "
                           "each row twice.  The comment becomes the gimp-comment parasite.",
                           "QUELO", "QUELO", "2026", "MAKIchan Graphics picture", nullptr,
                           GIMP_PLUGIN, G_N_ELEMENTS(load_arguments), G_N_ELEMENTS(load_results),
                           load_arguments, load_results);
    gimp_register_file_handler_mime(load_procedure, mime_types);
    gimp_register_magic_load_handler(load_procedure, extensions, "", magics);

    static const GimpParamDef save_arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
         const_cast<gchar*>("Drawable to export")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to export the image in")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
    };
    gimp_install_procedure(
        save_procedure, "Exports MAKIchan Graphics (MAG and MKI) pictures",
        "Writes an indexed image as a MAG picture of 16 colours (a colour map of at most 16) "
        "or 256, or, when the name ends in .mki, as an MKI picture (640 x 400 pixels of at "
        "most 16 colours), in the smallest file the format allows.  The gimp-comment "
        "parasite becomes the comment; a picture opened by file-mag-load keeps its position, "
        "machine code, user name and flags.  Run non-interactively the drawable must be "
        "indexed without an alpha channel.",
        "QUELO", "QUELO", "2026", "MAKIchan Graphics picture", "*", GIMP_PLUGIN,
        G_N_ELEMENTS(save_arguments), 0, save_arguments, nullptr);
    gimp_register_file_handler_mime(save_procedure, mime_types);
    gimp_register_save_handler(save_procedure, save_extensions, "");
}

void set_error(GError** error, const std::string& message) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, message.c_str());
}

// Pixels go through libgimp's tiles (pixel regions), not GEGL buffers: a
// plug-in that uses GEGL must start it, and GEGL's start (its modules,
// babl's tables) costs some 290 ms of every open and every export, five
// times what the rest of opening a picture costs; the tiles cost nothing
// of the kind.  GIMP 2.10 keeps them for plug-ins, deprecated in favour of
// GEGL (GIMP 3 has another plug-in interface altogether).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Row y of the drawable from indices, a row of its width.
class RowWriter {
public:
    explicit RowWriter(gint32 drawable) : drawable_(gimp_drawable_get(drawable)) {
        gimp_pixel_rgn_init(&region_, drawable_, 0, 0, gint(drawable_->width),
                            gint(drawable_->height), TRUE, FALSE);
    }
    ~RowWriter() {
        gimp_drawable_flush(drawable_);
        gimp_drawable_detach(drawable_);
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    void rows(const guchar* pixels, int y, int count) {
        gimp_pixel_rgn_set_rect(&region_, pixels, 0, y, gint(drawable_->width), count);
    }

private:
    GimpDrawable* drawable_;
    GimpPixelRgn region_;
};

// The drawable's pixels, its bytes a pixel each, rows top to bottom.
void read_pixels(gint32 drawable, guchar* pixels) {
    GimpDrawable* d = gimp_drawable_get(drawable);
    GimpPixelRgn region;
    gimp_pixel_rgn_init(&region, d, 0, 0, gint(d->width), gint(d->height), FALSE, FALSE);
    gimp_pixel_rgn_get_rect(&region, pixels, 0, 0, gint(d->width), gint(d->height));
    gimp_drawable_detach(d);
}

#pragma GCC diagnostic pop

// The image made of the picture, or -1.
gint32 make_image(const picture::Picture& picture, const gchar* filename) {
    const picture::Header& header = picture.header;
    const int width = header.width;
    const int height = picture::display_height(header, true);
    const int repeat = height / header.height;  // 2 for a 200-line picture
    gint32 image = gimp_image_new(width, height, GIMP_INDEXED);
    if (image == -1) return -1;
    gimp_image_set_filename(image, filename);
    std::vector<guchar> colormap;
    for (const auto& rgb : picture.palette) colormap.insert(colormap.end(), rgb.begin(), rgb.end());
    gimp_image_set_colormap(image, colormap.data(), static_cast<gint>(picture.palette.size()));
    gint32 layer = gimp_layer_new(image, "Background", width, height, GIMP_INDEXED_IMAGE, 100,
                                  gimp_image_get_default_new_layer_mode(image));
    gimp_image_insert_layer(image, layer, -1, 0);

    {
        RowWriter out(layer);
        const guchar* indices = picture.indices.data();
        if (repeat == 1) {
            out.rows(indices, 0, height);
        } else {
            for (int row = 0; row < header.height; ++row)
                for (int copy = 0; copy < repeat; ++copy)
                    out.rows(indices + static_cast<size_t>(row) * width, row * repeat + copy, 1);
        }
    }

    auto attach = [image](const char* name, const std::string& bytes) {
        GimpParasite* parasite = gimp_parasite_new(
            name, GIMP_PARASITE_PERSISTENT, static_cast<guint32>(bytes.size()), bytes.data());
        gimp_image_attach_parasite(image, parasite);
        gimp_parasite_free(parasite);
    };
    if (!header.comment_utf8.empty())
        attach(gimp_mag::comment_parasite, header.comment_utf8 + '\0');
    attach(gimp_mag::header_parasite, gimp_mag::header_record(header));
    return image;
}

gint32 load_image(const gchar* filename, GError** error) {
    const std::string name = gimp_filename_to_utf8(filename);
    GError* map_error = nullptr;
    GMappedFile* file = g_mapped_file_new(filename, FALSE, &map_error);
    if (file == nullptr) {
        set_error(error, "Could not open '" + name + "' for reading: " + map_error->message);
        g_error_free(map_error);
        return -1;
    }
    gimp_progress_init_printf("Opening '%s'", name.c_str());
    const auto* data = reinterpret_cast<const uint8_t*>(g_mapped_file_get_contents(file));
    const size_t size = data != nullptr ? g_mapped_file_get_length(file) : 0;
    gint32 image = -1;
    try {
        picture::Picture picture;
        picture::Result result =
            picture::decode(data, plugin_bytes::bytes_to_decode(data, size), &picture);
        if (!result) {
            set_error(error,
                      "'" + name + "' holds no picture that can be opened: " + result.message);
        } else {
            image = make_image(picture, filename);
            if (image == -1)
                set_error(error, "GIMP made no image for '" + name + "'");
            else if (picture.damaged)
                g_message("'%s' ends before its picture does: the rows are what it holds",
                          name.c_str());
        }
    } catch (const std::bad_alloc&) {
        set_error(error, "Not enough memory for the picture in '" + name + "'");
    } catch (...) {
        set_error(error, "The picture in '" + name + "' could not be read");
    }
    g_mapped_file_unref(file);
    gimp_progress_update(1.0);
    return image;
}

bool ends_with_no_case(const std::string& name, const char* end) {
    const size_t n = std::strlen(end);
    return name.size() >= n && g_ascii_strcasecmp(name.c_str() + name.size() - n, end) == 0;
}

// The bytes of an image's parasite; false when it has none.
bool parasite_bytes(gint32 image, const char* name, std::string* out) {
    GimpParasite* parasite = gimp_image_get_parasite(image, name);
    if (parasite == nullptr) return false;
    const auto* data = static_cast<const char*>(gimp_parasite_data(parasite));
    out->assign(data != nullptr ? data : "",
                data != nullptr ? gimp_parasite_data_size(parasite) : 0);
    gimp_parasite_free(parasite);
    return true;
}

// Writes the drawable (of image, whose parasites are those of original) as
// the file; GIMP_PDB_SUCCESS or an error in *error.
GimpPDBStatusType export_drawable(gint32 original, gint32 image, gint32 drawable,
                                  const gchar* filename, GError** error) {
    const std::string name = gimp_filename_to_utf8(filename);
    const bool mki = ends_with_no_case(filename, ".mki");
    const char* format = mki ? "MKI" : "MAG";
    auto refuse = [&](const std::string& why) {
        set_error(error, "Cannot export '" + name + "': " + why);
        return GIMP_PDB_EXECUTION_ERROR;
    };
    if (!gimp_drawable_is_indexed(drawable))
        return refuse(std::string("this is ") +
                      (gimp_drawable_is_rgb(drawable) ? "an RGB image" : "a greyscale image") +
                      ", and " + format + " holds only indexed images" +
                      (mki ? " of at most 16 colours" : "") +
                      ": convert it with Image > Mode > Indexed (gimp-image-convert-indexed "
                      "in a script)");
    if (gimp_drawable_has_alpha(drawable))
        return refuse(std::string(format) +
                      " holds no transparency: remove the alpha channel with Layer > "
                      "Transparency > Remove Alpha Channel, or flatten the image "
                      "(gimp-layer-flatten or gimp-image-flatten in a script)");

    picture::Header kept;
    std::string bytes;
    const bool has_kept = parasite_bytes(original, gimp_mag::header_parasite, &bytes) &&
                          gimp_mag::read_header_record(bytes.data(), bytes.size(), &kept);
    gimp_mag::Image picture;
    picture.kept = has_kept ? &kept : nullptr;
    if (parasite_bytes(original, gimp_mag::comment_parasite, &bytes))
        picture.comment_utf8 = bytes.substr(0, bytes.find('\0'));
    picture.width = gimp_drawable_width(drawable);
    picture.height = gimp_drawable_height(drawable);
    gint colours = 0;
    guchar* colour_map = gimp_image_get_colormap(image, &colours);
    for (gint i = 0; i < colours; ++i)
        picture.colour_map.push_back(
            {colour_map[3 * i], colour_map[3 * i + 1], colour_map[3 * i + 2]});
    g_free(colour_map);
    std::string why, note;
    if (!gimp_mag::fits(picture.width, picture.height, colours, mki, picture.kept, &why))
        return refuse(why);

    gimp_progress_init_printf("Exporting '%s'", name.c_str());
    picture.indices.resize(static_cast<size_t>(picture.width) * picture.height);
    read_pixels(drawable, picture.indices.data());
    std::vector<uint8_t> file;
    if (!gimp_mag::encode_image(picture, mki, &file, &why, &note)) return refuse(why);

    // Written whole or not at all: GIO writes a file beside it and renames
    // it over the name.
    GFile* out = g_file_new_for_path(filename);
    GError* write_error = nullptr;
    const gboolean written =
        g_file_replace_contents(out, reinterpret_cast<const char*>(file.data()), file.size(),
                                nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, &write_error);
    g_object_unref(out);
    if (!written) {
        set_error(error, "Could not write '" + name + "': " + write_error->message);
        g_error_free(write_error);
        return GIMP_PDB_EXECUTION_ERROR;
    }
    if (!note.empty()) g_message("'%s': %s", name.c_str(), note.c_str());
    gimp_progress_update(1.0);
    return GIMP_PDB_SUCCESS;
}

// Interactively, GIMP's export first makes a copy of the image that the
// plug-in takes: one layer of the image's size, indexed (GIMP's default
// conversion, up to 256 colours, when it was not), without transparency.
GimpPDBStatusType export_image(GimpRunMode run_mode, gint32 image, gint32 drawable,
                               const gchar* filename, GError** error) {
    const gint32 original = image;
    GimpExportReturn exported = GIMP_EXPORT_IGNORE;
    if (run_mode != GIMP_RUN_NONINTERACTIVE) {
        gimp_ui_init("file-mag", FALSE);
        exported = gimp_export_image(&image, &drawable,
                                     ends_with_no_case(filename, ".mki") ? "MKI" : "MAG",
                                     GIMP_EXPORT_CAN_HANDLE_INDEXED);
        if (exported == GIMP_EXPORT_CANCEL) return GIMP_PDB_CANCEL;
    }
    GimpPDBStatusType status = GIMP_PDB_EXECUTION_ERROR;
    try {
        status = export_drawable(original, image, drawable, filename, error);
    } catch (const std::bad_alloc&) {
        set_error(error, "Not enough memory to export '" +
                             std::string(gimp_filename_to_utf8(filename)) + "'");
    } catch (...) {
        set_error(error,
                  "'" + std::string(gimp_filename_to_utf8(filename)) + "' could not be exported");
    }
    if (exported == GIMP_EXPORT_EXPORT) gimp_image_delete(image);
    return status;
}

void run(const gchar* name, gint parameter_count, const GimpParam* parameters, gint* result_count,
         GimpParam** results) {
    static GimpParam values[2];
    *result_count = 1;
    *results = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    const bool load = std::strcmp(name, load_procedure) == 0 && parameter_count >= 3;
    const bool save = std::strcmp(name, save_procedure) == 0 && parameter_count >= 5;
    if (!load && !save) return;

    GError* error = nullptr;
    if (load) {
        gint32 image = load_image(parameters[1].data.d_string, &error);
        if (image != -1) {
            *result_count = 2;
            values[0].data.d_status = GIMP_PDB_SUCCESS;
            values[1].type = GIMP_PDB_IMAGE;
            values[1].data.d_image = image;
            return;
        }
        values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
    } else {
        values[0].data.d_status = export_image(
            static_cast<GimpRunMode>(parameters[0].data.d_int32), parameters[1].data.d_image,
            parameters[2].data.d_drawable, parameters[3].data.d_string, &error);
    }
    if (error != nullptr) {
        // The message must outlive run(): GIMP reads it after the return.
        static std::string message;
        message = error->message;
        g_error_free(error);
        *result_count = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message.data();
    }
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
