// The GIMP 2.10 file plug-in for MAG and MKI pictures (file-mag), a thin
// shell over the picture library.  A picture opens as an indexed image with
// the file's own palette (16 or 256 colours) at its own width; a 200-line
// picture has each row twice, as the PC's screen showed it, like the other
// image programs' plug-ins.  The comment (the MKI header text) becomes the
// "gimp-comment" parasite.  GIMP finds the plug-in by the extensions .mag,
// .mki and .max and by the files' signatures.
//
// The file is mapped, not read, and only as much of it as the picture
// needs is touched (plugins/file_bytes.h).  No C++ exception leaves this
// file.
#include <libgimp/gimp.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "plugins/file_bytes.h"

namespace {

constexpr char load_procedure[] = "file-mag-load";
constexpr char extensions[] = "mag,mki,max";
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
}

void set_error(GError** error, const std::string& message) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, message.c_str());
}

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

    GeglBuffer* buffer = gimp_drawable_get_buffer(layer);
    const guchar* indices = picture.indices.data();
    if (repeat == 1) {
        gegl_buffer_set(buffer, GEGL_RECTANGLE(0, 0, width, height), 0, nullptr, indices,
                        GEGL_AUTO_ROWSTRIDE);
    } else {
        for (int row = 0; row < header.height; ++row)
            for (int copy = 0; copy < repeat; ++copy)
                gegl_buffer_set(buffer, GEGL_RECTANGLE(0, row * repeat + copy, width, 1), 0,
                                nullptr, indices + static_cast<size_t>(row) * width,
                                GEGL_AUTO_ROWSTRIDE);
    }
    g_object_unref(buffer);

    if (!header.comment_utf8.empty()) {
        GimpParasite* parasite = gimp_parasite_new(
            "gimp-comment", GIMP_PARASITE_PERSISTENT,
            static_cast<guint32>(header.comment_utf8.size() + 1), header.comment_utf8.c_str());
        gimp_image_attach_parasite(image, parasite);
        gimp_parasite_free(parasite);
    }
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

void run(const gchar* name, gint parameter_count, const GimpParam* parameters, gint* result_count,
         GimpParam** results) {
    static GimpParam values[2];
    *result_count = 1;
    *results = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
    if (std::strcmp(name, load_procedure) != 0 || parameter_count < 3) return;

    gegl_init(nullptr, nullptr);
    GError* error = nullptr;
    gint32 image = load_image(parameters[1].data.d_string, &error);
    if (image != -1) {
        *result_count = 2;
        values[0].data.d_status = GIMP_PDB_SUCCESS;
        values[1].type = GIMP_PDB_IMAGE;
        values[1].data.d_image = image;
        return;
    }
    values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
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
