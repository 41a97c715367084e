// SPDX-License-Identifier: GPL-3.0-or-later
// Power-on and the front end.

#include "pc/machine.h"

#include "pc/internal.h"
#include "pc/system.h"

namespace pc {

namespace {
FrontEnd* attached = nullptr;
}

namespace {

bool power_on(const BootOptions& options, std::string* error, bool again) {
    if (again) {
        detail::clear_written_memory();
    } else {
        detail::clear_memory();
    }
    if (!detail::video_boot(options.adapter, error, again)) return false;
    detail::calls_left = no_call_budget;
    detail::reset_cpu();
    detail::reset_clock(options);
    detail::reset_keyboard();
    detail::reset_files();
    detail::reset_searches();
    detail::reset_dos(options);
    detail::reset_far_heap(options.memory_limit);
    return true;
}

}  // namespace

bool boot(const BootOptions& options, std::string* error) {
    return power_on(options, error, false);
}

bool reset(const BootOptions& options, std::string* error) {
    return power_on(options, error, true);
}

void set_call_budget(uint64_t calls) {
    detail::calls_left = calls;
}

uint64_t call_budget_left() {
    return detail::calls_left;
}

void attach(FrontEnd* front_end) {
    attached = front_end;
}

namespace detail {
FrontEnd* front_end() {
    return attached;
}

uint64_t calls_left = no_call_budget;

void call_budget_spent() {
    throw CallBudgetSpent();
}
}  // namespace detail

}  // namespace pc
