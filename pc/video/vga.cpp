// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/video/vga.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc::video {

Hardware hw;

namespace {

constexpr uint32_t unmapped = 0xFFFFFFFF;

using detail::expand_bits;
using detail::replicate;

constexpr uint32_t expand_table[16] = {
    expand_bits(0),  expand_bits(1),  expand_bits(2),  expand_bits(3),
    expand_bits(4),  expand_bits(5),  expand_bits(6),  expand_bits(7),
    expand_bits(8),  expand_bits(9),  expand_bits(10), expand_bits(11),
    expand_bits(12), expand_bits(13), expand_bits(14), expand_bits(15),
};

inline uint32_t expand(uint8_t bits) {
    return expand_table[bits & 0x0F];
}
inline uint8_t rotate_right(uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

inline uint32_t map_mask_word() {
    return expand(hw.seq[2]);
}

inline uint32_t logic(uint32_t data, uint32_t latch) {
    switch ((hw.gc[3] >> 3) & 3) {
        case 1:
            return data & latch;
        case 2:
            return data | latch;
        case 3:
            return data ^ latch;
        default:
            return data;
    }
}

// The four plane bytes a CPU write of `v` produces, before the map mask.
inline uint32_t write_data(uint8_t v) {
    uint32_t latch = hw.latch;
    uint32_t data, mask;
    switch (hw.gc[5] & 3) {
        case 0: {
            uint32_t enable = expand(hw.gc[1]);
            data = (replicate(rotate_right(v, hw.gc[3])) & ~enable) | (expand(hw.gc[0]) & enable);
            mask = replicate(hw.gc[8]);
            break;
        }
        case 1:
            return latch;
        case 2:
            data = expand(v);
            mask = replicate(hw.gc[8]);
            break;
        default:  // write mode 3: rotated data ANDed with the bit mask, colour from set/reset
            data = expand(hw.gc[0]);
            mask = replicate(static_cast<uint8_t>(rotate_right(v, hw.gc[3]) & hw.gc[8]));
            break;
    }
    data = logic(data, latch);
    return (data & mask) | (latch & ~mask);
}

inline void store(uint32_t address, uint8_t v) {
    uint32_t mm = map_mask_word();
    uint32_t& word = hw.planes[address];
    word = (word & ~mm) | (write_data(v) & mm);
}

inline uint8_t load(uint32_t address) {
    uint32_t word = hw.planes[address];
    hw.latch = word;
    if (hw.gc[5] & 0x08) {  // read mode 1: colour compare
        uint32_t differ = (word ^ expand(hw.gc[2])) & expand(hw.gc[7]);
        differ |= differ >> 16;
        differ |= differ >> 8;
        return static_cast<uint8_t>(~differ);
    }
    return static_cast<uint8_t>(word >> (8 * (hw.gc[4] & 3)));
}

inline uint8_t load_unmapped() {
    hw.latch = 0xFFFFFFFF;
    return 0xFF;
}

// Write mode 0 with no rotation, logic, set/reset or bit mask: the CPU byte
// goes unchanged to every plane the map mask opens.
inline bool plain_write() {
    return (hw.gc[5] & 3) == 0 && (hw.gc[3] & 0x1F) == 0 && (hw.gc[1] & 0x0F) == 0 &&
           hw.gc[8] == 0xFF;
}

// The bytes from CPU offset `offset` (below 10000h) on, at most `want`, that
// window `w` maps contiguously onto video memory; *address is the first
// video-memory address, or `unmapped` for a run that reaches no memory.
uint32_t map_run(int w, uint32_t offset, uint32_t want, uint32_t* address) {
    *address = unmapped;
    if (w < 0) return want;
    const Window& win = hw.windows[w];
    if (win.segment != video_segment) return want;
    if (offset >= win.size) return want;
    uint32_t n = std::min(want, win.size - offset);
    uint64_t base = uint64_t{win.position} * win.granularity + offset;
    if (base >= hw.plane_bytes) return n;
    *address = static_cast<uint32_t>(base);
    return std::min<uint64_t>(n, hw.plane_bytes - base);
}

void write_run(uint32_t address, const uint8_t* source, uint32_t n) {
    uint32_t* words = hw.planes.data() + address;
    uint32_t mm = map_mask_word();
    if (plain_write()) {
        if (mm == 0xFFFFFFFF) {
            for (uint32_t i = 0; i < n; ++i) words[i] = replicate(source[i]);
        } else {
            for (uint32_t i = 0; i < n; ++i)
                words[i] = (words[i] & ~mm) | (replicate(source[i]) & mm);
        }
        return;
    }
    if ((hw.gc[5] & 3) == 1) {
        uint32_t data = hw.latch & mm;
        for (uint32_t i = 0; i < n; ++i) words[i] = (words[i] & ~mm) | data;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) store(address + i, source[i]);
}

inline uint32_t crtc_data_port() {
    return hw.crtc_port + 1;
}
inline uint32_t status_port() {
    return hw.crtc_port + 6;
}

void write_crtc_port(uint8_t value) {
    uint8_t index = hw.crtc_index;
    if (is_vga() && (hw.crtc[0x11] & 0x80) && index <= 7) {
        // Registers 00h-07h are protected; only the line compare bit of 07h passes.
        if (index < 7) return;
        value = static_cast<uint8_t>((hw.crtc[7] & ~0x10) | (value & 0x10));
    }
    set_crtc(index, value);
}

}  // namespace

void set_crtc(uint8_t index, uint8_t value) {
    uint8_t old = hw.crtc[index];
    hw.crtc[index] = value;
    if (old == value) return;
    // Where the display starts and splits, and how lines are laid out: the
    // screen moves over video memory, whose contents stay those of the file
    // that drew them.
    switch (index) {
        case 0x07:  // Overflow (line compare bit 8)
        case 0x09:  // Maximum Scan Line (line compare bit 9)
        case 0x0C:  // Start Address High
        case 0x0D:  // Start Address Low
        case 0x13:  // Offset
        case 0x18:  // Line Compare
            mark_moved();
            break;
    }
}

void set_attribute(uint8_t index, uint8_t value) {
    index &= 0x1F;
    if (hw.attr[index] == value) return;
    hw.attr[index] = value;
    if (index <= 0x14) mark_changed();
}

void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = hw.dac[index];
    uint8_t r = red & 0x3F, g = green & 0x3F, b = blue & 0x3F;
    if (e[0] == r && e[1] == g && e[2] == b) return;
    e[0] = r;
    e[1] = g;
    e[2] = b;
    mark_changed();
}

uint16_t line_compare() {
    uint16_t lc = hw.crtc[0x18];
    if (hw.crtc[0x07] & 0x10) lc |= 0x100;
    if (is_vga() && (hw.crtc[0x09] & 0x40)) lc |= 0x200;
    return lc;
}

uint32_t start_address() {
    return (uint32_t{hw.start_extended} << 16) | (uint32_t{hw.crtc[0x0C]} << 8) | hw.crtc[0x0D];
}

void choose_windows() {
    auto readable = [](uint8_t a) { return (a & 3) == 3; };
    auto writable = [](uint8_t a) { return (a & 5) == 5; };
    uint8_t a = hw.windows[0].attributes, b = hw.windows[1].attributes;
    if (readable(b) && ((b & 7) == 3 || !readable(a)))
        hw.read_window = 1;
    else
        hw.read_window = readable(a) ? 0 : -1;
    if (writable(b))
        hw.write_window = 1;
    else
        hw.write_window = writable(a) ? 0 : -1;
}

void port_write(uint16_t port, uint8_t value) {
    if (port == hw.crtc_port) {
        hw.crtc_index = value;
        return;
    }
    if (port == crtc_data_port()) {
        write_crtc_port(value);
        return;
    }
    if (!is_ega_or_vga()) return;
    switch (port) {
        case 0x3C0:
            if (!hw.attr_data_next)
                hw.attr_index = value & 0x3F;
            else
                set_attribute(hw.attr_index & 0x1F, value);
            hw.attr_data_next = !hw.attr_data_next;
            return;
        case 0x3C2:
            hw.misc_output = value;
            hw.crtc_port = (value & 1) ? 0x3D4 : 0x3B4;
            return;
        case 0x3C4:
            hw.seq_index = value & 0x07;
            return;
        case 0x3C5:
            hw.seq[hw.seq_index] = value;
            return;
        case 0x3CE:
            hw.gc_index = value & 0x0F;
            return;
        case 0x3CF:
            hw.gc[hw.gc_index] = value;
            return;
    }
    if (!is_vga()) return;
    switch (port) {
        case 0x3C6:
            if (hw.pel_mask != value) mark_changed();
            hw.pel_mask = value;
            return;
        case 0x3C7:
            hw.dac_read_index = value;
            hw.dac_read_step = 0;
            hw.dac_last_read = true;
            return;
        case 0x3C8:
            hw.dac_write_index = value;
            hw.dac_write_step = 0;
            hw.dac_last_read = false;
            return;
        case 0x3C9:
            hw.dac_pending[hw.dac_write_step++] = value & 0x3F;
            if (hw.dac_write_step == 3) {
                set_dac(hw.dac_write_index, hw.dac_pending[0], hw.dac_pending[1],
                        hw.dac_pending[2]);
                ++hw.dac_write_index;
                hw.dac_write_step = 0;
            }
            return;
    }
}

uint8_t port_read(uint16_t port) {
    if (port == crtc_data_port()) {
        // The EGA's CRT controller can be read back only at 0Ch-0Fh.
        uint8_t index = hw.crtc_index;
        if (is_vga() || (hw.profile->card == Card::ega && index >= 0x0C && index <= 0x0F))
            return hw.crtc[index];
        return 0xFF;
    }
    if (port == status_port()) {
        hw.attr_data_next = false;
        uint8_t c = hw.status_counter++;
        return static_cast<uint8_t>(((c & 1) ? 0x01 : 0) | ((c & 2) ? 0x08 : 0));
    }
    if (port == hw.crtc_port) return is_vga() ? hw.crtc_index : 0xFF;
    if (!is_vga()) return 0xFF;
    switch (port) {
        case 0x3C0:
            return hw.attr_index;
        case 0x3C1:
            return hw.attr[hw.attr_index & 0x1F];
        case 0x3C4:
            return hw.seq_index;
        case 0x3C5:
            return hw.seq[hw.seq_index];
        case 0x3CE:
            return hw.gc_index;
        case 0x3CF:
            return hw.gc[hw.gc_index];
        case 0x3CC:
            return hw.misc_output;
        case 0x3C6:
            return hw.pel_mask;
        case 0x3C7:
            return hw.dac_last_read ? 0x03 : 0x00;
        case 0x3C8:
            return hw.dac_write_index;
        case 0x3C9: {
            uint8_t v = hw.dac[hw.dac_read_index][hw.dac_read_step++];
            if (hw.dac_read_step == 3) {
                hw.dac_read_step = 0;
                ++hw.dac_read_index;
            }
            return v;
        }
    }
    return 0xFF;
}

uint8_t window_read(uint16_t offset) {
    uint32_t address;
    map_run(hw.read_window, offset, 1, &address);
    return address == unmapped ? load_unmapped() : load(address);
}

void window_write(uint16_t offset, uint8_t value) {
    uint32_t address;
    map_run(hw.write_window, offset, 1, &address);
    if (address == unmapped) return;
    store(address, value);
    hw.planes.wrote(address, 1);
    mark_changed();
}

void window_write_string(uint16_t offset, const uint8_t* source, uint32_t count) {
    uint32_t at = offset;
    while (count > 0) {
        uint32_t address;
        uint32_t n = map_run(hw.write_window, at, std::min(count, 0x10000 - at), &address);
        if (address != unmapped) {
            write_run(address, source, n);
            hw.planes.wrote(address, n);
            mark_changed();
        }
        source += n;
        count -= n;
        at = (at + n) & 0xFFFF;
    }
}

void window_move_string(uint16_t from, uint16_t to, uint32_t count) {
    uint32_t src = from, dst = to;
    while (count > 0) {
        uint32_t want = std::min({count, 0x10000 - src, 0x10000 - dst});
        uint32_t raddr, waddr;
        uint32_t rn = map_run(hw.read_window, src, want, &raddr);
        uint32_t n = map_run(hw.write_window, dst, rn, &waddr);
        if (raddr != unmapped && waddr != unmapped && (hw.gc[5] & 3) == 1 &&
            (hw.seq[2] & 0x0F) == 0x0F) {
            // The latched copy: every byte read loads the latches, every write stores them.
            // A forward copy: a block copy gives the same unless the
            // destination starts inside the source, where the bytes repeat.
            uint32_t* words = hw.planes.data();
            if (waddr <= raddr || waddr >= raddr + n) {
                std::memmove(words + waddr, words + raddr, n * sizeof(uint32_t));
            } else {
                for (uint32_t i = 0; i < n; ++i) words[waddr + i] = words[raddr + i];
            }
            hw.latch = words[raddr + n - 1];
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t v = raddr == unmapped ? load_unmapped() : load(raddr + i);
                if (waddr != unmapped) store(waddr + i, v);
            }
        }
        if (waddr != unmapped) {
            hw.planes.wrote(waddr, n);
            mark_changed();
        }
        count -= n;
        src = (src + n) & 0xFFFF;
        dst = (dst + n) & 0xFFFF;
    }
}

PlaneMemory::PlaneMemory(PlaneMemory&& other) noexcept
    : words_(std::exchange(other.words_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      written_begin_(std::exchange(other.written_begin_, SIZE_MAX)),
      written_end_(std::exchange(other.written_end_, 0)) {}

PlaneMemory& PlaneMemory::operator=(PlaneMemory&& other) noexcept {
    if (this != &other) {
        release();
        words_ = std::exchange(other.words_, nullptr);
        size_ = std::exchange(other.size_, 0);
        written_begin_ = std::exchange(other.written_begin_, SIZE_MAX);
        written_end_ = std::exchange(other.written_end_, 0);
    }
    return *this;
}

PlaneMemory::~PlaneMemory() {
    release();
}

// The destructor's work, for the move and resize too: a destructor called
// on an object that lives on may lose its stores to the members (GCC drops
// them as dead).
void PlaneMemory::release() {
    if (words_ != nullptr) munmap(words_, size_ * sizeof(uint32_t));
    words_ = nullptr;
    size_ = 0;
    written_begin_ = SIZE_MAX;
    written_end_ = 0;
}

void PlaneMemory::resize(std::size_t count) {
    if (count == size_) return;
    release();
    if (count == 0) return;
    void* p = mmap(nullptr, count * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    words_ = static_cast<uint32_t*>(p);
    size_ = count;
}

void PlaneMemory::zero() {
    std::size_t begin = written_begin(), end = written_end();
    if (end > begin) std::memset(words_ + begin, 0, (end - begin) * sizeof(uint32_t));
    written_begin_ = SIZE_MAX;
    written_end_ = 0;
}

void fill_words(uint32_t* words, std::size_t count, uint32_t value) {
    if (count == 0) return;
    if (value == 0) {
        std::memset(words, 0, count * sizeof(uint32_t));
        return;
    }
    words[0] = value;
    for (std::size_t done = 1; done < count;) {  // the filled part doubles
        std::size_t k = std::min(done, count - done);
        std::memcpy(words + done, words, k * sizeof(uint32_t));
        done += k;
    }
}

void window_store_words(uint16_t offset, uint16_t value, uint32_t count) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    uint32_t total = count * 2;
    uint32_t at = offset;
    uint32_t done = 0;
    // Write mode 0 with every plane from set/reset and no logic or bit mask:
    // the CPU data does not matter and every byte gets the same word.
    bool constant = (hw.gc[5] & 3) == 0 && (hw.gc[1] & 0x0F) == 0x0F && (hw.gc[3] & 0x18) == 0 &&
                    hw.gc[8] == 0xFF;
    while (done < total) {
        uint32_t address;
        uint32_t n = map_run(hw.write_window, at, std::min(total - done, 0x10000 - at), &address);
        if (address != unmapped) {
            if (constant) {
                uint32_t mm = map_mask_word();
                uint32_t data = expand(hw.gc[0]) & mm;
                uint32_t* words = hw.planes.data() + address;
                if (mm == 0xFFFFFFFF) {
                    fill_words(words, n, data);
                } else {
                    for (uint32_t i = 0; i < n; ++i) words[i] = (words[i] & ~mm) | data;
                }
            } else {
                for (uint32_t i = 0; i < n; ++i) store(address + i, bytes[(done + i) & 1]);
            }
            hw.planes.wrote(address, n);
            mark_changed();
        }
        done += n;
        at = (at + n) & 0xFFFF;
    }
}

}  // namespace pc::video

// ---- The program's side: ports and the CPU window ----------------------------

namespace pc {

using video::hw;

void outp(uint16_t port, uint8_t value) {
    detail::count_call();
    detail::activity();
    if (hw.log_ports) hw.port_log.push_back({port, value, false, interrupts_enabled()});
    video::port_write(port, value);
}

void outpw(uint16_t port, uint16_t value) {
    detail::count_call();
    detail::activity();
    if (hw.log_ports) hw.port_log.push_back({port, value, true, interrupts_enabled()});
    video::port_write(port, low_byte(value));
    video::port_write(static_cast<uint16_t>(port + 1), high_byte(value));
}

uint8_t inp(uint16_t port) {
    detail::count_call();
    return video::port_read(port);
}

uint8_t vram_read(uint16_t offset) {
    detail::count_call();
    detail::activity();
    return video::window_read(offset);
}

void vram_write(uint16_t offset, uint8_t value) {
    detail::count_call();
    detail::activity();
    video::window_write(offset, value);
}

void vram_write_string(uint16_t offset, const uint8_t* source, uint16_t count) {
    detail::count_call();
    detail::activity();
    video::window_write_string(offset, source, count);
}

void vram_move_string(uint16_t from, uint16_t to, uint16_t count) {
    detail::count_call();
    detail::activity();
    video::window_move_string(from, to, count);
}

void vram_store_words(uint16_t offset, uint16_t value, uint16_t count) {
    detail::count_call();
    detail::activity();
    video::window_store_words(offset, value, count);
}

// ---- Views for the host and the tests ---------------------------------------

bool screen_changed() {
    return hw.changed;
}
void clear_screen_changed() {
    hw.changed = false;
}

uint32_t display_start_address() {
    return video::start_address();
}

uint32_t plane_size() {
    return hw.plane_bytes;
}

uint8_t plane_byte(int plane, uint32_t address) {
    if (plane < 0 || plane > 3 || address >= hw.plane_bytes) return 0;
    return static_cast<uint8_t>(hw.planes[address] >> (8 * plane));
}

void set_plane_byte(int plane, uint32_t address, uint8_t value) {
    if (plane < 0 || plane > 3 || address >= hw.plane_bytes) return;
    uint32_t shift = 8 * plane;
    uint32_t& word = hw.planes[address];
    word = (word & ~(0xFFu << shift)) | (uint32_t{value} << shift);
    hw.planes.wrote(address, 1);
    video::mark_changed();
}

uint8_t sequencer_reg(uint8_t index) {
    return hw.seq[index & 0x07];
}
uint8_t graphics_reg(uint8_t index) {
    return hw.gc[index & 0x0F];
}
uint8_t crtc_reg(uint8_t index) {
    return hw.crtc[index];
}
uint16_t display_start() {
    return static_cast<uint16_t>((hw.crtc[0x0C] << 8) | hw.crtc[0x0D]);
}
uint8_t attribute_reg(uint8_t index) {
    return hw.attr[index & 0x1F];
}

Rgb6 dac_entry(uint8_t index) {
    const uint8_t* e = hw.dac[index];
    return {e[0], e[1], e[2]};
}

uint16_t window_position(int window) {
    return window == 0 || window == 1 ? hw.windows[window].position : 0;
}

void log_port_writes(bool on) {
    hw.log_ports = on;
    if (on) hw.port_log.clear();
}
const std::vector<PortWrite>& port_writes() {
    return hw.port_log;
}

void log_bios_calls(bool on) {
    hw.log_bios = on;
    if (on) hw.bios_log.clear();
}
const std::vector<BiosCall>& bios_calls() {
    return hw.bios_log;
}

}  // namespace pc

namespace pc::detail {

uint32_t files_opened_at_last_change() {
    return video::hw.changed_opens;
}

}  // namespace pc::detail
