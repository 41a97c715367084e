// SPDX-License-Identifier: GPL-3.0-or-later
// DOS (interrupt 21h): the dispatcher, interrupt vectors 23h and 24h with
// Ctrl-Break and critical-error handling, the time of day, the PSP and the
// environment block.  Files and directory searches are in dos_files.cpp
// and dos_find.cpp.

#include <cerrno>
#include <string>
#include <vector>

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {

void (*break_handler)() = nullptr;
CriticalErrorHandler critical_handler = nullptr;
int breaks = 0;
int critical_errors = 0;
int64_t device_fault_after = -1;  // device calls that still succeed before one fails; -1: none
std::string last_opened;
std::vector<std::string> opened_names;  // base names, in the order opened

// The header of the block device that fails (drive C), passed to the
// critical-error handler as BP:SI.
struct DeviceHeader {
    uint32_t next = 0xFFFFFFFF;
    uint16_t attributes = 0x0800;  // block device, removable media calls
    uint16_t strategy = 0, interrupt = 0;
    uint8_t units = 1;
    uint8_t reserved[7] = {};
} const drive_c_header;

void set_vector(Regs& r) {
    switch (low_byte(r.ax)) {
        case 0x23:
            break_handler = r.handler;
            break;
        case 0x24:
            critical_handler = reinterpret_cast<CriticalErrorHandler>(r.handler);
            break;
        default:  // no other vector is looked at
            break;
    }
}

void time_of_day(Regs& r) {
    detail::time_of_day_read();
    int32_t centis = detail::read_clock();
    int32_t seconds = centis / 100;
    r.cx = make_word(static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60));
    r.dx = make_word(static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(centis % 100));
}

void fill_psp() {
    using detail::pokeb;
    using detail::pokew;
    const uint16_t psp = detail::psp_segment;
    pokew(psp, 0x00, 0x20CD);  // INT 20h
    pokew(psp, 0x02, 0xA000);  // first segment past the program's memory
    pokew(psp, 0x16, psp);     // parent: itself (the first program)
    // Job file table: handles 0-2 on CON, 3 AUX, 4 PRN, the rest closed.
    const uint8_t handles[5] = {1, 1, 1, 0, 2};
    for (uint16_t i = 0; i < 20; ++i)
        pokeb(psp, static_cast<uint16_t>(0x18 + i), i < 5 ? handles[i] : 0xFF);
    pokew(psp, 0x2C, detail::environment_segment);
    pokew(psp, 0x32, 20);
    pokew(psp, 0x34, 0x18);
    pokew(psp, 0x36, psp);
    pokeb(psp, 0x50, 0xCD);  // INT 21h, RETF
    pokeb(psp, 0x51, 0x21);
    pokeb(psp, 0x52, 0xCB);
    pokeb(psp, 0x80, 0);  // empty command tail
    pokeb(psp, 0x81, 0x0D);
}

// The environment block: "NAME=value" strings, each ending with a NUL, and
// a final NUL, in at most 32 KB.  QUELO's own variable goes first so that it
// is never the one left out; strings that no longer fit are left out.  An
// empty string would end the block early and is left out as well.
void fill_environment(const std::vector<std::string>& environment) {
    std::vector<const std::string*> order;
    for (const std::string& s : environment)
        if (s.rfind("QUELO=", 0) == 0) order.push_back(&s);
    for (const std::string& s : environment)
        if (s.rfind("QUELO=", 0) != 0) order.push_back(&s);
    uint32_t at = 0;
    for (const std::string* s : order) {
        std::size_t length = s->find('\0');
        if (length == std::string::npos) length = s->size();
        if (length == 0 || at + length + 2 > detail::environment_bytes) continue;
        for (std::size_t i = 0; i < length; ++i)
            detail::pokeb(detail::environment_segment, static_cast<uint16_t>(at++),
                          static_cast<uint8_t>((*s)[i]));
        detail::pokeb(detail::environment_segment, static_cast<uint16_t>(at++), 0);
    }
    detail::pokeb(detail::environment_segment, static_cast<uint16_t>(at), 0);
}

}  // namespace

void int21(Regs& r) {
    detail::count_call();
    uint8_t function = high_byte(r.ax);
    if (function != 0x2C) detail::activity();
    if (detail::take_break() && break_handler != nullptr) {
        ++breaks;
        break_handler();
    }
    r.carry = false;
    switch (function) {
        case 0x1A:
            detail::dos_set_dta(r);
            break;
        case 0x25:
            set_vector(r);
            break;
        case 0x2C:
            time_of_day(r);
            break;
        case 0x3D:
            detail::dos_open(r);
            break;
        case 0x3E:
            detail::dos_close(r);
            break;
        case 0x3F:
            detail::dos_read(r);
            break;
        case 0x40:
            detail::dos_write(r);
            break;
        case 0x42:
            detail::dos_seek(r);
            break;
        case 0x4E:
            detail::dos_find_first(r);
            break;
        case 0x4F:
            detail::dos_find_next(r);
            break;
        case 0x62:
            r.bx = detail::psp_segment;
            break;
        default:
            detail::dos_fail(r, detail::dos_invalid_function);
            break;
    }
}

int critical_errors_handled() {
    return critical_errors;
}
int breaks_handled() {
    return breaks;
}
void fail_next_device_call() {
    fail_device_call_after(0);
}
void fail_device_call_after(uint32_t calls) {
    device_fault_after = calls;
}

std::string shown_file_name() {
    uint32_t opened = detail::files_opened_at_last_change();
    if (opened == 0 || opened > opened_names.size()) return "";
    return opened_names[opened - 1];
}

std::string last_opened_name() {
    std::size_t slash = last_opened.rfind('/');
    return slash == std::string::npos ? last_opened : last_opened.substr(slash + 1);
}

namespace detail {

void reset_dos(const BootOptions& options) {
    break_handler = nullptr;
    critical_handler = nullptr;
    breaks = 0;
    critical_errors = 0;
    device_fault_after = -1;
    last_opened.clear();
    opened_names.clear();
    files_opened = 0;
    fill_psp();
    fill_environment(options.environment);
}

bool is_device_error(int host_errno) {
    return host_errno == EIO || host_errno == ENXIO || host_errno == ENOMEDIUM;
}

bool critical_error(uint16_t device_error, uint16_t error_code) {
    if (critical_handler == nullptr) return false;
    ++critical_errors;
    // Ignore and abort are not offered to a call that has no result to give
    // and no program to end: both fail the call, as action 3 does.
    return critical_handler(device_error, error_code, &drive_c_header) == 1;
}

bool take_device_fault() {
    if (device_fault_after < 0) return false;
    return device_fault_after-- == 0;
}

void set_last_opened(std::string_view host_path) {
    last_opened = host_path;
    opened_names.push_back(last_opened_name());
    files_opened = static_cast<uint32_t>(opened_names.size());
}

uint32_t files_opened = 0;

}  // namespace detail

}  // namespace pc
