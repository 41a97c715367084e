// SPDX-License-Identifier: GPL-3.0-or-later
// The memory a run's jobs share: a total that they take shares of before
// they unpack or read a file (the files' pool, a quarter of the total) and
// before they decode it and write its PNG (the pictures' pool, the rest).  A job waits until its
// share fits, in the order the jobs asked; a share larger than its pool
// never fits and is refused at once.
//
// A job holding a share of the files' pool may wait for one of the
// pictures' pool, never the other way round, and nobody waits for more
// while holding a share of the same pool: so the jobs never wait for each
// other in a circle.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace convert {

class MemoryBudget {
public:
    enum Pool { files, pictures };

    explicit MemoryBudget(uint64_t total);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    uint64_t total() const { return total_; }
    uint64_t size(Pool pool) const { return pools_[pool].size; }

    // Bytes of one pool held by a job; given back when released or
    // destroyed.
    class Share {
    public:
        Share() = default;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share() { release(); }
        void release();
        uint64_t bytes() const { return bytes_; }

    private:
        friend class MemoryBudget;
        MemoryBudget* budget_ = nullptr;
        Pool pool_ = files;
        uint64_t bytes_ = 0;
    };

    // Gives back what *share holds, then waits until bytes fit in the pool
    // and takes them into *share.  False (and *share empty) when bytes are
    // more than the pool holds.
    bool take(Pool pool, uint64_t bytes, Share* share);

private:
    struct State {
        uint64_t size = 0, used = 0;
        uint64_t next_ticket = 0, serving = 0;  // first come, first served
    };
    void give_back(Pool pool, uint64_t bytes);

    uint64_t total_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State pools_[2];
};

// The budget a run has unless told otherwise: 2 GiB, or half the memory
// of a machine that has less than 4 GiB.
uint64_t default_memory_budget();

// A size as the command line gives it: a whole number of bytes, or of KiB,
// MiB or GiB with the suffix K, M or G.  False when it is none.
bool parse_size(const std::string& text, uint64_t* bytes);

// A number of bytes for messages: "12 KiB" below 1 MiB, else "268 MiB"
// (to the nearest).
std::string size_text(uint64_t bytes);

}  // namespace convert
