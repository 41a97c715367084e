// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of an archive: a host file read where asked (pread), opened
// again when it has been closed to keep few files open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace archives::detail {

class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Up to count bytes from offset: the count read (0 at the end; fewer
    // than asked for also before the end), or -1 when the host fails.
    virtual int64_t read_at(uint64_t offset, void* buffer, std::size_t count) = 0;
};

// Every byte asked for, fewer only at the end of the source; -1 when the
// host fails.
int64_t read_fully(Source& source, uint64_t offset, void* buffer, std::size_t count);

// A host file, opened for reading; null with cannot_open.  At most
// open_files_limit host files of all the sources of the process are open
// at once: the one read least recently is closed when another must open,
// and opened again (the same file: device, inode, length and modification
// time, or the read fails) when it is read next.
std::unique_ptr<Source> file_source(const std::string& path, Status* status);
constexpr std::size_t open_files_limit = 16;

// A sequential reader over a source from a position, for the libraries'
// stream callbacks, which ask for a few bytes at a time: the source is read
// ahead in pieces.
struct Cursor {
    Cursor(Source* source_, uint64_t position_, uint64_t end_)
        : source(source_), position(position_), end(end_) {}
    Source* source;
    uint64_t position;  // of the next byte read
    uint64_t end;       // reads stop here
    bool failed = false;

    // Every byte asked for, fewer only at end; -1 when the host failed.
    int64_t read(void* buffer, std::size_t count);
    // Moves the position on by bytes; false past the end.
    bool skip(uint64_t bytes);

private:
    std::vector<uint8_t> ahead_;
    uint64_t ahead_at_ = 0;  // the source position of ahead_[0]
};

}  // namespace archives::detail
