// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's C interface over the C++ one.  No exception leaves it.
#include "picture/quelo_encode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "picture/encode.h"
#include "picture/texts.h"

namespace {

// Cuts the message to leave room for the NUL: with error_size 4, "no picture" becomes "no ". A
// null or zero-sized buffer is left alone.
void put_error(const std::string& message, char* error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    const size_t n = std::min(message.size(), error_size - 1);
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}

// A null text counts as empty and succeeds. Without utf8 the bytes are taken as they are;
// otherwise text_from_utf8 converts them and its result is passed on.
bool take_text(const char* text, bool utf8, const char* what, std::string* out,
               std::string* message) {
    out->clear();
    if (text == nullptr) return true;
    if (!utf8) {
        *out = text;
        return true;
    }
    return picture::text_from_utf8(text, what, out, message);
}

// The output block is allocated last, so no failure path has anything to free, and *size is
// written only on success. A bad_alloc passes through to quelo_encode.
uint8_t* encode(const quelo_encode_input* in, size_t* size, char* error, size_t error_size) {
    picture::Picture p;
    picture::Header& h = p.header;
    // Any value other than the two MKI ones selects MAG.
    h.format = in->format == QUELO_PICTURE_MKI_A   ? picture::Format::mki_a
               : in->format == QUELO_PICTURE_MKI_B ? picture::Format::mki_b
                                                   : picture::Format::mag;
    h.width = in->width;
    h.height = in->height;
    h.x_start = in->x_start;
    h.y_start = in->y_start;
    h.colours = in->colours;
    h.line_200 = in->line_200 != 0;
    h.digital_8 = in->digital_8 != 0;
    h.never_dither = in->never_dither != 0;
    std::string message;
    // The first text to fail stops the chain, so message is about that one. The machine code is
    // taken as raw bytes whatever texts_utf8 says.
    if (!take_text(in->machine, false, "the machine code", &h.machine, &message) ||
        !take_text(in->user, in->texts_utf8 != 0, "the user name", &h.user, &message) ||
        !take_text(in->comment, in->texts_utf8 != 0, "the comment", &h.comment, &message)) {
        put_error(message, error, error_size);
        return nullptr;
    }
    // These tests must come before the casts to size_t and the pointer reads below. A null palette
    // is accepted when it has no entries.
    if (in->width <= 0 || in->height <= 0 || in->indices == nullptr || in->palette_entries < 0 ||
        (in->palette_entries > 0 && in->palette_rgb == nullptr)) {
        put_error("no picture to encode", error, error_size);
        return nullptr;
    }
    p.indices.assign(in->indices, in->indices + size_t(in->width) * size_t(in->height));
    const int entries = std::min(in->palette_entries, 256);
    for (int i = 0; i < entries; ++i) {
        const uint8_t* c = in->palette_rgb + 3 * size_t(i);
        p.palette.push_back({c[0], c[1], c[2]});
    }
    // With 300 entries, 256 are read and 44 zero ones added, so the encoder sees the caller's
    // count without the rest being read.
    if (in->palette_entries > 256) p.palette.resize(size_t(in->palette_entries));  // refused below
    std::vector<uint8_t> file;
    const picture::Result r = picture::encode(p, &file);
    if (!r) {
        put_error(r.message, error, error_size);
        return nullptr;
    }
    // The block comes from malloc because quelo_encode_free hands it to free; the two must stay
    // paired.
    auto* out = static_cast<uint8_t*>(std::malloc(file.size()));
    if (out == nullptr) {
        put_error("not enough memory", error, error_size);
        return nullptr;
    }
    std::memcpy(out, file.data(), file.size());
    *size = file.size();
    // Success leaves an empty string, so the buffer holds no stale message.
    put_error("", error, error_size);
    return out;
}

}  // namespace

extern "C" {

uint8_t* quelo_encode(const quelo_encode_input* input, size_t* size, char* error,
                      size_t error_size) {
    try {
        return encode(input, size, error, error_size);
    } catch (const std::bad_alloc&) {
        put_error("not enough memory", error, error_size);
        return nullptr;
    }
}

void quelo_encode_free(uint8_t* file) {
    std::free(file);
}

}  // extern "C"
