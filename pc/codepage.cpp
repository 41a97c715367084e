#include "pc/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace pc::codepage {

namespace {

// One iconv conversion of the whole text; false on any invalid or
// unconvertible sequence.
bool convert(const char* to, const char* from, std::string_view text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(text.size() * 3 + 8, '\0');  // CP932 -> UTF-8 at most triples
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* dest = result.data();
    std::size_t out_left = result.size();
    bool ok = iconv(cd, &in, &in_left, &dest, &out_left) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &dest, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok || in_left != 0) return false;
    result.resize(result.size() - out_left);
    out = std::move(result);
    return true;
}

}  // namespace

bool utf8_to_cp932(std::string_view utf8, std::string& out) {
    return convert("CP932", "UTF-8", utf8, out);
}

bool cp932_to_utf8(std::string_view cp932, std::string& out) {
    return convert("UTF-8", "CP932", cp932, out);
}

std::string dos_from_host(std::string_view host) {
    std::string converted;
    if (utf8_to_cp932(host, converted)) return converted;
    return std::string(host);
}

}  // namespace pc::codepage
