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
    bool written;
    if (pc::render_indexed(indexed_)) {
        written = write_png(path, indexed_);
    } else {
        pc::render(frame_);
        written = write_png(path, frame_);
    }
    if (!written) std::fprintf(stderr, "quelo: cannot write '%s'\n", path.c_str());
    pc::clear_screen_changed();
}

}  // namespace host
