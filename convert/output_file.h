// Files written whole or not at all: the bytes go to a temporary file
// created (O_EXCL) beside the final path, and only a complete file is
// renamed onto it.  Without replace an existing file at the path is never
// touched, however late it appeared.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace convert {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless it was committed

    // Creates the temporary file beside path; mode: the permission bits
    // the finished file gets.  False with a message in *error.
    bool open(const std::string& path, mode_t mode, std::string* error);
    FILE* stream() { return stream_; }

    enum class Commit { done, exists, failed };
    // Closes the stream and puts the file at its path.  exists: the path
    // exists and replace is false (the file there is left as it was).
    Commit commit(bool replace, std::string* error);

private:
    void discard();

    std::string path_, temporary_;
    FILE* stream_ = nullptr;
    int slot_ = -1;
};

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, removes the temporary files that
// are being written, then ends the process by the same signal.
void remove_temporary_files_on_signals();

// The permission bits of a new file under the process's umask.
mode_t new_file_mode();

}  // namespace convert
