// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/gimp/tests/gimp_batch.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "tests/x_server.h"

namespace gimp_test {

std::string read_indexed_png(const std::string& path, Indexed* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "no file " + path;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string why;
    if (setjmp(png_jmpbuf(png))) {
        why = "libpng could not read " + path;
    } else {
        png_init_io(png, file);
        png_read_info(png, info);
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
            why = "not an indexed PNG";
        } else {
            png_set_packing(png);  // an index a byte
            png_read_update_info(png, info);
            out->width = static_cast<int>(png_get_image_width(png, info));
            out->height = static_cast<int>(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            out->palette.clear();
            for (int i = 0; i < count; ++i)
                out->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            out->indices.assign(static_cast<size_t>(out->width) * out->height, 0);
            std::vector<png_bytep> rows;
            for (int y = 0; y < out->height; ++y)
                rows.push_back(out->indices.data() + static_cast<size_t>(y) * out->width);
            png_read_image(png, rows.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return why;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string scheme_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

// The run's folder goes when the tests end.
struct Run {
    Batch batch;
    ~Run() {
        if (!getenv("KEEP")) std::filesystem::remove_all(batch.dir);
    }
};

std::unique_ptr<Run> run_gimp() {
    auto run = std::make_unique<Run>();
    Batch& b = run->batch;
    b.dir = program_test::fresh_directory("gimp-plugin");
    const std::string profile = b.dir + "/profile";
    std::filesystem::create_directories(profile + "/gradients");
    std::ofstream(profile + "/gimprc")
        << "(plug-in-path "
        << scheme_string(std::string(QUELO_GIMP_PLUGIN_PATH) + ":${gimp_plug_in_dir}/plug-ins")
        << ")\n";

    window_test::XServer x;
    b.xvfb_installed = std::filesystem::exists("/usr/bin/Xvfb");
    b.has_display = b.xvfb_installed && x.start();
    std::ofstream script(b.dir + "/batch.scm");
    script << load_part(b.dir) << export_part(b.dir, b.has_display);
    script.close();
    std::vector<std::pair<std::string, std::string>> env = {
        {"GIMP2_DIRECTORY", profile},
        {"XDG_CONFIG_HOME", b.dir + "/config"},
        {"XDG_CACHE_HOME", b.dir + "/cache"},
        {"XDG_DATA_HOME", b.dir + "/data"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
        {"LC_ALL", "C.UTF-8"}};  // the messages' UTF-8 as it is
    if (b.has_display) env.emplace_back("DISPLAY", x.name());
    b.gimp = program_test::run(
        "/usr/bin/timeout",
        {"600", QUELO_GIMP, "-i", "-d", "-f", "-s", "-b",
         "(load " + scheme_string(b.dir + "/batch.scm") + ")", "-b", "(gimp-quit 0)"},
        env);
    return run;
}

}  // namespace

const Batch* batch() {
    if (!std::filesystem::exists(QUELO_GIMP)) return nullptr;
    static const std::unique_ptr<Run> run = run_gimp();
    return &run->batch;
}

}  // namespace gimp_test
