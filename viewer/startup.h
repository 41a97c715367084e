// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up's pieces beside quelo_main: the two DOS handlers, the
// environment lookup and the usage text.
#pragma once

#include <cstdint>
#include <string>

// DOS interrupt 23h (Ctrl-C, Ctrl-Break): the break is ignored.
void on_ctrl_break();
// DOS critical-error handler (interrupt 24h): the failed call fails at once.
uint8_t on_critical_error(uint16_t device_error, uint16_t error_code, const void* device_header);

// Looks name up in the DOS environment block; true with its value when it is defined.
bool find_environment(const char* name, std::string* value);

// The working buffers of the whole run: path_directory, the PlaneRow, the
// RowRing, the FlagLine and the DitherState; false at the first that cannot
// be had.  free_buffers gives back those made and the VbeInfoBlock.
bool allocate_buffers();
void free_buffers();

// The run between the usage check and the first word: the adapter checks,
// the VESA probe, the start mode, the working buffers and the defaults of
// the settings.  False, after its message, when the adapter or the memory
// does not do.
bool start_run();
// The end of a run: the buffers given back and, unless keep_screen is on,
// the video mode found at start-up set again.
void end_run();

// The usage text, written when the command line is empty.
extern const char usage_text[];
