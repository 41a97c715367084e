// Power-on and the front end.

#include "pc/machine.h"

#include "pc/internal.h"
#include "pc/system.h"

namespace pc {

namespace {
FrontEnd* attached = nullptr;
}

bool boot(const BootOptions& options, std::string* error) {
    detail::clear_memory();
    if (!detail::video_boot(options.adapter, error)) return false;
    detail::reset_cpu();
    detail::reset_clock(options);
    detail::reset_keyboard();
    detail::reset_files();
    detail::reset_searches();
    detail::reset_dos(options);
    detail::reset_far_heap(options.memory_limit);
    return true;
}

void attach(FrontEnd* front_end) {
    attached = front_end;
}

namespace detail {
FrontEnd* front_end() {
    return attached;
}
}  // namespace detail

}  // namespace pc
