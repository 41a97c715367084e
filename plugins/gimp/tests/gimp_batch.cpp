// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/gimp/tests/gimp_batch.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "picture/tests/picture_fixture.h"
#include "tests/x_server.h"

namespace gimp_test {

// Runs GIMP once over a script built from the test files' parts and gives the tests its output,
// with helpers that read results and quote Script-Fu strings. batch makes the run on its first
// call and keeps it for the whole process; run_gimp lays out the profile, starts the display,
// writes the script and then starts GIMP. The profile and the script must be complete before that
// start.
std::string read_indexed_png(const std::string& path, Indexed* out) {
    if (!std::filesystem::exists(path)) return "no file " + path;
    picture_test::IndexedPng png;
    if (!picture_test::read_indexed_png(path, &png))
        return path + " is no indexed PNG that libpng reads";
    out->width = png.width;
    out->height = png.height;
    out->palette = std::move(png.palette);
    out->indices = std::move(png.indices);
    return "";
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Quotes and backslashes are escaped; a line feed or UTF-8 bytes pass as they are.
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

    // The display has to last until GIMP has ended, so x lives to the end of this function.
    window_test::XServer x;
    b.xvfb_installed = std::filesystem::exists("/usr/bin/Xvfb");
    b.has_display = b.xvfb_installed && x.start();
    std::ofstream script(b.dir + "/batch.scm");
    script << load_part(b.dir) << export_part(b.dir, b.has_display);
    // Closing flushes the script to disk, where GIMP is about to read it.
    script.close();
    std::vector<std::pair<std::string, std::string>> env = {
        {"GIMP2_DIRECTORY", profile},
        {"XDG_CONFIG_HOME", b.dir + "/config"},
        {"XDG_CACHE_HOME", b.dir + "/cache"},
        {"XDG_DATA_HOME", b.dir + "/data"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
        {"LC_ALL", "C.UTF-8"}};  // the messages' UTF-8 as it is
    if (b.has_display) env.emplace_back("DISPLAY", x.name());
    // timeout ends a GIMP that hangs after 600 seconds, so that the tests do not wait for ever.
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
    // A failed run is not repeated by later calls. The folder is removed when this static is
    // destroyed at exit.
    static const std::unique_ptr<Run> run = run_gimp();
    return &run->batch;
}

}  // namespace gimp_test
