// SPDX-License-Identifier: GPL-3.0-or-later
// The option words: the defaults, the letters of one word, and the words of
// the environment variable QUELO.
#pragma once

#include <cstdint>

// Bytes of the copy of the environment value that apply_environment walks.
constexpr int environment_copy_bytes = 256;

// Every option back to its default; svga_mode is kept.
void reset_settings();
// Applies the letters of one option word (without its leading "-" or "/");
// returns the position where it stopped, the NUL that ends the word.
const char* parse_options(const char* text);
// Reads a run of decimal digits at text into *value (16 bits, wrapping);
// without a digit *value keeps what the caller preset.  Returns the position
// after the digits.
const char* parse_number(const char* text, uint16_t* value);
// Hands each word of the environment value to process_argument.
void apply_environment(const char* value);
