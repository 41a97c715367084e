// Loading one file whole into the file image, recognising its kind by the
// signature, and handing the picture to its decoder.
#pragma once

#include <cstdint>

// Bytes asked of each DOS read.
constexpr int32_t read_piece_bytes = 16384;

// Shows the file at path.  0: the file failed to open, to be allocated or to
// be read, is of no known kind, or its picture ended normally; 1: TAB or ESC
// was pressed while the picture was decoded.
uint8_t load_file(const char* path);

// Reads length bytes from the open DOS file handle into destination, in
// pieces of read_piece_bytes.  Returns length, or -1 as soon as a piece
// comes back short.
int32_t read_chunked(uint8_t* destination, int32_t length, uint16_t handle);
