// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/budget.h"

#include <unistd.h>

#include <cctype>

namespace convert {

// Lends memory out of two fixed pools, and reads and prints sizes. take() waits under one mutex
// until its ticket is up and the bytes fit, then ties them to a Share; releasing that Share
// reaches give_back(), which wakes the waiters. The files' pool is a quarter rounded down and the
// pictures' pool what remains, so that no byte is lost: 10 becomes 2 and 8.
MemoryBudget::MemoryBudget(uint64_t total) : total_(total) {
    pools_[files].size = total / 4;
    pools_[pictures].size = total - total / 4;
}

// Clearing budget_ makes a second call do nothing, such as the destructor's after an explicit
// release.
void MemoryBudget::Share::release() {
    if (budget_) budget_->give_back(pool_, bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

bool MemoryBudget::take(Pool pool, uint64_t bytes, Share* share) {
    share->release();
    State& state = pools_[pool];
    if (bytes > state.size) return false;
    std::unique_lock lock(mutex_);
    // Drawn only after the size check: a refused request with a ticket would hold up every later
    // one of its pool.
    const uint64_t ticket = state.next_ticket++;
    changed_.wait(lock,
                  [&] { return state.serving == ticket && state.used + bytes <= state.size; });
    state.used += bytes;
    ++state.serving;
    // Wakes all, as the next ticket may fit too and both pools wait on the one condition.
    changed_.notify_all();
    share->budget_ = this;
    share->pool_ = pool;
    share->bytes_ = bytes;
    return true;
}

void MemoryBudget::give_back(Pool pool, uint64_t bytes) {
    std::lock_guard lock(mutex_);
    pools_[pool].used -= bytes;
    changed_.notify_all();
}

uint64_t default_memory_budget() {
    constexpr uint64_t gib = uint64_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 2 * gib;
    const uint64_t memory = uint64_t(pages) * uint64_t(page);
    return memory < 4 * gib ? memory / 2 : 2 * gib;
}

bool parse_size(const std::string& text, uint64_t* bytes) {
    size_t at = 0;
    uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Leaves room for value * 10 + 9, so that the next digit cannot overflow.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + uint64_t(text[at] - '0');
    }
    if (at == 0) return false;
    int shift = 0;
    if (at < text.size()) {
        switch (std::toupper(static_cast<unsigned char>(text[at]))) {
            case 'K':
                shift = 10;
                break;
            case 'M':
                shift = 20;
                break;
            case 'G':
                shift = 30;
                break;
            default:
                return false;
        }
        if (++at != text.size()) return false;
    }
    if (value == 0 || value > (UINT64_MAX >> shift)) return false;
    *bytes = value << shift;
    return true;
}

std::string size_text(uint64_t bytes) {
    constexpr uint64_t mib = uint64_t(1) << 20;
    if (bytes < mib) return std::to_string((bytes + 512) / 1024) + " KiB";
    return std::to_string((bytes + mib / 2) / mib) + " MiB";
}

}  // namespace convert
