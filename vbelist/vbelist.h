// SPDX-License-Identifier: GPL-3.0-or-later
// VBELIST's entry routine: lists what the VESA BIOS offers; returns 0.
#pragma once

int vbelist_main(int argc, char** argv);
