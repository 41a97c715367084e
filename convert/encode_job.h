// SPDX-License-Identifier: GPL-3.0-or-later
// One file's work the other way (--to mag, --to mki): a PNG, MAG or MKI
// picture read, its colours kept or chosen, and written as the smallest MAG
// or MKI file the format allows, with its texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/job.h"
#include "convert/quantise.h"
#include "picture/picture.h"

namespace convert {

struct EncodeSettings {
    picture::Format format = picture::Format::mag;  // mki_a or mki_b: see mki_kind
    char mki_kind = 0;                              // 'A', 'B', or 0: the smaller file of the two
    int colours = 0;                                // 0: as the input (a full-colour picture: 16)
    bool palette_4096 = true;                       // chosen colours of 4 bits a channel
    Dither dither = Dither::diffusion;
    bool position_given = false;
    int x = 0, y = 0;
    bool line_200 = false;
    int quantise_threads = 0;  // see QuantiseSettings::threads
    bool user_given = false, comment_given = false;
    std::string user, comment;  // UTF-8
};

// The output's name for a picture file's name: "a.png" -> "a.mag", and for
// names not ending in .png, .mag or .mki (any case) the extension added.
std::string encoded_name(const std::string& name, const std::string& extension);
std::string mag_name(const std::string& name);  // encoded_name(name, ".mag")
std::string mki_name(const std::string& name);

// The work on a file image held in memory (data, which it may take apart):
// a PNG, MAG or MKI picture into *file.  *damaged: a MAG or MKI picture
// held less than its header says (what it holds is encoded).  False with a
// message in *error.
bool encode_bytes(std::vector<uint8_t>& data, const EncodeSettings& encode,
                  std::vector<uint8_t>* file, bool* damaged, std::string* error);

// Encodes input i of the plan into its output ("-": standard output), its
// file read under the budget's files' pool (none: no bound).
Outcome encode_input(const Input& input, size_t i, OutputPlan& plan, const Settings& settings,
                     const EncodeSettings& encode, MemoryBudget* budget);

}  // namespace convert
