// SPDX-License-Identifier: GPL-3.0-or-later
// A run of quelo-convert over its inputs: their PNG files planned
// (output_plan.h), the jobs run on the threads under one memory budget,
// each job's failure to allocate its own error, the directories written
// into flushed to the disk at the end.
#pragma once

#include <cstdio>
#include <vector>

#include "convert/budget.h"
#include "convert/encode_job.h"
#include "convert/inputs.h"
#include "convert/job.h"
#include "convert/run.h"

namespace convert {

// Converts every input (run_all: up to jobs at once, messages in the
// inputs' order on err, with a count of the files done when progress):
// into PNG files, or with encode into MAG or MKI files (--to).
RunReport convert_all(const std::vector<Input>& inputs, const Settings& settings, int jobs,
                      MemoryBudget& budget, bool progress, FILE* err,
                      const EncodeSettings* encode = nullptr);

// --info: each input's header block on out, a blank line between two.
RunReport describe_all(const std::vector<Input>& inputs, int jobs, MemoryBudget& budget, FILE* out,
                       FILE* err);

}  // namespace convert
