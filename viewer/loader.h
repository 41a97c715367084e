// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one file whole into the file image, recognising its kind by the
// signature, and handing the picture to its decoder.
#pragma once

#include <cstdint>

// Bytes asked of each DOS read.
constexpr int32_t read_piece_bytes = 16384;

// 1 while the path given to load_file was named exactly by its word (no
// wildcard, not reached through the default extension or a folder): a file
// of no known kind is then reported, as the user asked for it by name.  Set
// by the slide show before each load.
extern uint8_t exact_name;

// Set to 1 when a file specification finds no file, a file cannot be opened,
// held or read, or a file named exactly holds no picture; 0 at start-up and
// never cleared afterwards.  The run's exit status follows it.
extern uint8_t files_failed;

// Shows the file at path.  0: the file failed to open, to be allocated or to
// be read, is of no known kind, or its picture ended normally; 1: TAB or ESC
// was pressed while the picture was decoded.  A failure sets files_failed.
uint8_t load_file(const char* path);

// Reads length bytes from the open DOS file handle into destination, in
// pieces of read_piece_bytes.  Returns length, or -1 as soon as a piece
// comes back short.
int32_t read_chunked(uint8_t* destination, int32_t length, uint16_t handle);
