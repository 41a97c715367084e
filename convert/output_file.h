// Files written whole or not at all: the bytes go to a file without a name
// in the final path's directory (O_TMPFILE), linked at the path only when
// complete, which fails when the path exists; or, to replace a file (and
// where the file system has no O_TMPFILE), to a temporary file created
// with O_EXCL beside the path and renamed onto it.  Without replace an
// existing file at the path is never touched, however late it appeared.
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
    // the finished file gets; replace: an existing file at path is to be
    // replaced.  False with a message in *error.
    bool open(const std::string& path, mode_t mode, bool replace, std::string* error);
    FILE* stream() { return stream_; }

    enum class Commit { done, exists, failed };
    // Closes the stream and puts the file at its path.  exists: the path
    // exists and replace is false (the file there is left as it was).
    Commit commit(std::string* error);

private:
    void discard();

    std::string path_, temporary_;  // temporary_ empty: a file without a name
    FILE* stream_ = nullptr;
    bool replace_ = false;
    bool unnamed_ = false;
    int slot_ = -1;
};

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, removes the temporary files that
// are being written, then ends the process by the same signal.
void remove_temporary_files_on_signals();

// The permission bits of a new file under the process's umask.
mode_t new_file_mode();

}  // namespace convert
