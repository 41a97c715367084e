// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/ending.h"
#include "host/front_ends.h"
#include "pc/codepage.h"

namespace host {

namespace {

constexpr int64_t frame_interval_ns = 16'666'667;  // about 60 frames a second
constexpr int wait_sleep_ms = 10;                  // one tick of the PC's clock

constexpr uint8_t esc_scan = 0x01, esc_char = 0x1B;

// Console text to the host's standard output (i = 0) or standard error (1),
// shown at once.
void put_text(int i, const std::string& text) {
    std::FILE* stream = i == 1 ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct SpecialKey {
    KeyName name;
    uint8_t scan, character;
};

// Keys that are not text, as the PC's BIOS reports them.
constexpr SpecialKey special_keys[] = {
    {KeyName::escape, 0x01, 0x1B},    {KeyName::tab, 0x0F, 0x09},
    {KeyName::enter, 0x1C, 0x0D},     {KeyName::keypad_enter, 0x1C, 0x0D},
    {KeyName::backspace, 0x0E, 0x08}, {KeyName::up, 0x48, 0},
    {KeyName::down, 0x50, 0},         {KeyName::left, 0x4B, 0},
    {KeyName::right, 0x4D, 0},        {KeyName::home, 0x47, 0},
    {KeyName::end, 0x4F, 0},          {KeyName::page_up, 0x49, 0},
    {KeyName::page_down, 0x51, 0},    {KeyName::insert, 0x52, 0},
    {KeyName::del, 0x53, 0},          {KeyName::f1, 0x3B, 0},
    {KeyName::f2, 0x3C, 0},           {KeyName::f3, 0x3D, 0},
    {KeyName::f4, 0x3E, 0},           {KeyName::f5, 0x3F, 0},
    {KeyName::f6, 0x40, 0},           {KeyName::f7, 0x41, 0},
    {KeyName::f8, 0x42, 0},           {KeyName::f9, 0x43, 0},
    {KeyName::f10, 0x44, 0},
};

// The next free snapshot number in a directory: one more than the highest
// NNNN-*.png there.
int next_snapshot_number(const char* dir) {
    int highest = 0;
    DIR* d = opendir(dir);
    if (d == nullptr) return 1;
    while (const dirent* entry = readdir(d)) {
        std::string_view name = entry->d_name;
        if (name.size() < 9 || name[4] != '-' || name.substr(name.size() - 4) != ".png") continue;
        int n = 0;
        bool digits = true;
        for (int i = 0; i < 4; ++i) {
            if (name[i] < '0' || name[i] > '9') digits = false;
            n = n * 10 + (name[i] - '0');
        }
        if (digits) highest = std::max(highest, n);
    }
    closedir(d);
    return highest + 1;
}

}  // namespace

WindowKey window_key(const PressedKey& key) {
    using Kind = WindowKey::Kind;
    KeyName name = key.name;
    bool letter = name == KeyName::letter && key.letter >= 'a' && key.letter <= 'z';
    if (name == KeyName::f11 ||
        (key.alt && (name == KeyName::enter || name == KeyName::keypad_enter)))
        return {Kind::fullscreen};
    if (name == KeyName::f12) return {Kind::screenshot};
    if (letter && key.letter == 'q' && !key.ctrl && !key.alt) return {Kind::quit};
    if (key.ctrl &&
        (name == KeyName::pause || name == KeyName::cancel || name == KeyName::scroll_lock))
        return {Kind::ctrl_break};
    if (name == KeyName::tab && key.shift) return {Kind::key, 0x0F, 0};
    for (const SpecialKey& k : special_keys)
        if (k.name == name) return {Kind::key, k.scan, k.character};
    if (letter) {
        uint8_t scan = pc::scan_code_of(key.letter);
        if (key.ctrl) return {Kind::key, scan, static_cast<uint8_t>(key.letter - 'a' + 1)};
        if (key.alt) return {Kind::key, scan, 0};
    }
    return {};
}

std::vector<BiosKey> window_text_keys(const char* utf8) {
    std::vector<BiosKey> keys;
    std::string_view rest(utf8);
    while (!rest.empty()) {
        auto lead = static_cast<uint8_t>(rest[0]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        n = std::min(n, rest.size());
        std::string_view character = rest.substr(0, n);
        rest.remove_prefix(n);
        if (n == 1) {
            if (lead == 'q' || lead == 'Q') continue;  // the host's key
            if (lead >= 0x20 && lead < 0x7F)
                keys.push_back({pc::scan_code_of(static_cast<char>(lead)), lead});
            continue;
        }
        // A character of an input method: its code page 932 bytes, as a
        // Japanese DOS's input front end delivers them.
        std::string dos;
        if (pc::codepage::utf8_to_cp932(character, dos))
            for (char c : dos) keys.push_back({0, static_cast<uint8_t>(c)});
    }
    return keys;
}

void display_shape(int width, int height, int& shape_width, int& shape_height) {
    shape_width = width;
    shape_height = width == 640 && height == 350 ? 480 : height;
}

WindowRect picture_rect(int width, int height, int area_width, int area_height) {
    int sw, sh;
    display_shape(width, height, sw, sh);
    WindowRect r{0, 0, area_width, area_height};
    if (sw <= 0 || sh <= 0 || area_width <= 0 || area_height <= 0) return r;
    int whole = std::min(area_width / sw, area_height / sh);
    if (whole >= 1) {
        r.w = sw * whole;
        r.h = sh * whole;
    } else if (int64_t{area_width} * sh <= int64_t{area_height} * sw) {
        r.w = area_width;
        r.h = static_cast<int>(int64_t{area_width} * sh / sw);
    } else {
        r.h = area_height;
        r.w = static_cast<int>(int64_t{area_height} * sw / sh);
    }
    r.x = (area_width - r.w) / 2;
    r.y = (area_height - r.h) / 2;
    return r;
}

bool smooth_scaling(int width, int height, const WindowRect& place) {
    return place.w < width || place.h < height;
}

void first_window_size(int width, int height, int desktop_width, int desktop_height,
                       int& window_width, int& window_height) {
    int sw, sh;
    display_shape(width, height, sw, sh);
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    int whole = std::max(1, std::min(desktop_width / sw, desktop_height / sh));
    window_width = sw * whole;
    window_height = sh * whole;
}

WindowFrontEnd::WindowFrontEnd(std::unique_ptr<WindowSystem> system) : system_(std::move(system)) {}

WindowFrontEnd::~WindowFrontEnd() {
    finish();
}

bool WindowFrontEnd::open() {
    if (opened_) return true;
    if (closed_) return false;
    if (!have_frame_) {
        pc::render(frame_);
        have_frame_ = true;
    }
    int desktop_width = 1024, desktop_height = 768;
    system_->desktop_size(desktop_width, desktop_height);
    int width, height;
    first_window_size(frame_.width, frame_.height, desktop_width, desktop_height, width, height);
    if (!system_->open(width, height)) {
        closed_ = true;
        return false;
    }
    opened_ = true;
    title_name_ = "\x01";  // not a name: the first frame sets the title
    return true;
}

void WindowFrontEnd::update_title() {
    std::string name = pc::shown_file_name();
    if (name == title_name_) return;
    title_name_ = name;
    system_->set_title(name.empty() ? "QUELO" : "QUELO - " + name);
}

void WindowFrontEnd::present(bool force) {
    if (closed_) return;
    bool changed = pc::screen_changed();
    if (!opened_) {
        if (!force && !changed) return;
    } else if (!force && !changed && !mode_changed_) {
        return;
    }
    pc::render(frame_);
    pc::clear_screen_changed();
    have_frame_ = true;
    mode_changed_ = false;
    if (!opened_ && !open()) return;
    update_title();
    system_->show(frame_);
    ++frames_;
    last_present_ns_ = now_ns();
}

void WindowFrontEnd::idle() {
    if (pc::waiting()) {
        present(false);
        pump(wait_sleep_ms);
        return;
    }
    int64_t now = now_ns();
    if (now - last_pump_ns_ < frame_interval_ns) return;
    last_pump_ns_ = now;
    pump(0);
    if (now - last_present_ns_ >= frame_interval_ns) present(false);
}

void WindowFrontEnd::wait_begins() {
    // The line the console is on is shown now, not only once it ends.
    flush_text();
    if (closed_) {
        pc::type_key(esc_scan, esc_char);
        return;
    }
    present(true);
    pump(0);
}

void WindowFrontEnd::mode_set_begins() {
    if (opened_) present(false);
    mode_changed_ = true;
}

void WindowFrontEnd::pump(int wait_ms) {
    if (closed_) return;
    system_->pump(wait_ms, *this);
}

void WindowFrontEnd::key_pressed(const PressedKey& pressed, bool repeat) {
    WindowKey key = window_key(pressed);
    switch (key.kind) {
        case WindowKey::Kind::key:
            pc::type_key(key.scan, key.character);
            break;
        case WindowKey::Kind::ctrl_break:
            pc::type_break();
            break;
        case WindowKey::Kind::fullscreen:
            if (!repeat && opened_) {
                fullscreen_ = !fullscreen_;
                system_->set_fullscreen(fullscreen_);
            }
            break;
        case WindowKey::Kind::screenshot:
            if (!repeat) screenshot();
            break;
        case WindowKey::Kind::quit:
            request_end(0);
            break;
        case WindowKey::Kind::none:
            break;
    }
}

void WindowFrontEnd::text_typed(const char* utf8) {
    for (const BiosKey& k : window_text_keys(utf8)) pc::type_key(k.scan, k.character);
}

void WindowFrontEnd::screenshot() {
    pc::IndexedFrame indexed;
    pc::Frame frame;
    std::string name = pc::shown_file_name();
    if (name.empty()) name = "screen";
    char number[16];
    std::snprintf(number, sizeof number, "%04d", next_snapshot_number("."));
    std::string path = std::string(number) + "-" + name + ".png";
    if (write_screen_png(path, indexed, frame)) {
        std::fprintf(stderr, "quelo: screenshot %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "quelo: cannot write '%s'\n", path.c_str());
    }
}

void WindowFrontEnd::close_requested() {
    if (closed_) return;
    closed_ = true;
    if (opened_) system_->close();
    opened_ = false;
    pc::type_key(esc_scan, esc_char);  // the slide show ends as with ESC
}

void WindowFrontEnd::display_lost(const char* message) {
    if (closed_) return;
    flush_text();
    std::fprintf(stderr, "quelo: %s\n", message);
    lost_ = true;
    close_requested();
}

void WindowFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    std::string text;
    int i = handle == 2 ? 1 : 0;
    text_[i].write(bytes, count, text);
    if (!text.empty()) put_text(i, text);
}

void WindowFrontEnd::flush_text() {
    for (int i = 0; i < 2; ++i) {
        std::string text;
        text_[i].flush(text);
        put_text(i, text);
    }
}

bool WindowFrontEnd::finish() {
    flush_text();
    if (opened_) system_->close();
    opened_ = false;
    return !lost_;
}

}  // namespace host
