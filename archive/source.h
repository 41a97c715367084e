// The bytes of an archive: a host file read where asked (pread), or a block
// in memory.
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
    // Up to count bytes from offset; the count read (0 at the end), or -1
    // when the host fails.
    virtual int64_t read_at(uint64_t offset, void* buffer, std::size_t count) = 0;
};

// A host file, opened for reading; null with cannot_open or read_error.
std::unique_ptr<Source> file_source(const std::string& path, Status* status);
std::unique_ptr<Source> memory_source(std::vector<uint8_t> bytes);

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

    // Up to count bytes; the count read, or -1 when the host failed.
    int64_t read(void* buffer, std::size_t count);
    // Moves the position on by bytes; false past the end.
    bool skip(uint64_t bytes);

private:
    std::vector<uint8_t> ahead_;
    uint64_t ahead_at_ = 0;  // the source position of ahead_[0]
};

}  // namespace archives::detail
