// SPDX-License-Identifier: GPL-3.0-or-later
// Files written whole or not at all.  The bytes go to a file without a
// name in the final path's directory (O_TMPFILE) or, where the file system
// has none, to a hidden temporary file ".NAME.XXXXXX" beside it; they are
// flushed to the disk (fsync) before the file gets its name, which it gets
// only when complete: linked at the path (which fails when the path
// exists), or, to replace a file, linked at a temporary name and renamed
// onto the path.  Without replace an existing file at the path is never
// touched, however late it appeared, and the path never exists before its
// content is whole.  A signal that ends the process leaves no temporary
// file (remove_temporary_files_on_signals).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "convert/temporary_files.h"

namespace convert {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless it was committed

    // Creates the file beside path; mode: the permission bits the finished
    // file gets; replace: an existing file at path is to be replaced.
    // False with a message in *error.
    bool open(const std::string& path, mode_t mode, bool replace, std::string* error);
    FILE* stream() { return stream_; }

    enum class Commit { done, exists, failed };
    // Flushes the stream and the file to the disk, closes it and puts it
    // at its path.  exists: the path exists and replace is false (the file
    // there is left as it was).
    Commit commit(std::string* error);

private:
    void discard();

    std::string path_, temporary_;  // temporary_ empty: a file without a name
    FILE* stream_ = nullptr;
    bool replace_ = false;
};

// Flushes to the disk the entries of the directories that files were
// committed into since the last call, so that the names of the files
// written survive a power cut as their contents do.  False with a message
// when a directory cannot be.
bool sync_directories(std::string* error);

// Writes bytes into the file at path itself, never replacing it by another
// file, for a caller that holds the path open and reads back through its
// own descriptor (as the desktop's thumbnail services do): a file there is
// written over and cut to the new length, a missing one is created with
// mode.  The bytes come whole (made in memory beforehand) and SIGINT,
// SIGTERM, SIGHUP and SIGPIPE wait while they are written, so that a
// signal does not cut the file short.  When the writing fails, a file
// created here is removed and one that was there is left empty.  False
// with a message in *error.
bool write_in_place(const std::string& path, const std::string& bytes, mode_t mode,
                    std::string* error);

// The permission bits of a new file under the process's umask.
mode_t new_file_mode();

}  // namespace convert
