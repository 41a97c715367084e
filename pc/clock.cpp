// SPDX-License-Identifier: GPL-3.0-or-later
// The time of day DOS reports, in hundredths of a second since midnight.
//
// The virtual clock (batch runs) stands still except that every read moves
// it on by one hundredth, so a timed wait takes as many reads as it has
// hundredths and no real time.  The real clock is the host's local time of
// day; set_clock_centis shifts it by a fixed amount.

#include <time.h>

#include "pc/machine.h"
#include "pc/system.h"

namespace pc {

namespace {

bool virtual_clock = true;
int32_t virtual_centis = 0;
int32_t real_offset = 0;  // added to the host's time of day

int32_t wrap_day(int64_t centis) {
    int64_t c = centis % detail::centis_per_day;
    if (c < 0) c += detail::centis_per_day;
    return static_cast<int32_t>(c);
}

int32_t host_time_of_day() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
           static_cast<int32_t>(now.tv_nsec / 10'000'000);
}

}  // namespace

int32_t clock_centis() {
    if (virtual_clock) return virtual_centis;
    return wrap_day(static_cast<int64_t>(host_time_of_day()) + real_offset);
}

void set_clock_centis(int32_t centis) {
    if (virtual_clock) {
        virtual_centis = wrap_day(centis);
    } else {
        real_offset = wrap_day(static_cast<int64_t>(centis) - host_time_of_day());
    }
}

namespace detail {

void reset_clock(const BootOptions& options) {
    virtual_clock = options.virtual_clock;
    real_offset = 0;
    virtual_centis =
        options.clock_start_centis >= 0 ? wrap_day(options.clock_start_centis) : host_time_of_day();
}

int32_t read_clock() {
    int32_t now = clock_centis();
    if (virtual_clock) virtual_centis = wrap_day(static_cast<int64_t>(virtual_centis) + 1);
    return now;
}

}  // namespace detail

}  // namespace pc
