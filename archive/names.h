// SPDX-License-Identifier: GPL-3.0-or-later
// Member names: the formats' separators, the parts that would leave the
// archive, and the two encodings a name is kept in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace archives::detail {

// How a name is stored.
enum class Encoding {
    cp932,  // Shift-JIS bytes: a trail byte 5Ch is no separator
    utf8,   // UTF-8 (or ASCII)
};

// The parts of a stored name, split at "/", at "\" (not a Shift-JIS trail
// byte when cp932) and, when ff_separates, at FFh (LZH's directory
// separator).  Empty, "." and ".." parts and a drive ("X:") at the start
// are dropped; renamed tells whether anything was dropped but the
// separators between the parts that remain.
std::vector<std::string> name_parts(std::string_view stored, Encoding encoding, bool ff_separates,
                                    bool* renamed);

// Fills name and utf8_name of member from the parts of a name stored in
// encoding; false when no part is left.
bool set_member_name(Member& member, const std::vector<std::string>& parts, Encoding encoding);

// Whole-text conversions through iconv; false when the text is not valid in
// its encoding or holds a character the other lacks.
bool cp932_to_utf8(std::string_view cp932, std::string& out);
bool utf8_to_cp932(std::string_view utf8, std::string& out);

}  // namespace archives::detail
