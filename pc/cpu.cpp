// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU's interrupt flag (CLI / STI).

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {
bool interrupt_flag = true;
}

void cli() {
    detail::count_call();
    interrupt_flag = false;
}
void sti() {
    detail::count_call();
    interrupt_flag = true;
}
bool interrupts_enabled() {
    return interrupt_flag;
}

namespace detail {
void reset_cpu() {
    interrupt_flag = true;
}
}  // namespace detail

}  // namespace pc
