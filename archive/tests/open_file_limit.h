// SPDX-License-Identifier: GPL-3.0-or-later
// The soft limit of open files of this process lowered while the object
// lives, as `ulimit -n` would for a shell: the programs a test starts
// meanwhile inherit it.
#pragma once

#include <sys/resource.h>

#include <algorithm>

class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t files) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(files, saved_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
    rlimit saved_{};
};
