// SPDX-License-Identifier: GPL-3.0-or-later
// The video hardware of the virtual PC: video memory as four planes packed
// one 32-bit word per address (byte k of a word is plane k), the sequencer,
// graphics controller, CRT controller, attribute controller and DAC, and the
// CPU window at A000h with the two VESA windows.
//
// Only the video side of pc/ includes this header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/video/profiles.h"

namespace pc::video {

struct Window {
    uint8_t attributes = 0;    // bit 0 present, bit 1 readable, bit 2 writable
    uint16_t segment = 0;      // where the CPU sees it
    uint32_t granularity = 0;  // bytes per position unit
    uint32_t size = 0;         // bytes
    uint16_t position = 0;     // in granularity units
};

// Video memory's words in pages of their own, taken from the system as
// zeros, with the span of words written since they were last all zeros: a
// mode set clears that span and touches nothing else, so a first mode set
// touches none of a megabyte, and a picture's pages stay in place for the
// next (giving them back to the system made each of them fault in again,
// and, while another thread of the process ran, cost a flush of every
// processor's address cache).
class PlaneMemory {
public:
    PlaneMemory() = default;
    PlaneMemory(PlaneMemory&& other) noexcept;
    PlaneMemory& operator=(PlaneMemory&& other) noexcept;
    ~PlaneMemory();
    PlaneMemory(const PlaneMemory&) = delete;
    PlaneMemory& operator=(const PlaneMemory&) = delete;

    uint32_t* data() { return words_; }
    const uint32_t* data() const { return words_; }
    std::size_t size() const { return size_; }
    uint32_t& operator[](std::size_t i) { return words_[i]; }
    uint32_t operator[](std::size_t i) const { return words_[i]; }
    // count words: kept when the size is the same, else all zeros.
    void resize(std::size_t count);
    // Words first to first + count - 1 may no longer be zero.
    void wrote(std::size_t first, std::size_t count) {
        if (count == 0) return;
        written_begin_ = std::min(written_begin_, first);
        written_end_ = std::max(written_end_, std::min(first + count, size_));
    }
    void zero();  // every word 0
    // The words that may not be zero: begin to end - 1 (none when equal).
    std::size_t written_begin() const { return written_begin_ < written_end_ ? written_begin_ : 0; }
    std::size_t written_end() const { return written_begin_ < written_end_ ? written_end_ : 0; }

private:
    void release();  // the words back to the system: none left

    uint32_t* words_ = nullptr;
    std::size_t size_ = 0;
    std::size_t written_begin_ = SIZE_MAX, written_end_ = 0;
};

struct Hardware {
    const Profile* profile = nullptr;

    PlaneMemory planes;  // one word per address
    uint32_t plane_bytes = 0;
    uint32_t latch = 0;

    uint8_t seq_index = 0;
    uint8_t seq[8] = {};
    uint8_t gc_index = 0;
    uint8_t gc[16] = {};
    uint8_t crtc_index = 0;
    uint8_t crtc[256] = {};
    uint8_t attr_index = 0;
    bool attr_data_next = false;  // the 3C0h flip-flop: false = the next write is an index
    uint8_t attr[32] = {};
    uint8_t misc_output = 0;
    uint8_t pel_mask = 0xFF;
    uint8_t dac[256][3] = {};
    uint8_t dac_write_index = 0, dac_write_step = 0;
    uint8_t dac_read_index = 0, dac_read_step = 0;
    uint8_t dac_pending[3] = {};
    bool dac_last_read = false;  // 3C7h read: which of 3C7h/3C8h was written last
    uint8_t status_counter = 0;

    Window windows[2];
    int read_window = -1;   // which window reads, -1 none
    int write_window = -1;  // which window writes

    const ModeInfo* mode = nullptr;  // what the display shows
    uint8_t bios_mode = 0;
    uint16_t vesa_mode = 0;
    uint16_t crtc_port = 0x3D4;
    // The display start address's bits from 16 up, which the CRTC's two
    // registers cannot hold: an SVGA's extended start address, set through
    // the VESA BIOS's function 07h only, cleared by a mode set.
    uint8_t start_extended = 0;

    bool changed = false;
    uint32_t changed_opens = 0;  // detail::files_opened at the last change
    // Every word of video memory holds planes_fill, as the last mode set that
    // cleared it left it, while planes_clean is set; any change of the screen
    // clears it.  A mode set then need not clear video memory once more, nor
    // a power-on again with the same adapter give it back to the system.
    bool planes_clean = false;
    uint32_t planes_fill = 0;

    bool log_ports = false;
    std::vector<PortWrite> port_log;
    bool log_bios = false;
    std::vector<BiosCall> bios_log;
};

extern Hardware hw;

// Something visible changed.
inline void mark_changed() {
    hw.changed = true;
    hw.planes_clean = false;
    hw.changed_opens = detail::files_opened;
}

// The display start moved: the screen changed, but it still shows what the
// same file drew (the loader resets the start of a hard-scrolled picture
// after it has opened the next file).
inline void mark_moved() {
    uint32_t opens = hw.changed_opens;
    mark_changed();
    hw.changed_opens = opens;
}

inline bool is_vga() {
    return hw.profile->card == Card::vga;
}
inline bool is_ega_or_vga() {
    return hw.profile->card != Card::cga;
}

// Register writes and reads as the ports see them (no log, no activity).
void port_write(uint16_t port, uint8_t value);
uint8_t port_read(uint16_t port);

// Register writes of the BIOS itself: straight into the register files,
// marking the screen changed when something visible moves.
void set_crtc(uint8_t index, uint8_t value);
void set_attribute(uint8_t index, uint8_t value);
void set_dac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Line compare as the card counts it (10 bits on VGA, 9 on EGA).
uint16_t line_compare();
uint32_t start_address();

// Words of video memory set to one value, in block copies.
void fill_words(uint32_t* words, std::size_t count, uint32_t value);

// Chooses the reading and writing windows from their attributes.
void choose_windows();

// Power-on with a profile (false with a one-line error for an unknown name),
// and the video BIOS itself.  With `again`, video memory is reused as it is
// when the adapter is the one built last and nothing has changed it since
// its last clearing to what power-on would clear it to.
bool boot(std::string_view adapter, std::string* error, bool again = false);
void bios(Regs& r);

// Video memory through the CPU window at A000h.
uint8_t window_read(uint16_t offset);
void window_write(uint16_t offset, uint8_t value);
void window_write_string(uint16_t offset, const uint8_t* source, uint32_t count);
void window_move_string(uint16_t from, uint16_t to, uint32_t count);
void window_store_words(uint16_t offset, uint16_t value, uint32_t count);

}  // namespace pc::video
