// SPDX-License-Identifier: GPL-3.0-or-later
// What an image exported from GIMP becomes: the MAG or MKI file that the
// picture library writes for its colour indices, colour map and comment,
// with what the loader kept of the file the image came from.  GIMP itself
// is not called here.
//
// What the loader kept: the facts of a file's header that an image cannot
// show (its position, machine code, user name, the 200-line flag and the
// other flags, the comment's own bytes), as a record in a parasite of the
// image, so that a picture opened and exported again keeps them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace gimp_mag {

constexpr char comment_parasite[] = "gimp-comment";
constexpr char header_parasite[] = "quelo-mag-header";

// The record of the header, NUL-separated "key=value" entries.
std::string header_record(const picture::Header& header);
// False (and *header untouched) when the bytes are no such record.
bool read_header_record(const char* bytes, size_t size, picture::Header* header);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;                    // width * height, rows top to bottom
    std::vector<std::array<uint8_t, 3>> colour_map;  // red, green, blue
    std::string comment_utf8;                        // "" for none
    const picture::Header* kept = nullptr;           // the loader's record, or null
};

// The size and colour tests that need no pixels, made before they are
// read: false with *error for a person.
bool fits(int width, int height, int colours, bool mki, const picture::Header* kept,
          std::string* error);

// The file for the image (MKI when mki, else MAG); false with *error for a
// person.  *note: what the user should know of a change ("" for none).
bool encode_image(const Image& image, bool mki, std::vector<uint8_t>* file, std::string* error,
                  std::string* note);

}  // namespace gimp_mag
