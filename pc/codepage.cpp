#include "pc/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace pc::codepage {

namespace {

// A conversion descriptor opened once and kept for the process: the DOS
// file functions convert every name they see.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole text converted; false on any invalid or unconvertible sequence.
    bool convert(std::string_view text, std::string& out) {
        if (!ok()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state
        std::string result(text.size() * 3 + 8, '\0');   // CP932 -> UTF-8 at most triples
        char* in = const_cast<char*>(text.data());
        std::size_t in_left = text.size();
        char* dest = result.data();
        std::size_t out_left = result.size();
        bool done = iconv(cd_, &in, &in_left, &dest, &out_left) != static_cast<std::size_t>(-1) &&
                    iconv(cd_, nullptr, nullptr, &dest, &out_left) != static_cast<std::size_t>(-1);
        if (!done || in_left != 0) return false;
        result.resize(result.size() - out_left);
        out = std::move(result);
        return true;
    }

private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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
