// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/loader.h"

#include <cstring>

#include "common/console.h"
#include "common/keyboard.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/mag.h"
#include "decode/mki.h"
#include "display/screen.h"
#include "display/scroll.h"
#include "pc/pc.h"
#include "picture/format.h"
#include "viewer/comment.h"

namespace {

constexpr uint8_t text_end = 0x1A;  // ends the text in front of a MAG header

// The longest file image: its length passes to read_chunked as a signed
// 32-bit count.
constexpr uint32_t max_image_bytes = 0x7FFFFFFF;

bool open_file(const char* path, uint16_t* handle) {
    pc::Regs r;
    r.ax = 0x3D00;  // open for reading
    r.ptr = const_cast<char*>(path);
    pc::int21(r);
    if (r.carry) return false;
    *handle = r.ax;
    return true;
}

// Moves the file pointer; the position it reaches (DX:AX) goes to *at.
// False when DOS refuses the move.
bool seek_file(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* at) {
    pc::Regs r;
    r.ax = pc::make_word(0x42, method);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset & 0xFFFF);
    pc::int21(r);
    if (r.carry) return false;
    *at = (uint32_t{r.dx} << 16) | r.ax;
    return true;
}

// The file's length, from a move to its end and back.  0 when the length
// cannot be had (DOS cannot give the position of a file's end at 4 GB or
// more) or is more than the signed 32-bit count of a read can hold: no
// image can be made for such a file, as for an empty one.
uint32_t file_size(uint16_t handle) {
    uint32_t size = 0, start = 0;
    if (!seek_file(handle, 2, 0, &size)) return 0;
    if (size > max_image_bytes) return 0;
    seek_file(handle, 0, 0, &start);  // a failure here shows as a short read
    return size;
}

void close_file(uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    pc::int21(r);
}

uint16_t read_file(uint16_t handle, uint8_t* destination, uint16_t count) {
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.ptr = destination;
    pc::int21(r);
    return r.carry ? 0 : r.ax;
}

uint8_t kind_of_image() {
    namespace format = picture::format;
    constexpr int n = format::signature_bytes;
    if (file_length < n) return 0;
    if (std::memcmp(file_image, format::mki_a_signature, n) == 0) return 1;
    if (std::memcmp(file_image, format::mki_b_signature, n) == 0) return 2;
    if (std::memcmp(file_image, format::mag_signature, n) == 0) return 3;
    return 0;
}

void report(const char* first, const char* path) {
    put_text(first);
    put_text(path);
    put_text("'\n");
}

}  // namespace

uint8_t exact_name;
uint8_t files_failed;

int32_t read_chunked(uint8_t* destination, int32_t length, uint16_t handle) {
    int32_t remaining = length;
    while (remaining > 0) {
        int32_t piece = remaining < read_piece_bytes ? remaining : read_piece_bytes;
        uint16_t count = static_cast<uint16_t>(piece);
        if (read_file(handle, destination, count) < count) return -1;
        destination += piece;
        remaining -= piece;
    }
    return length;
}

uint8_t load_file(const char* path) {
    uint16_t handle;
    if (!open_file(path, &handle)) {
        report("Cannot open the file '", path);
        files_failed = 1;
        return 0;
    }
    uint32_t length = file_size(handle);

    if (file_image != nullptr) {
        pc::far_free(file_image);
        file_image = nullptr;
        file_length = 0;
    }
    if (length > 0) file_image = static_cast<uint8_t*>(pc::far_alloc(length));
    if (file_image == nullptr) {
        put_line("Not enough memory");
        close_file(handle);
        files_failed = 1;
        return 0;
    }
    file_length = length;
    if (read_chunked(file_image, static_cast<int32_t>(length), handle) !=
        static_cast<int32_t>(length)) {
        report("Read error '", path);
        close_file(handle);
        files_failed = 1;
        return 0;
    }
    close_file(handle);

    file_kind = kind_of_image();

    if (settings.scroll_mode == 2) {
        hardware_scroll(0, static_cast<uint16_t>(screen.width / 8), screen.height,
                        screen.vga_present);
    }

    while (key_available() != 0) read_key();

    switch (file_kind) {
        case 1:
        case 2:
            enter_video_mode();
            print_comment(path, file_kind);
            return decode_mki(file_kind);
        case 3: {
            // The header follows the first 1Ah; a file without one holds no picture.
            const void* end = std::memchr(file_image, text_end, file_length);
            if (end == nullptr) return 0;
            mag_header = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - file_image) + 1;
            enter_video_mode();
            print_comment(path, 3);
            return decode_mag();
        }
        default:
            // Passed over in silence when a wildcard, a folder or the
            // default extension reached it.
            if (exact_name != 0) {
                report("Unknown file format '", path);
                files_failed = 1;
            }
            return 0;
    }
}
