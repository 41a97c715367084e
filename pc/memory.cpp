// SPDX-License-Identifier: GPL-3.0-or-later
// Real-mode memory (1 MB, segment:offset addressing with the 8086's wrap at
// the top) and the far heap, which hands out host memory within a budget.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/internal.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {

constexpr uint32_t memory_size = 1u << 20;
uint8_t memory[memory_size];
// Pages of 4 KB written since memory was last cleared.
constexpr uint32_t page_shift = 12;
bool page_written[memory_size >> page_shift];

// Every far block begins with this header; the program sees the bytes after it.
struct alignas(16) BlockHeader {
    uint32_t bytes;
    uint32_t generation;  // the boot that handed the block out
    uint64_t magic;
};
constexpr uint64_t block_magic = 0x4641524845415021ull;  // "FARHEAP!"

uint32_t heap_limit = 0;
uint32_t heap_in_use = 0;
uint32_t heap_generation = 0;

}  // namespace

uint8_t peekb(uint16_t segment, uint16_t offset) {
    return memory[detail::linear_address(segment, offset)];
}

uint16_t peekw(uint16_t segment, uint16_t offset) {
    // The high byte of a word at offset FFFFh comes from offset 0 of the segment.
    uint8_t low = peekb(segment, offset);
    uint8_t high = peekb(segment, static_cast<uint16_t>(offset + 1));
    return make_word(high, low);
}

// A block of bytes: null for 0 bytes (DOS hands out no empty block) and when
// the budget or the host memory is spent.  The budget counts the bytes asked for.
void* far_alloc(uint32_t bytes) {
    detail::count_call();
    if (bytes == 0) return nullptr;
    if (heap_limit != 0 && (bytes > heap_limit || heap_in_use > heap_limit - bytes)) return nullptr;
    void* raw = std::malloc(sizeof(BlockHeader) + bytes);
    if (raw == nullptr) return nullptr;
    auto* header = new (raw) BlockHeader{bytes, heap_generation, block_magic};
    heap_in_use += bytes;
    return header + 1;
}

// Blocks handed out before the last boot are released without touching the
// new budget.  A pointer that is no far block is a fault of the program.
void far_free(void* block) {
    detail::count_call();
    if (block == nullptr) return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != block_magic) {
        std::fputs("far_free: not a far heap block\n", stderr);
        std::abort();
    }
    header->magic = 0;
    if (header->generation == heap_generation) heap_in_use -= header->bytes;
    std::free(header);
}

namespace detail {

uint32_t linear_address(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (memory_size - 1);
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t at = linear_address(segment, offset);
    memory[at] = value;
    page_written[at >> page_shift] = true;
}

void pokew(uint16_t segment, uint16_t offset, uint16_t value) {
    pokeb(segment, offset, low_byte(value));
    pokeb(segment, static_cast<uint16_t>(offset + 1), high_byte(value));
}

// Every write goes through pokeb, which marks its page, and memory starts
// as zeros: clearing the pages written clears all of it, and a first
// power-on touches none of the megabyte.
void clear_memory() {
    clear_written_memory();
}

void clear_written_memory() {
    constexpr uint32_t page_bytes = 1u << page_shift;
    for (uint32_t page = 0; page < (memory_size >> page_shift); ++page) {
        if (!page_written[page]) continue;
        std::memset(memory + page * page_bytes, 0, page_bytes);
        page_written[page] = false;
    }
}

void reset_far_heap(uint32_t limit) {
    heap_limit = limit;
    heap_in_use = 0;
    ++heap_generation;
}

uint32_t far_heap_in_use() {
    return heap_in_use;
}

}  // namespace detail

}  // namespace pc
