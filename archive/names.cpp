// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/names.h"

#include <algorithm>

#include "codepage/cp932.h"

namespace archives::detail {

namespace {

using cp932::Converter;
using cp932::is_ascii;

// "C:" at the start of a part, as DOS names a drive.
bool has_drive(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

bool cp932_to_utf8(std::string_view cp932, std::string& out) {
    if (is_ascii(cp932)) {
        out = cp932;
        return true;
    }
    thread_local Converter converter("UTF-8", "CP932");
    return converter.convert(cp932, out);
}

bool utf8_to_cp932(std::string_view utf8, std::string& out) {
    if (is_ascii(utf8)) {
        out = utf8;
        return true;
    }
    thread_local Converter converter("CP932", "UTF-8");
    return converter.convert(utf8, out);
}

std::vector<std::string> name_parts(std::string_view stored, Encoding encoding, bool ff_separates,
                                    bool* renamed) {
    std::vector<std::string> raw;
    std::string current;
    bool dropped = false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        auto byte = static_cast<unsigned char>(stored[i]);
        if (encoding == Encoding::cp932 && cp932::is_lead(byte) && i + 1 < stored.size() &&
            cp932::is_trail(static_cast<unsigned char>(stored[i + 1]))) {
            current += stored[i];
            current += stored[++i];
            continue;
        }
        if (byte == '/' || byte == '\\' || (ff_separates && byte == 0xFF)) {
            raw.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += stored[i];
    }
    raw.push_back(std::move(current));

    std::vector<std::string> parts;
    if (has_drive(raw[0])) {
        raw[0].erase(0, 2);
        dropped = true;
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string& part = raw[i];
        // An empty part between two others is a doubled separator; at the
        // start it makes the name absolute.  A trailing one ends a directory.
        bool inner_empty = part.empty() && i > 0 && i + 1 < raw.size();
        if (part.empty()) {
            if (i == 0 || inner_empty) dropped = true;
            continue;
        }
        if (part == "." || part == "..") {
            dropped = true;
            continue;
        }
        parts.push_back(part);
    }
    if (renamed != nullptr) *renamed = dropped;
    return parts;
}

bool set_member_name(Member& member, const std::vector<std::string>& parts, Encoding encoding) {
    if (parts.empty()) return false;
    std::vector<std::string> cp932, utf8;
    for (const std::string& part : parts) {
        std::string converted;
        if (encoding == Encoding::cp932) {
            cp932.push_back(part);
            utf8.push_back(cp932_to_utf8(part, converted) ? converted : part);
        } else {
            utf8.push_back(part);
            cp932.push_back(utf8_to_cp932(part, converted) ? converted : part);
        }
    }
    member.name = joined(cp932);
    member.utf8_name = joined(utf8);
    return true;
}

}  // namespace archives::detail
