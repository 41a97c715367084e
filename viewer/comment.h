// The title line and the text a picture file carries, written over the picture.
#pragma once

#include <cstdint>

// kind 1 or 2 for MKI, 3 for MAG.
void print_comment(const char* path, uint8_t kind);
