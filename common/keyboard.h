// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard (interrupt 16h).
#pragma once

#include <cstdint>

constexpr uint8_t key_esc = 0x1B;
constexpr uint8_t key_tab = 0x09;

// 1 when a key is waiting (function 01h, zero flag clear), else 0; the key stays.
uint8_t key_available();
// Waits for a key and returns its character code (function 00h; the scan code is dropped).
uint8_t read_key();
