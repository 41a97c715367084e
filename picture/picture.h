// SPDX-License-Identifier: GPL-3.0-or-later
// MAG and MKI file images as pictures: colour indices at the picture's own
// size, the palette as the file stores it, and what the header says.  No
// global state: every call works on its own arguments, so decodes may run
// on any number of threads at once.  Depends on the C++ standard library
// alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

enum class Format : uint8_t {
    mag,    // "MAKI02  "
    mki_a,  // "MAKI01A " (rows XOR-ed at distance 2)
    mki_b,  // "MAKI01B " (rows XOR-ed at distance 4)
};

// What the header says, as the file holds it.
struct Header {
    Format format = Format::mag;
    int width = 0;                 // pixels of a row (MAG: x_end - x_start + 1; MKI: 640)
    int height = 0;                // rows as stored (MAG: y_end - y_start + 1; MKI: 400)
    int x_start = 0, y_start = 0;  // the picture's position (MKI: 0, 0)
    int colours = 16;              // 16 or 256
    bool line_200 = false;         // each stored row stands for two screen rows
    bool digital_8 = false;        // MAG: screen mode bits 1 and 2 both set
    bool never_dither = false;     // MKI: extension flag bit 1
    uint8_t machine_type = 0;      // MAG header byte 1
    uint8_t machine_flags = 0;     // MAG header byte 2
    uint8_t screen_mode = 0;       // MAG header byte 3; MKI: extension flags (byte 39)
    std::string machine;           // MAG: the 4-byte machine code after the signature
    std::string user;              // MAG: the 18-byte user name, trailing spaces dropped (CP932)
    std::string comment;           // MAG: the comment; MKI: the header text (CP932)
    std::string user_utf8;         // the same texts converted to UTF-8
    std::string comment_utf8;
    // Where the file's parts lie: its text, header and palette take the
    // first header_bytes; a decode reads no byte at or past used_bytes (the
    // file may end before it), so a reader need hold no more of a file than
    // that.  Both 0 until the header has been read as far as the size.
    uint64_t header_bytes = 0;
    uint64_t used_bytes = 0;
};

// The texts.  A MAG file's text runs from the signature's end to the first
// byte 1Ah of the file (the header follows that byte; a file without one is
// "header cut short"): its first 4 bytes are the machine code, the next 18
// the user name, the rest the comment, each cut where the text ends.  An
// MKI file's header text runs from the signature's end to the first 00h or
// 1Ah, at most to byte 32, where its numbers begin.  A byte 00h ends every
// text, as it ends the text the viewer shows.  In the UTF-8 forms each byte
// or Shift-JIS pair that code page 932 does not hold is U+FFFD.

struct Picture {
    Header header;
    // palette[i] = { red, green, blue }, 8 bits each, header.colours entries
    // (the file stores green, red, blue; this is the same colour).
    std::vector<std::array<uint8_t, 3>> palette;
    // header.width * header.height colour indices, rows top to bottom.
    std::vector<uint8_t> indices;
    // The file ended or a stream ran out before the last row: the rows are
    // what the file holds, the missing bytes read as 0 (a flag byte of 0
    // changes nothing, a missing cell or pixel pair is 0).  A MAG copy from
    // outside the rows (left of the first flag unit of a row, above the
    // first row) gives index 0 and does not count as damage.
    bool damaged = false;
};

struct Limits {
    // Sizes beyond these are refused before anything is allocated.
    int max_width = 16384;
    int max_height = 16384;
};

// Nothing is allocated on the header's word alone.  Besides the Limits, a
// MAG picture is refused (Error::too_small) when the file is shorter than a
// sixteenth of the flag A its size calls for (one bit per flag byte of
// every row: a 16-colour row has one flag byte per 8 pixels, a 256-colour
// row one per 4).  A whole file holds all of its flag A, so a file cut
// short still decodes, damaged, unless less than a sixteenth of its flag A
// is left; and a picture never takes more than 1,024 bytes of memory for
// each byte of its file, and 5 bytes for each flag byte of a row, 8 at
// least (the FlagLine and the windows of the streams for a row near the
// file's end).
constexpr int flag_a_fraction_needed = 16;

enum class Error : uint8_t {
    none,
    not_a_picture,  // no MAG or MKI signature
    header_cut,     // the file ends inside the header or the palette
    bad_size,       // the header's size is empty or negative
    too_large,      // beyond the Limits
    too_small,      // the file is far too small to hold a picture of the header's size
    no_memory,
    bad_picture,  // encode(): the picture does not fit the format (see picture/encode.h)
};

struct Result {
    Error error = Error::none;
    std::string message;  // for a person: "not a MAG or MKI picture", ...
    explicit operator bool() const { return error == Error::none; }
};

// The format of a file image by its signature, or false when it has none.
bool identify(const uint8_t* data, size_t size, Format* format);

// Reads the header only (cheap: no pixel is decoded) and makes every test
// that decode() makes before it allocates the picture.  *header is filled
// in as far as the file holds it, also when the result is bad_size,
// too_large or too_small.
Result read_header(const uint8_t* data, size_t size, Header* header, const Limits& limits = {});

// The most bytes a file of a picture within the limits can use, after
// header_bytes of text, header and palette: each stream at its largest for
// the widest rows the limits allow, one after another.  A longer file holds
// bytes that no picture reads.
uint64_t largest_file_bytes(uint64_t header_bytes, const Limits& limits = {});

// Decodes the whole picture.  On an error *out is left empty.
Result decode(const uint8_t* data, size_t size, Picture* out, const Limits& limits = {});

// The picture in 8-bit RGB, width * 3 bytes a row; with double_200_lines a
// 200-line picture has each row twice (as the PC's screen showed it).
int display_height(const Header& header, bool double_200_lines);
void to_rgb(const Picture& picture, bool double_200_lines, std::vector<uint8_t>* rgb);

}  // namespace picture
