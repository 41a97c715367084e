// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden temporary files of a process that writes files whole, and
// their removal when a signal ends it.
//
// Every temporary name is made and recorded, and renamed away and
// forgotten, as one step that the signal's cleaner cannot come between.
// On SIGINT, SIGTERM or SIGHUP (and SIGPIPE), a thread of its own first
// stops every further such step (they wait for ever), then removes each
// recorded file, then ends the process by the same signal.
#pragma once

#include <sys/types.h>

#include <string>

namespace convert {

// Starts the cleaner.  To be called once, before the process starts any
// other thread: the signals are blocked in the calling thread (and so in
// every thread it starts afterwards) but for SIGPIPE, which a thread
// writing into a closed pipe hands on to the cleaner.
void remove_temporary_files_on_signals();

// A new file "STEM.XXXXXX" (X: letters and digits), created with O_EXCL
// and recorded; its name in *name.  -1 with errno when it cannot be.
int create_temporary(const std::string& stem, std::string* name);

// The open file fd, which has no name yet, linked at a new recorded name
// "STEM.XXXXXX" (through /proc/self/fd).  False with errno.
bool link_temporary(int fd, const std::string& stem, std::string* name);

// Renames the recorded temporary onto path and forgets it: replacing a
// file there, or, without replace, failing with EEXIST when there is one.
int rename_temporary(const std::string& name, const std::string& path, bool replace);

// Removes the recorded temporary and forgets it.
void remove_temporary(const std::string& name);

// Renames from onto to unless to exists (EEXIST): atomically where the
// file system can (RENAME_NOREPLACE, or a hard link and the old name
// removed); on a file system that can only rename (FUSE ones such as
// fusefat or sshfs), by renaming once the kernel has found no file at to
// (it does for RENAME_NOREPLACE before it asks the file system), so that
// to never exists before its content is whole, though a file another
// program makes at to in the moment between is replaced.
int rename_no_replace(const char* from, const char* to);

}  // namespace convert
