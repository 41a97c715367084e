// SPDX-License-Identifier: GPL-3.0-or-later
// The texts a person gives for a picture (UTF-8) as the files hold them
// (code page 932), with a message that names what cannot be converted.
#pragma once

#include <string>
#include <string_view>

namespace picture {

// False with *message ("the comment holds "한" (U+D55C), which code page
// 932 lacks", "the user name is not UTF-8") when utf8 cannot be converted;
// what names the text.
bool text_from_utf8(std::string_view utf8, const char* what, std::string* cp932,
                    std::string* message);

// Lines ended by CR LF, as the files hold them: a line feed alone gets a
// carriage return before it.
std::string with_cr_lf(std::string_view text);

// The longest start of code page 932 text of at most limit bytes that does
// not cut a double-byte character.
std::string cut_cp932(std::string_view text, size_t limit);

// An MKI header's text where the picture had a MAG header: its machine code
// and user name, as the machines wrote them, cut to the room there is.
std::string mki_text_of(std::string_view machine, std::string_view user);

}  // namespace picture
