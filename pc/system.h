// SPDX-License-Identifier: GPL-3.0-or-later
// Seams between the machine-side blocks of the virtual PC: memory and far
// heap, CPU flags, clock, keyboard and DOS.  Only the virtual PC's own sources include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace pc::detail {

// ---- Real-mode memory and far heap (memory.cpp) ----

uint32_t linear_address(uint16_t segment, uint16_t offset);
void clear_memory();                  // every byte of the 1 MB to 0
void clear_written_memory();          // the same, writing only the pages written since
void reset_far_heap(uint32_t limit);  // nothing handed out; limit 0: none
uint32_t far_heap_in_use();           // bytes handed out since boot

// ---- CPU (cpu.cpp) ----

void reset_cpu();  // interrupts enabled

// ---- Clock (clock.cpp) ----

constexpr int32_t centis_per_day = 8'640'000;
void reset_clock(const BootOptions& options);
// The time of day a DOS read returns now; the virtual clock then moves on
// by one hundredth.
int32_t read_clock();

// ---- Keyboard and waits (keyboard/keyboard.cpp) ----

void reset_keyboard();  // empty buffer, no script, no break, counters 0
// DOS asked for the time of day: begins a wait when it is the first such
// read since the last activity.
void time_of_day_read();
// Takes the break flag set by Ctrl-Break since the last call.
bool take_break();

// ---- DOS (dos/dos.cpp, dos/dos_files.cpp, dos/dos_find.cpp) ----

constexpr uint16_t environment_segment = 0x0800;
constexpr uint16_t psp_segment = 0x1000;
constexpr uint32_t environment_bytes = 32 * 1024;

void reset_dos(const BootOptions& options);  // vectors, PSP, environment
void reset_files();                          // closes every open file
void reset_searches();                       // forgets every directory search

// A host I/O error that DOS reports through the critical-error handler.
bool is_device_error(int host_errno);
// Runs the installed INT 24h handler for a failed device call.  Returns
// true when the call is to be tried again (action 1, retry); any other
// action, or no handler, fails the call with dos_fail_on_int24.
bool critical_error(uint16_t device_error, uint16_t error_code);
// Takes the one-shot fault set by fail_next_device_call.
bool take_device_fault();

// ---- Names (dos/dos_names.cpp) ----

// DOS path bytes with "\" turned into "/", unless it is the trail byte of a
// Shift-JIS double-byte character.
std::string dos_slashes(const char* dos_path);
// The host path of the file or directory a DOS path (separators "/") names.
// DOS holds names in code page 932 (or unchanged when they did not
// convert): each part is tried converted to UTF-8, then as it stands, then
// as the entry of its directory whose DOS form it is, then as an entry that
// matches it without regard to ASCII case.  A part that names nothing is
// given converted, so the host call fails as it would.
std::string resolve_host_path(std::string_view dos_path);
// resolve_host_path of dos_slashes.
std::string host_path(const char* dos_path);
// True when the host path names something (a file, directory or link).
bool host_exists(const std::string& path);

// Error codes and device-error words of the calls.
constexpr uint16_t dos_invalid_function = 0x01;
constexpr uint16_t dos_too_many_open_files = 0x04;
constexpr uint16_t dos_seek_error = 0x19;
constexpr uint16_t int24_read_fault = 0x0B;
constexpr uint16_t int24_write_fault = 0x0A;
constexpr uint16_t int24_general_failure = 0x0C;
// Device error words (AH: disk error, area, allowed actions; AL: drive C).
constexpr uint16_t int24_directory_read = 0x3C02;  // read, directory area
constexpr uint16_t int24_data_read = 0x3E02;       // read, data area
constexpr uint16_t int24_data_write = 0x3F02;      // write, data area

// The file functions; each sets the result registers (AX, DX, CF).
void dos_open(Regs& r);
void dos_close(Regs& r);
void dos_read(Regs& r);
void dos_write(Regs& r);
void dos_seek(Regs& r);
void dos_set_dta(Regs& r);
void dos_find_first(Regs& r);
void dos_find_next(Regs& r);

inline void dos_fail(Regs& r, uint16_t error) {
    r.carry = true;
    r.ax = error;
}

// The last opened path (host form), for last_opened_name.
void set_last_opened(std::string_view host_path);

// True when a DOS name matches a pattern with the DOS wildcards (dos_find.cpp).
bool matches_dos_pattern(std::string_view pattern, std::string_view name);

// ---- Archives as directories (dos/dos_archive.cpp) ----

// A file or directory inside an archive, as the directory search lists it.
struct ArchiveEntry {
    std::string name;  // as DOS holds it
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    uint8_t attribute = 0;
};

// True when the regular host file is an archive (opened once for the run).
bool is_archive_file(const std::string& host_path);
// The entries of the directory dos_directory (separators "/") inside an
// archive that match pattern, in name order; with_directories adds the
// directories the members' paths imply.  False when the path walks into no
// archive; true with entries, or with error (file or path not found).
bool archive_search(std::string_view dos_directory, std::string_view pattern, bool with_directories,
                    std::vector<ArchiveEntry>& entries, uint16_t& error);
// Opens the member a DOS path (separators "/") names as file handle
// `handle`, setting the result registers.  False when the path walks into
// no archive (nothing is set).
bool archive_open(std::string_view dos_path, uint16_t handle, Regs& r);
void archive_read(Regs& r);
void archive_seek(Regs& r);
void archive_close(uint16_t handle);
void reset_archives();  // closes the members, forgets the archives

}  // namespace pc::detail
