// SPDX-License-Identifier: GPL-3.0-or-later
// The archive reader on arbitrary bytes, through a source that hands out
// short reads of odd sizes, as a pipe or a slow file system may: the
// listing and every member read (forwards or backwards) must keep the
// reader's promises.
//
// Input: one byte choosing the reads, then the archive's bytes.  Bits 0-6
// seed the sizes of the reads the source gives (1 to 4,099 bytes, or
// whatever is asked when the seed is 0); bit 7 reads the members from the
// last to the first.
//
// Promises checked: a name has no empty, "." or ".." part and does not
// begin with "/", and no two members share one; a member read whole has
// the length its header claims; one refused as too large unpacked nothing;
// no read gives more than the limit.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/backends.h"
#include "archive/source.h"

namespace {

constexpr uint64_t limit = 1 << 20;
constexpr std::size_t most_members_read = 64;

class ShortReads : public archives::detail::Source {
public:
    ShortReads(const uint8_t* data, std::size_t size, uint32_t seed)
        : bytes_(data, data + size), state_(seed) {}
    uint64_t size() const override { return bytes_.size(); }
    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= bytes_.size()) return 0;
        count = std::min<std::size_t>(count, bytes_.size() - offset);
        if (state_ != 0) {
            state_ = state_ * 1103515245 + 12345;
            count = std::min<std::size_t>(count, 1 + (state_ >> 8) % 4099);
        }
        std::memcpy(buffer, bytes_.data() + offset, count);
        return static_cast<int64_t>(count);
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t state_;
};

void check_name(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') __builtin_trap();
    std::string_view rest = name;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") __builtin_trap();
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] & 0x7F;
    bool backwards = (data[0] & 0x80) != 0;
    archives::Opened opened =
        archives::detail::open_source(std::make_unique<ShortReads>(data + 1, size - 1, seed));
    if (!opened.archive) return 0;
    archives::Archive& archive = *opened.archive;
    const auto& members = archive.members();
    std::set<std::string> names;
    for (const archives::Member& member : members) {
        check_name(member.name);
        check_name(member.utf8_name);
        if (!names.insert(member.name).second) __builtin_trap();
    }
    std::size_t count = std::min(members.size(), most_members_read);
    std::vector<uint8_t> out;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t index = backwards ? members.size() - 1 - k : k;
        archives::Status status = archive.read(index, limit, out);
        if (out.size() > limit) __builtin_trap();
        if (status == archives::Status::ok && out.size() != members[index].size) __builtin_trap();
        if (status == archives::Status::too_large && !out.empty()) __builtin_trap();
    }
    if (archive.read(members.size(), limit, out) != archives::Status::no_such_member)
        __builtin_trap();
    return 0;
}
