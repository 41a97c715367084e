#include "host/front_ends.h"

#include <cstdio>

#include "host/png_file.h"

namespace host {

void NoneFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    std::FILE* stream = handle == 2 ? stderr : stdout;
    std::fwrite(bytes, 1, count, stream);
}

void PngFrontEnd::wait_begins() {
    snapshot();
}

void PngFrontEnd::mode_set_begins() {
    if (pc::screen_changed()) snapshot();
}

void PngFrontEnd::finish() {
    if (pc::screen_changed()) snapshot();
}

void PngFrontEnd::snapshot() {
    std::string name = pc::shown_file_name();
    if (name.empty()) name = "screen";
    char number[16];
    std::snprintf(number, sizeof number, "%04d", ++count_);
    std::string path = directory_ + "/" + number + "-" + name + ".png";
    if (!write_screen_png(path, indexed_, frame_))
        std::fprintf(stderr, "quelo: cannot write '%s'\n", path.c_str());
    pc::clear_screen_changed();
}

bool write_screen_png(const std::string& path, pc::IndexedFrame& indexed, pc::Frame& frame) {
    if (pc::render_indexed(indexed)) return write_png(path, indexed);
    pc::render(frame);
    return write_png(path, frame);
}

}  // namespace host
