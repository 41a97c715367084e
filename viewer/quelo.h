// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO's entry routine: the whole run, from the handlers to the exit status.
#pragma once

int quelo_main(int argc, char** argv);
