// SPDX-License-Identifier: GPL-3.0-or-later
// The slide show: every word of the environment variable and the command
// line, the directory search for file specifications, the waits between
// pictures, and the time of day they are measured with.
#pragma once

#include <cstdint>

// The specification buffer of process_argument, and path_directory.
constexpr int specification_bytes = 256;
constexpr int path_directory_bytes = 128;

// Hundredths of a second in one day.
constexpr int32_t centis_per_day = 8640000;

// The directory part of the specification being worked on (128 bytes,
// allocated at start-up).
extern char* path_directory;

// 1 when the word is an option word: it begins with "-", or with "/" and
// holds no further "/" after its leading ones (/k, /w20, //, /-).  A word
// such as /home/me/pics/*.mag is an absolute path, a file specification;
// so is /k/m.  A file of the root directory is written /./a.mag, since /a.mag
// is the option word of the letters a, m, a and g.
uint8_t is_option_word(const char* word);

// An option word goes to parse_options; any other word is a file
// specification whose matches are loaded one by one, each followed by a
// wait.  Returns the result of the last load_file, or 0.
uint8_t process_argument(const char* word);

// Copies the directory part of a specification (up to and including its
// last ":", "\" or "/"; a Shift-JIS character is one unit) to directory.
void split_path(const char* specification, char* directory);

// 1 when the extension after the name's last "." is MAG or MKI, in any case.
uint8_t has_picture_extension(const char* name);

// The time of day (DOS function 2Ch) in hundredths since midnight.
int32_t time_of_day();

// Waits count hundredths, or until a key is pressed: the key's character
// code, or 0 when the time ran out.  A negative count ends at the first
// reading of the clock after the start.
uint8_t timed_wait(int16_t count);
