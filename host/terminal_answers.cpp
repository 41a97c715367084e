// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_answers.h"

#include <algorithm>

namespace host {

const char terminal_questions[] = "\033[?2;1;0S\033[14t\033[18t\033[c";

const char alternate_screen_questions[] =
    "\033[6n"
    "\033[?1049h\033[1;1H\033[?1049l\033[6n"
    "\033[?1049h\033[2;2H\033[?1049l\033[6n";

namespace {

struct Sequence {
    bool private_marker = false;  // "?" before the parameters
    std::vector<int> params;
    char final = 0;
    std::size_t length = 0;  // 0: cut off
};

// The control sequence at bytes[0] (ESC [), parameters of digits and ";".
Sequence read_sequence(std::string_view bytes) {
    Sequence s;
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] == '?') {
        s.private_marker = true;
        ++i;
    }
    int value = 0;
    bool digits = false;
    for (; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), 1'000'000);
            digits = true;
        } else if (c == ';') {
            s.params.push_back(value);
            value = 0;
            digits = false;
        } else if (c >= 0x20 && c <= 0x3F) {
            digits = false;  // other parameter and intermediate bytes
        } else {
            if (digits || !s.params.empty()) s.params.push_back(value);
            s.final = static_cast<char>(c);
            s.length = i + 1;
            return s;
        }
    }
    return s;
}

// Takes an answer; false when the sequence is none.
bool take(const Sequence& s, TerminalAnswers& answers) {
    const std::vector<int>& p = s.params;
    if (s.private_marker && s.final == 'c') {
        answers.attributes = true;
        answers.sixels = std::find(p.begin(), p.end(), 4) != p.end();
        return true;
    }
    if (s.private_marker && s.final == 'S') {
        if (p.size() >= 4 && p[0] == 2 && p[1] == 0 && p[2] > 0 && p[3] > 0) {
            answers.graphic_width = p[2];
            answers.graphic_height = p[3];
        }
        return true;  // an error status: the terminal has no such limit to tell
    }
    if (!s.private_marker && s.final == 't' && !p.empty()) {
        if (p[0] == 4 && p.size() >= 3) {
            answers.area_height = p[1];
            answers.area_width = p[2];
        } else if (p[0] == 8 && p.size() >= 3) {
            answers.area_rows = p[1];
            answers.area_columns = p[2];
        }
        return true;
    }
    if (!s.private_marker && s.final == 'R' && p.size() == 2) {
        answers.positions.push_back({p[0], p[1]});
        return true;
    }
    return false;
}

}  // namespace

void read_answers(std::string_view bytes, TerminalAnswers& answers, std::string& rest) {
    while (!bytes.empty()) {
        std::size_t escape = bytes.find("\033[");
        rest.append(bytes.substr(0, escape));
        if (escape == std::string_view::npos) return;
        bytes.remove_prefix(escape);
        Sequence s = read_sequence(bytes);
        if (s.length == 0) {
            rest.append(bytes);
            return;
        }
        if (!take(s, answers)) rest.append(bytes.substr(0, s.length));
        bytes.remove_prefix(s.length);
    }
}

bool answers_end(std::string_view bytes) {
    TerminalAnswers answers;
    std::string rest;
    read_answers(bytes, answers, rest);
    return answers.attributes;
}

bool has_alternate_screen(const TerminalAnswers& answers) {
    const std::vector<TerminalAnswers::Position>& p = answers.positions;
    if (p.size() < 3) return true;
    return p[0] == p[1] && p[1] == p[2];
}

}  // namespace host
