// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 932 (Shift-JIS as Japanese DOS holds text) and the host's UTF-8.
//
// The DOS side of the machine holds file names and text as a Japanese DOS
// does; the host's names, arguments and terminal speak UTF-8.  Conversion
// goes through the C library's iconv ("CP932", which also knows the NEC and
// IBM extensions).  ASCII is the same in both and is passed on without iconv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codepage/cp932.h"

namespace pc::codepage {

// The whole text converted, into out.  False, with out untouched, when the
// text is not valid in its encoding or holds a character the other lacks.
bool utf8_to_cp932(std::string_view utf8, std::string& out);
bool cp932_to_utf8(std::string_view cp932, std::string& out);

// A host name as DOS holds it: converted to CP932 part by part (the parts
// of a path between "/"), a part that does not convert (not valid UTF-8, or
// a character CP932 lacks) left unchanged.
std::string dos_from_host(std::string_view host);
// The way back: a DOS name converted to UTF-8 part by part, a part that does
// not convert left unchanged.  Not always the host name it came from (a name passed on
// unchanged may also read as CP932, and CP932 maps a few characters to one
// code); the DOS file functions try the other forms when it names nothing.
std::string host_from_dos(std::string_view dos);

// Shift-JIS bytes: a lead byte (81h-9Fh, E0h-FCh) and a trail byte
// (40h-7Eh, 80h-FCh) form one double-byte character; a lead byte before
// any other byte is a byte of its own.
inline bool is_sjis_lead(uint8_t byte) {
    return cp932::is_lead(byte);
}
inline bool is_sjis_trail(uint8_t byte) {
    return cp932::is_trail(byte);
}
// True when the bytes at p (NUL-terminated) begin a double-byte character.
inline bool is_sjis_pair(const char* p) {
    return is_sjis_lead(static_cast<uint8_t>(p[0])) && is_sjis_trail(static_cast<uint8_t>(p[1]));
}

}  // namespace pc::codepage
