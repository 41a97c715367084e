// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shared.h"

#include "common/settings.h"

Settings settings;

uint8_t abort_requested;
uint16_t plane_stride;
uint8_t* plane_row;
uint8_t** row_ring;
uint8_t* flag_line;
uint8_t* file_image;
uint32_t file_length;
uint8_t file_kind;
uint32_t mag_header;
