// SPDX-License-Identifier: GPL-3.0-or-later
// Archives as directories of files: the members of an LZH (LHarc, LHA) or
// ZIP archive, listed with their names as a Japanese DOS holds them and in
// UTF-8, and read whole into memory.  Nothing is ever written to disk.
//
// An archive is recognised by its content, never by its name's extension:
//   LZH  "-lh?-", "-lz?-" or "-pm?-" at offset 2 (read with liblhasa: -lh0-
//        to -lh7- with -lh1-, -lz4-, -lz5-, -lzs-, -pm0- to -pm2-, header
//        levels 0 to 3); a self-extracting LHA program ("MZ") where liblhasa
//        finds the first header;
//   ZIP  "PK\3\4" or "PK\5\6", stored and deflated: listed by its central
//        directory (also behind a self-extracting program), each member
//        unpacked by libarchive from its own local header;
//   and the other formats libarchive reads that have a clear signature:
//        7-Zip, RAR, CAB, tar (and a ZIP whose central directory is cut
//        off, by its local headers).
//
// Member names:
//   - `name` holds the bytes a Japanese DOS would hold: LZH names as stored
//     (they are code page 932), ZIP and RAR names without the UTF-8 flag
//     or a Unicode name as stored (code page 932), ZIP names with the flag
//     (and names of formats that keep Unicode) converted to code page 932
//     part by part; a part that code page 932 cannot hold stays in UTF-8.
//   - `utf8_name` is the same path in UTF-8; a part that does not convert
//     stays as stored.
//   - Both use "/" between directories.  The separators of the formats are
//     turned into "/": "\" (never the trail byte of a Shift-JIS character,
//     so "表" = 95h 5Ch stays one character) and FFh in LZH, "\" and "/" in
//     ZIP.  A name never reaches outside the archive: empty, "." and ".."
//     parts, leading separators and a drive ("C:") at the start are dropped
//     (`renamed` tells).  A member whose name has no part left is not listed;
//     of two members with the same name only the first is listed.
//   - Only files are members; directories, links and devices are not listed.
//
// Bad archives: a listing that meets a damaged or cut header ends there,
// with the members before it (`complete` is false).  Reading a member checks
// its CRC and its length; a member claiming more bytes than the caller's
// limit is refused before any byte of it is unpacked.
//
// Open files: an Archive reads its host file when asked, and the process
// holds at most a few archive files open at once (the reader reopens the
// others when they are read next), however many Archive objects live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archives {

enum class Status {
    ok,
    cannot_open,     // the host could not open the archive file
    not_an_archive,  // no archive signature, or none that a library reads
    read_error,      // the host failed to read the archive file
    damaged,         // a header or the packed data is cut or corrupt
    bad_crc,         // the unpacked bytes do not match the member's CRC
    short_data,      // the member unpacked to fewer or more bytes than it claims
    too_large,       // the member claims more bytes than the limit
    unsupported,     // a packing method or an encryption the libraries do not read
    no_such_member,  // the index is out of range
};

// A short English text for a status ("bad CRC", ...).
const char* status_text(Status status);

struct Member {
    std::string name;       // code page 932, parts separated by "/"
    std::string utf8_name;  // UTF-8, parts separated by "/"
    uint64_t size = 0;      // unpacked length, as the archive claims it
    int64_t mtime = 0;      // modification time, seconds since 1970 UTC; 0 when unknown
    bool renamed = false;   // parts were dropped to keep the name inside the archive
};

class Archive {
public:
    virtual ~Archive() = default;

    // The members in the order the archive holds them.
    const std::vector<Member>& members() const { return members_; }
    // False when the listing ended at a damaged or cut header.
    bool complete() const { return complete_; }

    // Member `index` unpacked whole into out (resized to its length).  A
    // member that claims more than limit bytes is refused with too_large and
    // nothing of it is unpacked.  On any other failure out holds the bytes
    // unpacked before it.
    virtual Status read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) = 0;

protected:
    std::vector<Member> members_;
    bool complete_ = true;
};

struct Opened {
    std::unique_ptr<Archive> archive;  // null unless status is ok
    Status status = Status::ok;
};

// The archive in a host file (path in the host's bytes); members are read
// from it when asked for.  Should the file be replaced by another while
// the Archive lives, reads of it fail with read_error.
Opened open_file(const std::string& path);

// The format the first bytes of a file announce, from its signature alone;
// false when they announce none.  A cheap test before open_file: a
// self-extracting "MZ" program and a tar file count as candidates.
bool has_archive_signature(const uint8_t* bytes, std::size_t count);
// Bytes has_archive_signature looks at (the tar magic lies at 257).
constexpr std::size_t signature_bytes = 265;

}  // namespace archives
