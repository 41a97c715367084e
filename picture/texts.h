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

}  // namespace picture
