// SPDX-License-Identifier: GPL-3.0-or-later
// Many files on all cores: each file's work runs on a pool of threads, and
// the outcomes are printed on the calling thread in the files' order, so
// that a run's messages read the same however the work was shared.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "convert/job.h"

namespace convert {

struct RunReport {
    size_t failed = 0;     // failed or damaged
    size_t converted = 0;  // converted or damaged
    size_t written = 0;    // outcomes with text for out
};

// Runs work(0) ... work(count - 1) on up to jobs threads (on the calling
// thread alone when jobs or count is 1).  With progress (a terminal behind
// err), a line "quelo-convert: N of COUNT files" is kept up to date on err
// and cleared at the end.  separator goes between two outcomes' texts for
// out.
RunReport run_all(size_t count, int jobs, bool progress, FILE* out, FILE* err,
                  const std::function<Outcome(size_t)>& work, const char* separator = "");

}  // namespace convert
