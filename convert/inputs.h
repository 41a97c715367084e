// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run works on: the command line's operands, with directories
// expanded into the files in them (and in their subdirectories with
// recursive), in name order, and archives (LZH, ZIP) into their members,
// taken as a directory is.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace convert {

// An archive some inputs are members of: its members are read one at a
// time.
struct ArchiveFile {
    std::unique_ptr<archives::Archive> archive;
    std::mutex mutex;
};

struct Input {
    std::string path;  // as named; a directory's path joined with the file's; ARCHIVE/MEMBER
    std::string
        relative;       // under the named directory or archive ("sub/a.mag"); a named file's name
    bool named = true;  // named on the command line, not found in a directory or an archive
    std::string error;  // why the input cannot be taken ("cannot open: ..."), when it cannot
    // A member of an archive: the archive, the member's index, and the
    // directory its PNG goes to without -o (the archive's name without its
    // extension, beside it) with the member's own path under it.
    std::shared_ptr<ArchiveFile> archive;
    size_t member = 0;
    std::string beside;
    std::string member_path;
};

// A file (or "-"), not a member.
Input file_input(std::string path, std::string relative, bool named, std::string error = {});

// "-" stays itself (standard input).  A named file, or with recursive a
// file found in a directory, that is an archive stands for its members.
std::vector<Input> gather_inputs(const std::vector<std::string>& operands, bool recursive);

// The PNG's name for a picture file's name: "a.MAG" -> "a.png", and for
// names not ending in .mag or .mki (any case) ".png" added: "a.txt" ->
// "a.txt.png", so that a picture named by its content never becomes a
// name another picture has.
std::string png_name(const std::string& name);

// Where the PNG of input goes: beside it, or into out_dir laid out as under
// the named directory or archive.  name_of gives the output's name for an
// input's name (png_name by default).
std::string output_path(const Input& input, const std::string& out_dir,
                        std::string (*name_of)(const std::string&) = png_name);

}  // namespace convert
