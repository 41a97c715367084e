// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/codepage.h"

#include <algorithm>
#include <cerrno>

namespace pc::codepage {

namespace {

// The conversion descriptors are opened once and kept for the process: the
// DOS file functions convert every name they see.
using cp932::Converter;
using cp932::is_ascii;

}  // namespace

bool utf8_to_cp932(std::string_view utf8, std::string& out) {
    if (is_ascii(utf8)) {
        out = utf8;
        return true;
    }
    static Converter to_cp932("CP932", "UTF-8");
    return to_cp932.convert(utf8, out);
}

bool cp932_to_utf8(std::string_view cp932, std::string& out) {
    if (is_ascii(cp932)) {
        out = cp932;
        return true;
    }
    static Converter to_utf8("UTF-8", "CP932");
    return to_utf8.convert(cp932, out);
}

namespace {

// Each part between "/" converted on its own, or left as it is when it does
// not convert.  "/" is never part of a character in either encoding (no
// trail byte of CP932 is 2Fh).
std::string convert_parts(std::string_view text, bool (*convert)(std::string_view, std::string&)) {
    std::string out;
    if (convert(text, out)) return out;
    out.clear();
    for (;;) {
        std::size_t slash = text.find('/');
        std::string_view part = text.substr(0, slash);
        std::string converted;
        out += convert(part, converted) ? converted : std::string(part);
        if (slash == std::string_view::npos) return out;
        out += '/';
        text.remove_prefix(slash + 1);
    }
}

}  // namespace

std::string dos_from_host(std::string_view host) {
    return convert_parts(host, utf8_to_cp932);
}

std::string host_from_dos(std::string_view dos) {
    return convert_parts(dos, cp932_to_utf8);
}

}  // namespace pc::codepage
