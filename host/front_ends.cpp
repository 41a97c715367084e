// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/front_ends.h"

#include <unistd.h>

#include <cstdio>

#include "host/png_file.h"

namespace host {

namespace {

std::FILE* stream_of(int i) {
    return i == 1 ? stderr : stdout;
}

}  // namespace

NoneFrontEnd::NoneFrontEnd() {
    readable_[0] = isatty(STDOUT_FILENO) != 0;
    readable_[1] = isatty(STDERR_FILENO) != 0;
}

void NoneFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    int i = handle == 2 ? 1 : 0;
    if (!readable_[i]) {
        std::fwrite(bytes, 1, count, stream_of(i));
        return;
    }
    std::string text;
    text_[i].write(bytes, count, text);
    std::fwrite(text.data(), 1, text.size(), stream_of(i));
}

void NoneFrontEnd::wait_begins() {
    flush_text();
}

void NoneFrontEnd::finish() {
    flush_text();
    std::fflush(stdout);
}

void NoneFrontEnd::flush_text() {
    for (int i = 0; i < 2; ++i) {
        if (!readable_[i]) continue;
        std::string text;
        text_[i].flush(text);
        std::fwrite(text.data(), 1, text.size(), stream_of(i));
        std::fflush(stream_of(i));
    }
}

void PngFrontEnd::wait_begins() {
    NoneFrontEnd::wait_begins();
    snapshot();
}

void PngFrontEnd::mode_set_begins() {
    if (pc::screen_changed()) snapshot();
}

void PngFrontEnd::finish() {
    if (pc::screen_changed()) snapshot();
    NoneFrontEnd::finish();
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
