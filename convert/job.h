// One file's work, independent of every other's: read it, decode it, and
// write its PNG (or describe its header), with the lines to print.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/inputs.h"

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

// Reads a whole file ("-": standard input; an archive's member: unpacked).
// For a file found in a directory (signature_first) the first bytes are
// read alone and the rest only when they are a picture's signature;
// *no_picture tells.  A member that unpacks short or with a bad CRC is
// taken as it came out when damage is given, which then says how.
bool read_input(const Input& input, bool signature_first, std::vector<uint8_t>* data,
                bool* no_picture, std::string* error, std::string* damage, bool png_too = false);

// Converts input into output ("-": standard output).  A picture whose
// output another input of the run has fails with conflict, when given.
Outcome convert_input(const Input& input, const std::string& output, const Settings& settings,
                      const std::string& conflict = {});

// The header block of input.
Outcome describe_input(const Input& input);

// "quelo-convert: NAME: what\n"
std::string message(const std::string& name, const std::string& what);

}  // namespace convert
