// The files a run works on: the command line's operands, with directories
// expanded into the files in them (and in their subdirectories with
// recursive), in name order.
#pragma once

#include <string>
#include <vector>

namespace convert {

struct Input {
    std::string path;      // as named, or the directory's path joined with the file's
    std::string relative;  // under the named directory ("sub/a.mag"); a named file's own name
    bool named = true;     // named on the command line, not found in a directory
    std::string error;     // the operand cannot be read: why
};

// "-" stays itself (standard input).
std::vector<Input> gather_inputs(const std::vector<std::string>& operands, bool recursive);

// The PNG's name for a picture file's name: "a.MAG" -> "a.png", and for
// names not ending in .mag or .mki (any case) ".png" added: "a.txt" ->
// "a.txt.png", so that a picture named by its content never becomes a
// name another picture has.
std::string png_name(const std::string& name);

// Where the PNG of input goes: beside it, or into out_dir laid out as under
// the named directory.
std::string output_path(const Input& input, const std::string& out_dir);

}  // namespace convert
