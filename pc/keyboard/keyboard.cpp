// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard (interrupt 16h), the keystroke script and the waits.
//
// Keystroke script (QUELO_KEYS)
// -----------------------------
// The script is a list of items separated by spaces or commas.  An item is
// [WHEN:]KEY.
//
// KEY is one of
//   esc, tab, space, enter, bs      the key of that name
//   ctrl-c                          character 03h (a key like any other)
//   ctrl-break                      key 0000h, and the break flag is set
//   up, down, left, right           the arrow keys (character 00h)
//   a single printable character    that character, with its US scan code
//   0xHH                            character code HH (hex), scan code 0
// Key names and hex digits may be written in any case.  A comma or a space
// cannot be a single-character key; write 0x2C or space.
//
// WHEN is one of
//   (nothing)  typed when the next wait begins; each wait takes at most one
//              such key, in the order of the script
//   wN         typed when wait number N begins (1-based, counted from power-on)
//   pN         typed just before keyboard status poll number N answers
//              (1-based count of INT 16h function 01h calls from power-on)
// Keys due at the same moment are typed in the order of the script.
//
// A wait begins when the program blocks on a key read (INT 16h function 00h)
// while the keyboard buffer is empty, or when it reads the time of day for
// the first time since it last did anything else (any other DOS call, a video
// BIOS call, a port write or a video memory access; keyboard calls do not
// count).  A key read that finds the buffer still empty after the script's
// keys were typed waits for the front end to deliver a key when a person can
// type; otherwise it is answered by a space key (scan 39h, character 20h).
//
// Examples:  "tab esc"   the first wait gets TAB, the second ESC
//            "w3:esc"    ESC when the third wait begins
//            "p10:tab"   TAB before the tenth keyboard poll answers
//
// An item that cannot be read is refused with one line, such as
//   QUELO_KEYS: unknown key 'xyz'

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {

// The keyboard buffer lives in the BIOS data area as on the PC: head and tail
// offsets at 0040:001A and 0040:001C, 16 words from 001Eh to 003Dh (one slot
// always stays free, so 15 keys fit).  The break flag is bit 7 of 0040:0071.
using detail::bios_data;
constexpr uint16_t buffer_head = 0x1A;
constexpr uint16_t buffer_tail = 0x1C;
constexpr uint16_t buffer_start = 0x1E;
constexpr uint16_t buffer_end = 0x3E;
constexpr uint16_t buffer_start_pointer = 0x80;
constexpr uint16_t buffer_end_pointer = 0x82;
constexpr uint16_t break_flag_byte = 0x71;

constexpr uint8_t space_scan = 0x39;

struct ScriptKey {
    enum class When { next_wait, wait, poll } when;
    uint32_t number;  // the wait or poll number
    uint8_t scan;
    uint8_t character;
    bool is_break;
};

std::vector<ScriptKey> script;
std::size_t next_unprefixed = 0;  // script index where the search for the next one starts
uint32_t polls = 0;
uint32_t waits = 0;
bool waiting_now = false;  // a wait has begun and nothing else has happened since
bool break_pending = false;

uint16_t next_slot(uint16_t slot) {
    slot = static_cast<uint16_t>(slot + 2);
    return slot == buffer_end ? buffer_start : slot;
}

bool buffer_empty() {
    return peekw(bios_data, buffer_head) == peekw(bios_data, buffer_tail);
}

uint16_t peek_key() {
    return peekw(bios_data, peekw(bios_data, buffer_head));
}

uint16_t take_key() {
    uint16_t head = peekw(bios_data, buffer_head);
    uint16_t key = peekw(bios_data, head);
    detail::pokew(bios_data, buffer_head, next_slot(head));
    return key;
}

void type_script_key(const ScriptKey& key) {
    if (key.is_break) {
        type_break();
    } else {
        type_key(key.scan, key.character);
    }
}

// Types the keys due when wait number n begins.
void type_wait_keys(uint32_t n) {
    std::size_t unprefixed = next_unprefixed;
    while (unprefixed < script.size() && script[unprefixed].when != ScriptKey::When::next_wait)
        ++unprefixed;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const ScriptKey& key = script[i];
        if ((key.when == ScriptKey::When::wait && key.number == n) || i == unprefixed)
            type_script_key(key);
    }
    next_unprefixed = unprefixed < script.size() ? unprefixed + 1 : unprefixed;
}

void type_poll_keys(uint32_t n) {
    for (const ScriptKey& key : script)
        if (key.when == ScriptKey::When::poll && key.number == n) type_script_key(key);
}

void begin_wait() {
    waiting_now = true;
    ++waits;
    if (FrontEnd* fe = detail::front_end()) fe->wait_begins();
    type_wait_keys(waits);
}

// US keyboard scan codes of the printable characters 21h-7Eh.
uint8_t scan_of_character(char c) {
    static constexpr std::string_view rows[] = {
        "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",  // 02h-0Dh
    };
    for (int i = 0; i < 12; ++i)
        if (rows[i].find(c) != std::string_view::npos) return static_cast<uint8_t>(0x02 + i);
    static constexpr std::string_view top = "qwertyuiop[]";  // 10h-1Bh
    static constexpr std::string_view top_shift = "QWERTYUIOP{}";
    static constexpr std::string_view home = "asdfghjkl;'`";  // 1Eh-29h
    static constexpr std::string_view home_shift = "ASDFGHJKL:\"~";
    static constexpr std::string_view bottom = "zxcvbnm,./";  // 2Ch-35h
    static constexpr std::string_view bottom_shift = "ZXCVBNM<>?";
    std::size_t at;
    if ((at = top.find(c)) != std::string_view::npos) return static_cast<uint8_t>(0x10 + at);
    if ((at = top_shift.find(c)) != std::string_view::npos) return static_cast<uint8_t>(0x10 + at);
    if ((at = home.find(c)) != std::string_view::npos) return static_cast<uint8_t>(0x1E + at);
    if ((at = home_shift.find(c)) != std::string_view::npos) return static_cast<uint8_t>(0x1E + at);
    if ((at = bottom.find(c)) != std::string_view::npos) return static_cast<uint8_t>(0x2C + at);
    if ((at = bottom_shift.find(c)) != std::string_view::npos)
        return static_cast<uint8_t>(0x2C + at);
    if (c == '\\' || c == '|') return 0x2B;
    return 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_key(std::string_view text, ScriptKey& key) {
    struct Named {
        const char* name;
        uint8_t scan, character;
    };
    static constexpr Named names[] = {
        {"esc", 0x01, 0x1B},  {"tab", 0x0F, 0x09},    {"space", 0x39, 0x20}, {"enter", 0x1C, 0x0D},
        {"bs", 0x0E, 0x08},   {"ctrl-c", 0x2E, 0x03}, {"up", 0x48, 0x00},    {"down", 0x50, 0x00},
        {"left", 0x4B, 0x00}, {"right", 0x4D, 0x00},
    };
    key.is_break = false;
    std::string name = lower(text);
    if (name == "ctrl-break") {
        key.scan = 0;
        key.character = 0;
        key.is_break = true;
        return true;
    }
    for (const Named& n : names) {
        if (name == n.name) {
            key.scan = n.scan;
            key.character = n.character;
            return true;
        }
    }
    if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F) {
        key.scan = scan_of_character(text[0]);
        key.character = static_cast<uint8_t>(text[0]);
        return true;
    }
    if ((text.size() == 3 || text.size() == 4) && name[0] == '0' && name[1] == 'x') {
        int value = 0;
        for (char c : text.substr(2)) {
            int d = hex_digit(c);
            if (d < 0) return false;
            value = value * 16 + d;
        }
        key.scan = 0;
        key.character = static_cast<uint8_t>(value);
        return true;
    }
    return false;
}

// Reads "wN:" or "pN:" at the front of an item; false when there is none.
bool parse_when(std::string_view item, ScriptKey& key, std::size_t& key_start, bool& bad_number) {
    bad_number = false;
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    char w = static_cast<char>(std::tolower(static_cast<unsigned char>(item[0])));
    if (w != 'w' && w != 'p') return false;
    uint64_t n = 0;
    for (std::size_t i = 1; i < colon; ++i) {
        if (item[i] < '0' || item[i] > '9') return false;
        n = n * 10 + static_cast<uint64_t>(item[i] - '0');
        if (n > UINT32_MAX) bad_number = true;
    }
    if (n == 0) bad_number = true;
    key.when = w == 'w' ? ScriptKey::When::wait : ScriptKey::When::poll;
    key.number = static_cast<uint32_t>(n);
    key_start = colon + 1;
    return true;
}

bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// ---- INT 16h ----------------------------------------------------------------

void int16(Regs& r) {
    detail::count_call();
    FrontEnd* fe = detail::front_end();
    switch (high_byte(r.ax)) {
        case 0x00:  // read a key, waiting for one
            if (buffer_empty()) {
                begin_wait();
                if (buffer_empty() && fe != nullptr && fe->keys_can_come()) {
                    while (buffer_empty()) fe->idle();
                }
                if (buffer_empty()) {
                    r.ax = make_word(space_scan, ' ');
                    break;
                }
            }
            r.ax = take_key();
            break;
        case 0x01:  // is a key waiting?
            ++polls;
            type_poll_keys(polls);
            if (fe != nullptr) fe->idle();
            r.zero = buffer_empty();
            if (!r.zero) r.ax = peek_key();
            break;
        default:
            break;
    }
}

// ---- Host side --------------------------------------------------------------

void type_key(uint8_t scan_code, uint8_t char_code) {
    uint16_t tail = peekw(bios_data, buffer_tail);
    uint16_t next = next_slot(tail);
    if (next == peekw(bios_data, buffer_head)) return;  // full: the key is lost
    detail::pokew(bios_data, tail, make_word(scan_code, char_code));
    detail::pokew(bios_data, buffer_tail, next);
}

void type_break() {
    type_key(0, 0);
    detail::pokeb(bios_data, break_flag_byte, peekb(bios_data, break_flag_byte) | 0x80);
    break_pending = true;
}

bool load_key_script(std::string_view text, std::string* error) {
    std::vector<ScriptKey> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view item = text.substr(i, end - i);
        i = end;

        ScriptKey key{ScriptKey::When::next_wait, 0, 0, 0, false};
        std::size_t key_start = 0;
        bool bad_number = false;
        if (parse_when(item, key, key_start, bad_number)) {
            if (bad_number) {
                if (error) *error = "QUELO_KEYS: bad number in '" + std::string(item) + "'";
                return false;
            }
            if (key_start == item.size()) {
                if (error) *error = "QUELO_KEYS: no key in '" + std::string(item) + "'";
                return false;
            }
        }
        std::string_view name = item.substr(key_start);
        if (!parse_key(name, key)) {
            if (error) *error = "QUELO_KEYS: unknown key '" + std::string(name) + "'";
            return false;
        }
        keys.push_back(key);
    }
    script = std::move(keys);
    next_unprefixed = 0;
    return true;
}

uint32_t keyboard_polls() {
    return polls;
}
uint32_t waits_begun() {
    return waits;
}
bool waiting() {
    return waiting_now;
}
uint8_t scan_code_of(char character) {
    return character == ' ' ? space_scan : scan_of_character(character);
}

namespace detail {

void activity() {
    waiting_now = false;
}

void time_of_day_read() {
    if (!waiting_now) {
        begin_wait();
    } else if (FrontEnd* fe = detail::front_end()) {
        fe->idle();
    }
}

bool take_break() {
    bool pending = break_pending;
    break_pending = false;
    return pending;
}

void reset_keyboard() {
    pokew(bios_data, buffer_head, buffer_start);
    pokew(bios_data, buffer_tail, buffer_start);
    pokew(bios_data, buffer_start_pointer, buffer_start);
    pokew(bios_data, buffer_end_pointer, buffer_end);
    pokeb(bios_data, break_flag_byte, 0);
    script.clear();
    next_unprefixed = 0;
    polls = 0;
    waits = 0;
    waiting_now = false;
    break_pending = false;
}

}  // namespace detail

}  // namespace pc
