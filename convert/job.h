// SPDX-License-Identifier: GPL-3.0-or-later
// One file's work, independent of every other's: read it, decode it, and
// write its PNG (or describe its header), with the lines to print.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/budget.h"
#include "convert/inputs.h"
#include "convert/output_plan.h"
#include "convert/read_file.h"

namespace convert {

struct Settings {
    std::string out_dir;     // empty: beside each input
    bool force = false;      // replace existing files
    bool keep_rows = false;  // a 200-line picture's own rows, pHYs 1:2
    mode_t mode = 0644;      // permission bits of new files
};

struct Outcome {
    enum Status { converted, damaged, failed, skipped };
    Status status = failed;
    std::string out;  // for standard output (--info's block)
    std::string err;  // a line for standard error, with its newline
};

// Reads an input ("-": standard input; an archive's member: unpacked) as
// far as its picture can use (read_picture_file), or only its header, into
// *data, under the budget when there is one (the bytes held in *share of
// its files' pool; a member's share taken before it is unpacked, at the
// length it claims).  A member that unpacks short or with a bad CRC is
// taken as it came out when damage is given, which then says how.  With
// png_too a PNG file is read too (whole).
ReadStatus read_input(const Input& input, bool header_only, MemoryBudget* budget,
                      MemoryBudget::Share* share, std::vector<uint8_t>* data, std::string* error,
                      std::string* damage, bool png_too = false);

// Converts input i of the plan into its output ("-": standard output).
// Its file is read under the budget's files' pool and decoded under its
// pictures' pool (none: no bound).
Outcome convert_input(const Input& input, size_t i, OutputPlan& plan, const Settings& settings,
                      MemoryBudget* budget);

// The header block of input.
Outcome describe_input(const Input& input, MemoryBudget* budget);

// "quelo-convert: NAME: what\n"
std::string message(const std::string& name, const std::string& what);

// The message of an allocation that failed.
extern const char* const not_enough_memory;

}  // namespace convert
