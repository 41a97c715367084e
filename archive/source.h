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
// stream callbacks.
struct Cursor {
    Source* source = nullptr;
    uint64_t position = 0;
    uint64_t end = 0;  // reads stop here
    bool failed = false;

    // Up to count bytes; the count read, or -1 when the host failed.
    int64_t read(void* buffer, std::size_t count);
};

}  // namespace archives::detail
