// Code page 932 (Shift-JIS as Japanese DOS holds text) and the host's UTF-8.
//
// The DOS side of the machine holds file names and text as a Japanese DOS
// does; the host's names, arguments and terminal speak UTF-8.  Conversion
// goes through the C library's iconv ("CP932", which also knows the NEC and
// IBM extensions).
#pragma once

#include <string>
#include <string_view>

namespace pc::codepage {

// The whole text converted, into out.  False, with out untouched, when the
// text is not valid in its encoding or holds a character the other lacks.
bool utf8_to_cp932(std::string_view utf8, std::string& out);
bool cp932_to_utf8(std::string_view cp932, std::string& out);

// A host name as DOS holds it: converted to CP932, or unchanged when it does
// not convert (not valid UTF-8, or a character CP932 lacks).
std::string dos_from_host(std::string_view host);

}  // namespace pc::codepage
