// SPDX-License-Identifier: GPL-3.0-or-later
// Where each PNG (or, with --to, MAG or MKI file) of a run goes, and what
// no output may replace: another input's, or a file that is itself an
// input of the run.
//
// - Two inputs with the same output path: the later one fails, whichever
//   is done first, so that a run's result never depends on the timing.
// - Two outputs that differ in letter case only (A-Z against a-z) are one
//   file in a folder that does not tell case apart (FAT, exFAT, SMB): the
//   later input waits for the earlier one, then fails when its path
//   reaches the earlier one's file under another spelling.
// - A file at an output path that is an input of the run (by device and
//   inode, however it was named; a symbolic link that names an input, too)
//   is never replaced, --force or not: a file or archive named on the
//   command line, or a picture found in a folder (a file found there that
//   is no picture, such as the PNG of an earlier run, is no input).
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "convert/inputs.h"

namespace convert {

class OutputPlan {
public:
    // The inputs' output paths ("-": standard output), named by name_of
    // (png_name, or --to's mag_name or mki_name) and called kind in
    // messages ("PNG", "MAG file"); the inputs' files are looked at once,
    // here.
    OutputPlan(const std::vector<Input>& inputs, const std::string& out_dir,
               std::string (*name_of)(const std::string&) = png_name, std::string kind = "PNG");

    const std::string& output(size_t i) const { return outputs_[i]; }

    // Why input i may not write its PNG, known before anything is read: an
    // earlier input's PNG has the same path.  Empty when nothing is.
    std::string conflict(size_t i) const;

    // Waits until the earlier inputs whose PNG paths differ from i's in
    // letter case only are finished, and says why i may not write when its
    // path reaches one of their files.  Empty when it does not.
    std::string case_conflict(size_t i);

    // Why the file now at i's output path may not be replaced: it is an
    // input of the run.  Empty when there is none or it may be.
    std::string input_at_output(size_t i) const;

    // Input i's work is over, whatever its outcome.
    void finished(size_t i);

private:
    struct Guarded {
        size_t input;
        bool picture_only;  // found in a folder: an input only if it is a picture
    };

    const std::vector<Input>& inputs_;
    std::string kind_;
    std::vector<std::string> outputs_;
    std::vector<long> same_as_;                 // the earlier input of the same output, or -1
    std::vector<std::vector<size_t>> case_of_;  // earlier inputs of the same output but for case
    std::map<std::pair<dev_t, ino_t>, Guarded> guarded_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> finished_;
};

// The path with A-Z made a-z.
std::string fold_case(const std::string& path);

// Whether path, which exists, reaches a directory entry spelled otherwise
// at its first part after the first `same` bytes: a folder that does not
// tell case apart found it under the other spelling.
bool reached_by_other_spelling(const std::string& path, size_t same);

}  // namespace convert
