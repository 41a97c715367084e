// SPDX-License-Identifier: GPL-3.0-or-later
// The video BIOS (INT 10h) with its VESA BIOS Extension 1.2, and power-on
// of the video side.
//
// ROM layout of the VESA BIOS at segment C000h: the option ROM signature at
// 0000h, the OEM string at 0100h, the mode list (ended by FFFFh) at 0140h and
// a far return at 01C0h, the window function that ModeInfoBlocks point to.

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/internal.h"
#include "pc/pc.h"
#include "pc/video/vga.h"

namespace pc::video {

namespace {

using detail::bios_data;
constexpr uint16_t rom_segment = 0xC000;
constexpr uint16_t oem_string_at = 0x0100;
constexpr uint16_t mode_list_at = 0x0140;
constexpr uint16_t window_function_at = 0x01C0;
constexpr char oem_string[] = "QUELO Virtual SVGA";
constexpr std::size_t text_buffer_cells = 0x4000;  // 32 KB: a character and an attribute each
// Byte 0 of the word, plane 0, holds the character 20h and byte 1, plane 1, the attribute 07h;
// planes 2 and 3 stay 0.
constexpr uint32_t text_fill = 0x00000720;         // a space in light grey on black

// AL = 4Fh says that the function exists; AH is 0 for success and 1 for failure.
constexpr uint16_t vbe_ok = 0x004F;
constexpr uint16_t vbe_failed = 0x014F;

// CRT controller registers 00h-18h as the BIOS programs them.
using CrtcTable = uint8_t[25];
// program_mode copies one of these tables whole, then overwrites 0Ch, 0Dh, 13h and 18h and sets
// single bits in 07h and 09h, so an edit to those entries here may not reach the card.
constexpr CrtcTable vga_text = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr CrtcTable vga_350 = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                               0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85,
                               0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF};
constexpr CrtcTable vga_480 = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                               0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                               0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};
constexpr CrtcTable svga_600 = {0x7F, 0x63, 0x63, 0x83, 0x6B, 0x1B, 0x72, 0xF0, 0x00,
                                0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x8D,
                                0x57, 0x32, 0x00, 0x57, 0x73, 0xE3, 0xFF};
constexpr CrtcTable svga_768 = {0xA3, 0x7F, 0x80, 0x86, 0x85, 0x96, 0x24, 0xFF, 0x00,
                                0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x89,
                                0xFF, 0x40, 0x00, 0xFF, 0x25, 0xE3, 0xFF};
constexpr CrtcTable svga_1024 = {0xCE, 0x9F, 0xA0, 0x91, 0xA6, 0x14, 0x28, 0xFF, 0x00,
                                 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83,
                                 0xFF, 0x50, 0x00, 0xFF, 0x29, 0xE3, 0xFF};
constexpr CrtcTable ega_text = {0x5B, 0x4F, 0x53, 0x37, 0x51, 0x5B, 0x6C, 0x1F, 0x00,
                                0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2B,
                                0x5D, 0x28, 0x0F, 0x5E, 0x0A, 0xA3, 0xFF};
constexpr CrtcTable ega_350 = {0x5B, 0x4F, 0x53, 0x37, 0x52, 0x00, 0x6C, 0x1F, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2B,
                               0x5D, 0x28, 0x0F, 0x5F, 0x0A, 0xE3, 0xFF};
constexpr CrtcTable ega_mono = {0x60, 0x4F, 0x56, 0x3A, 0x51, 0x60, 0x70, 0x1F, 0x00,
                                0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2E,
                                0x5D, 0x28, 0x0D, 0x5E, 0x6E, 0xA3, 0xFF};
constexpr CrtcTable cga_text = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02,
                                0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Attribute registers 00h-0Fh: each of the 16 colours picks a DAC entry. Colour 6 goes to 14h,
// which default_dac makes 42, 21, 0, a brown; plain 06h would give 42, 42, 0.
constexpr uint8_t colour_palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t mono_palette[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                      0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

// The order of the tests matters: a CGA gets its one table whatever the mode, and the EGA graphics
// test comes before the heights, which tell only the VGA modes apart. A height without a case of
// its own falls to the 480-line timing.
const uint8_t* crtc_table(const ModeInfo& m) {
    Card card = hw.profile->card;
    if (card == Card::cga) return cga_text;
    if (m.model == model_text) {
        if (hw.profile->mono) return ega_mono;
        return card == Card::ega ? ega_text : vga_text;
    }
    if (card == Card::ega) return ega_350;
    switch (m.height) {
        case 350:
            return vga_350;
        case 600:
            return svga_600;
        case 768:
            return svga_768;
        case 1024:
            return svga_1024;
        default:
            return vga_480;
    }
}

// Bytes of one display row, as the CRT controller's offset register counts
// them (two bytes per unit).
uint8_t crtc_offset(const ModeInfo& m) {
    // A text mode's width counts characters: 80 columns give 40 units. A planar mode of 640 pixels
    // also gives 40, since its 80 bytes a row in each plane are two to the unit.
    if (m.model == model_text) return static_cast<uint8_t>(m.width / 2);
    return static_cast<uint8_t>(m.width / 16);
}

// Memory size as the EGA BIOS codes it: 64 KB is 0, 128 KB is 1, 192 KB is 2, and 256 KB or more
// is 3. It needs at least 64 KB, as less would wrap the subtraction to 255; both callers test for
// EGA or VGA first.
uint8_t memory_code() {
    uint32_t kb = hw.profile->memory_kb;
    return kb >= 256 ? 3 : static_cast<uint8_t>(kb / 64 - 1);
}

// Fills in the BIOS data area that programs read instead of asking INT 10h. It takes the port
// address from hw.crtc_port, so program_mode must have chosen that before the call.
void write_bios_data(const ModeInfo& m, uint8_t number, bool keep) {
    bool text = m.model == model_text;
    uint16_t columns = text ? m.width : m.width / 8;
    uint16_t rows = text ? m.height : m.height / m.char_height;
    // A text page is rounded up to 256 bytes: 80 x 25 cells are 4000 bytes and become 4096.
    uint32_t page = text ? (uint32_t{m.width} * m.height * 2 + 255) / 256 * 256 : mode_bytes(m);
    detail::pokeb(bios_data, 0x49, number);
    detail::pokew(bios_data, 0x4A, columns);
    // The field has 16 bits; a page too large for it is stored as 0 rather than as a cut-off
    // number.
    detail::pokew(bios_data, 0x4C, static_cast<uint16_t>(page > 0xFFFF ? 0 : page));
    detail::pokew(bios_data, 0x4E, 0);
    // Cursor positions of the eight pages, two bytes each, all at the top left.
    for (uint16_t at = 0x50; at < 0x60; at += 2) detail::pokew(bios_data, at, 0);
    detail::pokew(bios_data, 0x60, 0x0607);
    detail::pokeb(bios_data, 0x62, 0);
    detail::pokew(bios_data, 0x63, hw.crtc_port);
    // The fields from 84h on belong to the EGA and VGA BIOS, so a CGA leaves them alone.
    if (!is_ega_or_vga()) return;
    detail::pokeb(bios_data, 0x84, static_cast<uint8_t>(rows - 1));
    detail::pokew(bios_data, 0x85, m.char_height);
    // Bit 7 says that memory was not cleared, bits 5 and 6 carry the memory code and bit 1 marks a
    // monochrome display. A colour card with 256 KB and a cleared screen gives 60h.
    detail::pokeb(bios_data, 0x87,
                  static_cast<uint8_t>((keep ? 0x80 : 0) | (memory_code() << 5) |
                                       (hw.profile->mono ? 0x02 : 0)));
    detail::pokeb(bios_data, 0x88, hw.profile->mono ? 0x0B : 0x09);
}

// Entries 0-63 get the EGA's 64 colours, so that the palette registers' values mean the same
// colours on a VGA; entries 64-255 become black.
void default_dac() {
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3] = {0, 0, 0};
        if (i < 64) {
            // rgbRGB: bits 2, 1, 0 the primary red, green, blue; bits 5, 4, 3 the secondary.
            for (int c = 0; c < 3; ++c) {
                int primary = (i >> (2 - c)) & 1;
                int secondary = (i >> (5 - c)) & 1;
                // The primary bit weighs 2 and the secondary 1, so a component is 0, 21, 42 or 63,
                // the last being the full 6-bit value. Entry 3Fh is 63, 63, 63.
                rgb[c] = static_cast<uint8_t>((primary * 2 + secondary) * 21);
            }
        }
        set_dac(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
}

// Programs the card for mode `m` as the BIOS does.  `number` goes to the
// BIOS data area, `vesa` is the VESA mode number (0 for a BIOS mode).
void program_mode(const ModeInfo& m, uint8_t number, uint16_t vesa, bool keep, bool announce) {
    // The front end is told before any register or memory changes, while the old screen is still
    // whole. Power-on passes false.
    if (announce)
        if (FrontEnd* fe = detail::front_end()) fe->mode_set_begins();

    bool text = m.model == model_text;
    bool vga = is_vga();
    if (is_ega_or_vga()) {
        if (hw.profile->mono)
            hw.misc_output = 0xA6;
        else if (!vga)
            hw.misc_output = 0xA7;
        else
            hw.misc_output = text ? 0x67 : m.height == 350 ? 0xA3 : 0xE3;
        // Bit 0 selects the colour or the monochrome port address: A6h is even and gives 3B4h,
        // while the other values above are odd and give 3D4h.
        hw.crtc_port = (hw.misc_output & 1) ? 0x3D4 : 0x3B4;
    } else {
        hw.crtc_port = 0x3D4;
    }

    // Map mask 0Fh opens all four planes for writing. In register 4, text leaves bit 2 clear for
    // odd/even addressing, which puts characters in plane 0 and attributes in plane 1; graphics
    // sets it to address the planes in step.
    uint8_t seq[8] = {0x03, static_cast<uint8_t>(text ? 0x00 : 0x01), 0x0F, 0x00,
                      static_cast<uint8_t>(text ? 0x02 : 0x06)};
    std::memcpy(hw.seq, seq, sizeof hw.seq);
    hw.seq_index = 0;

    // The table covers 25 of the 256 registers; the clearing keeps an earlier mode's values from
    // lasting in the others.
    std::memset(hw.crtc, 0, sizeof hw.crtc);
    std::memcpy(hw.crtc, crtc_table(m), sizeof(CrtcTable));
    hw.crtc[0x0C] = 0;
    hw.crtc[0x0D] = 0;
    // These bits live outside hw.crtc, so the clearing above does not reach them; left set, they
    // would shift the new mode's picture.
    hw.start_extended = 0;
    // Modes of different widths can share a timing table, so the row pitch comes from the mode
    // itself.
    hw.crtc[0x13] = crtc_offset(m);
    // Line compare goes to its highest value so that no split screen appears: FFh here are the low
    // 8 bits, bit 4 of 07h is bit 8, and on a VGA bit 6 of 09h is bit 9. That makes 1023 on a VGA
    // and 511 on an EGA.
    hw.crtc[0x18] = 0xFF;
    hw.crtc[0x07] |= 0x10;
    if (vga) hw.crtc[0x09] |= 0x40;
    hw.crtc_index = 0;

    std::memset(hw.gc, 0, sizeof hw.gc);
    hw.gc[0x05] = text ? 0x10 : 0x00;
    // Bits 2 and 3 place the CPU window: 0Eh is 32 KB at B800h, 0Ah 32 KB at B000h, and 05h 64 KB
    // at A000h with the graphics bit set.
    hw.gc[0x06] = text ? (hw.profile->mono ? 0x0A : 0x0E) : 0x05;
    hw.gc[0x07] = 0x0F;
    // A bit mask of FFh lets CPU writes reach all eight pixels of a byte; the 0 left by the
    // clearing would make them write back the latch.
    hw.gc[0x08] = 0xFF;
    hw.gc_index = 0;

    std::memset(hw.attr, 0, sizeof hw.attr);
    std::memcpy(hw.attr, hw.profile->mono ? mono_palette : colour_palette, 16);
    // Mode control: bit 0 turns on graphics, and bit 6 is added for packed modes, whose pixels
    // have 8 bits.
    if (text)
        hw.attr[0x10] = hw.profile->mono ? 0x0E : (vga ? 0x0C : 0x08);
    else
        hw.attr[0x10] = m.model == model_packed ? 0x41 : 0x01;
    hw.attr[0x12] = 0x0F;
    // Bit 5 of the attribute index hands the palette to the display; with it clear the screen
    // would be blank.
    hw.attr_index = 0x20;
    hw.attr_data_next = false;

    hw.pel_mask = 0xFF;
    hw.dac_write_index = hw.dac_read_index = 0;
    hw.dac_write_step = hw.dac_read_step = 0;
    // This must stay ahead of the clearing below: set_dac can mark the screen changed, which drops
    // planes_clean, and the clearing sets that flag again.
    if (vga) default_dac();

    if (!keep) {
        // Graphics memory is colour 0, all of it.  A text mode clears its
        // buffer of 32 KB at B800h (B000h), 16384 cells: blanks in light grey
        // on black; the rest keeps what it held.
        if (text) {
            // There is one word per plane address, so an adapter with less than 64 KB has fewer
            // than 16384 words, and the fill must stop at its end.
            std::size_t cells = std::min<std::size_t>(hw.planes.size(), text_buffer_cells);
            if (!hw.planes_clean || hw.planes_fill != text_fill) {
                fill_words(hw.planes.data(), cells, text_fill);
                // PlaneMemory::zero clears just the recorded span, so without this the blanks
                // would survive into the next graphics mode.
                hw.planes.wrote(0, cells);
                // The flag speaks for the whole of video memory. With 256 KB there are 65536 words
                // and 16384 are filled, so it becomes false and the next clearing is done in full.
                hw.planes_clean = cells == hw.planes.size();
                hw.planes_fill = text_fill;
            }
        } else {
            if (!hw.planes_clean || hw.planes_fill != 0) hw.planes.zero();
            hw.planes_clean = true;
            hw.planes_fill = 0;
        }
    }
    hw.latch = 0;
    hw.windows[0].position = 0;
    hw.windows[1].position = 0;

    // The address is kept, so `m` must outlive the mode: it has to be an entry of a lasting table,
    // not a local copy.
    hw.mode = &m;
    hw.bios_mode = number;
    hw.vesa_mode = vesa;
    write_bios_data(m, number, keep);
    // A cleared screen holds nothing worth a snapshot, but it is the screen
    // of the file whose picture comes next.
    hw.changed = false;
    hw.changed_opens = detail::files_opened;
    detail::console_reset();
}

// Being listed does not mean that the mode fits in memory: mode_info describes a listed mode that
// does not fit with the supported bit clear, and set_vesa_mode refuses it.
bool vesa_lists(uint16_t mode) {
    const Profile& p = *hw.profile;
    for (std::size_t i = 0; i < p.mode_count; ++i)
        if (p.modes[i] == mode) return true;
    return false;
}

// Low byte first, byte by byte, so the block needs no alignment and the host's byte order does not
// matter.
void put_word(uint8_t* block, int at, uint16_t value) {
    block[at] = static_cast<uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Fills the caller's block, which must have room for 256 bytes. Far pointers go in as offset, then
// segment.
void controller_info(Regs& r) {
    auto* block = static_cast<uint8_t*>(r.ptr);
    if (!block) {
        r.ax = vbe_failed;
        return;
    }
    std::memset(block, 0, 256);
    std::memcpy(block, "VESA", 4);
    put_word(block, 4, 0x0102);
    put_word(block, 6, oem_string_at);
    put_word(block, 8, rom_segment);
    // Capabilities (10-13): 0, a DAC of fixed 6-bit width.
    put_word(block, 14, mode_list_at);
    put_word(block, 16, rom_segment);
    // Counted in units of 64 KB: 1024 KB is 16.
    put_word(block, 18, static_cast<uint16_t>(hw.profile->memory_kb / 64));
    r.ax = vbe_ok;
}

void mode_info(Regs& r) {
    auto* block = static_cast<uint8_t*>(r.ptr);
    // The adapter's own list is asked first, so a mode that the program knows but this adapter
    // does not list fails.
    const ModeInfo* m = vesa_lists(r.cx) ? vesa_mode_info(r.cx) : nullptr;
    if (!block || !m) {
        r.ax = vbe_failed;
        return;
    }
    const Profile& p = *hw.profile;
    bool fits = mode_fits(p, *m);
    bool text = m->model == model_text;
    // Bit 0 says that the mode can be set, bit 1 that the extended fields are filled, bit 2 BIOS
    // text output, bit 3 colour and bit 4 graphics. A graphics mode that fits gives 1Fh, one too
    // large 1Eh, and a text mode that fits 0Fh.
    uint16_t attributes = 0x02 | 0x04 | 0x08 | (text ? 0 : 0x10) | (fits ? 0x01 : 0);
    // Bytes per row as the CPU sees them: 800 pixels are 100 bytes planar and 800 packed, and 132
    // text columns are 264.
    uint16_t pitch = m->model == model_planar ? m->width / 8
                     : m->model == model_text ? m->width * 2
                                              : m->width;
    // Packed pixels use all the memory in one run; the other models are measured in one plane, a
    // quarter of it.
    uint32_t room = m->model == model_packed ? p.memory_kb * 1024 : p.memory_kb * 1024 / 4;
    uint32_t screens = room / mode_bytes(*m);
    // Counts the screens beyond the first, at most 255. With no whole screen the subtraction would
    // wrap, so a mode that does not fit reports 0.
    uint8_t pages = fits ? static_cast<uint8_t>(screens - 1 > 255 ? 255 : screens - 1) : 0;

    std::memset(block, 0, 256);
    put_word(block, 0, attributes);
    block[2] = p.win_a;
    block[3] = p.win_b;
    put_word(block, 4, p.granularity_kb);
    put_word(block, 6, p.win_size_kb);
    put_word(block, 8, (p.win_a & 1) ? video_segment : 0);
    put_word(block, 10, (p.win_b & 1) ? video_segment : 0);
    put_word(block, 12, window_function_at);
    put_word(block, 14, rom_segment);
    put_word(block, 16, pitch);
    put_word(block, 18, m->width);
    put_word(block, 20, m->height);
    block[22] = m->char_width;
    block[23] = m->char_height;
    block[24] = m->model == model_packed ? 1 : 4;
    block[25] = m->model == model_packed ? 8 : 4;
    block[26] = 1;  // NumberOfBanks
    block[27] = m->model;
    block[28] = 0;  // BankSize
    block[29] = pages;
    block[30] = 1;  // Reserved
    r.ax = vbe_ok;
}

void set_vesa_mode(Regs& r) {
    bool keep = r.bx & 0x8000;
    uint16_t number = r.bx & 0x7FFF;
    // VESA numbers come first. A listed mode that cannot be set fails here and does not fall
    // through to the BIOS modes, which take the numbers below 100h. With BX = 8101h the mode is
    // 101h and memory is kept.
    if (vesa_lists(number)) {
        const ModeInfo* m = vesa_mode_info(number);
        if (!m || !mode_fits(*hw.profile, *m)) {
            r.ax = vbe_failed;
            return;
        }
        program_mode(*m, static_cast<uint8_t>(number & 0xFF), number, keep, true);
        r.ax = vbe_ok;
        return;
    }
    const ModeInfo* m =
        number < 0x100 ? bios_mode_info(*hw.profile, static_cast<uint8_t>(number)) : nullptr;
    if (!m) {
        r.ax = vbe_failed;
        return;
    }
    // A VESA number of 0 makes function 03h report the BIOS number instead.
    program_mode(*m, static_cast<uint8_t>(number), 0, keep, true);
    r.ax = vbe_ok;
}

void window_control(Regs& r) {
    uint8_t which = low_byte(r.bx);
    uint8_t op = high_byte(r.bx);
    // An absent window fails even for a query. Operation 0 sets the position from DX and 1 returns
    // it there, in granularity units.
    if (which > 1 || !(hw.windows[which].attributes & 1) || op > 1) {
        r.ax = vbe_failed;
        return;
    }
    if (op == 0)
        hw.windows[which].position = r.dx;
    else
        r.dx = hw.windows[which].position;
    r.ax = vbe_ok;
}

// Function 07h, display start: BL = 00h (or 80h, during vertical retrace,
// which the monitor here never waits for) sets it to pixel CX of scan line
// DX, BL = 01h returns it (BH = 0, CX, DX).  The start address counts bytes
// of a plane, a scan line the CRTC offset's pitch, 8 pixels a byte; its
// bits from 16 up go to the extended start address.  Planar graphics modes
// only, within video memory.
void display_start(Regs& r) {
    const ModeInfo* m = hw.mode;
    // Taken from the register, not the mode's width, so a program that has widened its rows gets
    // addresses that match the display.
    uint32_t pitch = uint32_t{hw.crtc[0x13]} * 2;
    uint8_t op = low_byte(r.bx);
    // A pitch of 0 has to be refused here, before the divisions below.
    if (m == nullptr || m->model != model_planar || pitch == 0 || high_byte(r.bx) != 0) {
        r.ax = vbe_failed;
        return;
    }
    if (op == 0x01) {
        uint32_t start = start_address();
        r.bx = 0;
        // The pixel comes back as a multiple of 8: the lower three bits of a CX once set are not
        // stored.
        r.cx = static_cast<uint16_t>((start % pitch) * 8);
        r.dx = static_cast<uint16_t>(start / pitch);
        r.ax = vbe_ok;
        return;
    }
    // With a pitch of 80, DX = 200 and CX = 16 give 16000 + 2 = 16002, or 3E82h: 3Eh goes to
    // register 0Ch and 82h to 0Dh. The range is tested before any register is written, so a
    // refused call leaves the display where it was.
    uint32_t start = uint32_t{r.dx} * pitch + r.cx / 8;
    if ((op != 0x00 && op != 0x80) || start >= hw.plane_bytes) {
        r.ax = vbe_failed;
        return;
    }
    set_crtc(0x0C, static_cast<uint8_t>(start >> 8));
    set_crtc(0x0D, static_cast<uint8_t>(start));
    if (hw.start_extended != static_cast<uint8_t>(start >> 16)) {
        hw.start_extended = static_cast<uint8_t>(start >> 16);
        // set_crtc does not see these upper bits, so a move that alters them has to be reported
        // here.
        mark_moved();
    }
    r.ax = vbe_ok;
}

void vesa_bios(Regs& r) {
    switch (low_byte(r.ax)) {
        case 0x00:
            controller_info(r);
            return;
        case 0x01:
            mode_info(r);
            return;
        case 0x02:
            set_vesa_mode(r);
            return;
        case 0x03:
            r.bx = hw.vesa_mode ? hw.vesa_mode : hw.bios_mode;
            r.ax = vbe_ok;
            return;
        case 0x05:
            window_control(r);
            return;
        case 0x07:
            display_start(r);
            return;
    }
    // A VBE 1.2 function this BIOS does not offer: AL does not come back 4Fh.
}

void palette_services(Regs& r) {
    if (!is_ega_or_vga()) return;
    bool vga = is_vga();
    // After any of these calls the next write to 3C0h is taken as an index, whatever the program
    // had left half done.
    hw.attr_data_next = false;
    uint8_t bl = low_byte(r.bx), bh = high_byte(r.bx);
    switch (low_byte(r.ax)) {
        case 0x00:
            if (bl <= 0x0F) set_attribute(bl, bh);
            return;
        case 0x01:
            set_attribute(0x11, bh);
            return;
        case 0x02:
            if (const auto* table = static_cast<const uint8_t*>(r.ptr)) {
                // The table has 17 bytes: 16 palette registers, then the border colour for
                // register 11h.
                for (uint8_t i = 0; i < 16; ++i) set_attribute(i, table[i]);
                set_attribute(0x11, table[16]);
            }
            return;
        case 0x07:
            // The value returns in BH, with BL kept; 14h is the last attribute register.
            if (vga && bl <= 0x14) r.bx = make_word(hw.attr[bl], bl);
            return;
        case 0x10:
            // Red comes in DH, green in CH and blue in CL.
            if (vga) set_dac(bl, high_byte(r.dx), high_byte(r.cx), low_byte(r.cx));
            return;
        case 0x12:
            // The caller's table must hold three bytes for each of CX entries. The index wraps at
            // 256: starting at 254 with a count of 4 sets 254, 255, 0 and 1.
            if (const auto* table = static_cast<const uint8_t*>(r.ptr); vga && table)
                for (uint16_t i = 0; i < r.cx; ++i, table += 3)
                    set_dac(static_cast<uint8_t>(r.bx + i), table[0], table[1], table[2]);
            return;
        case 0x15:
            if (vga) {
                const uint8_t* e = hw.dac[bl];
                r.dx = make_word(e[0], low_byte(r.dx));
                r.cx = make_word(e[1], e[2]);
            }
            return;
        case 0x17:
            // The same layout and wrapping as function 12h, in the other direction.
            if (auto* table = static_cast<uint8_t*>(r.ptr); vga && table)
                for (uint16_t i = 0; i < r.cx; ++i, table += 3)
                    std::memcpy(table, hw.dac[static_cast<uint8_t>(r.bx + i)], 3);
            return;
    }
}

void write_rom() {
    if (!is_ega_or_vga()) return;
    detail::pokeb(rom_segment, 0, 0x55);
    detail::pokeb(rom_segment, 1, 0xAA);
    // The size byte counts blocks of 512 bytes: 64 of them.
    detail::pokeb(rom_segment, 2, 0x40);  // 32 KB
    if (!hw.profile->vesa) return;
    // sizeof takes in the ending zero, which readers of the OEM string need to find its end.
    for (uint16_t i = 0; i < sizeof oem_string; ++i)
        detail::pokeb(rom_segment, static_cast<uint16_t>(oem_string_at + i),
                      static_cast<uint8_t>(oem_string[i]));
    // The list has the 128 bytes up to the window function at 01C0h: at most 63 modes and the end
    // mark.
    uint16_t at = mode_list_at;
    for (std::size_t i = 0; i < hw.profile->mode_count; ++i, at += 2)
        detail::pokew(rom_segment, at, hw.profile->modes[i]);
    detail::pokew(rom_segment, at, 0xFFFF);
    detail::pokeb(rom_segment, window_function_at, 0xCB);  // RETF
}

}  // namespace

// The steps depend on each other: memory and windows are set up from the profile, the ROM is
// written, and the first mode set comes last. An unknown name returns before anything in hw is
// touched.
bool boot(std::string_view adapter, std::string* error, bool again) {
    const Profile* profile = find_profile(adapter);
    if (!profile) {
        if (error) {
            std::string known;
            std::size_t count;
            const Profile* all = profiles(&count);
            for (std::size_t i = 0; i < count; ++i) {
                if (i) known += ", ";
                known += all[i].name;
            }
            *error = "unknown adapter '" + std::string(adapter) + "' (known: " + known + ")";
        }
        return false;
    }
    // Video memory is zeros before the first mode set below (which clears
    // the text buffer): fresh pages from the system, or the block of the
    // last power-on given back to it unless it holds zeros still.
    bool zeros = again && hw.profile == profile && hw.planes_clean && hw.planes_fill == 0;
    // Moved out first, as the reset below would otherwise release the block. The test above also
    // had to read hw before it is wiped.
    PlaneMemory planes = std::move(hw.planes);
    // This drops the logs and their switches too, so logging has to be turned on after power-on.
    hw = Hardware{};
    hw.profile = profile;
    hw.plane_bytes = profile->memory_kb * 1024 / 4;
    hw.planes = std::move(planes);
    if (hw.planes.size() != hw.plane_bytes) {
        hw.planes.resize(hw.plane_bytes);  // fresh from the system: zeros
    } else if (!zeros) {
        hw.planes.zero();
    }
    // Whichever way was taken, memory is zeros now, and the fresh Hardware does not know it yet.
    hw.planes_clean = true;
    hw.planes_fill = 0;
    const uint8_t attrs[2] = {profile->win_a, profile->win_b};
    for (int w = 0; w < 2; ++w) {
        Window& win = hw.windows[w];
        win.attributes = attrs[w];
        win.segment = (attrs[w] & 1) ? video_segment : 0;
        win.granularity = uint32_t{profile->granularity_kb} * 1024;
        win.size = uint32_t{profile->win_size_kb} * 1024;
    }
    choose_windows();
    write_rom();
    // The result is used without a test, so each profile must offer its start mode: 07h for
    // monochrome, 03h for colour.
    const ModeInfo* start = bios_mode_info(*profile, profile->mono ? 0x07 : 0x03);
    program_mode(*start, start->number, 0, false, false);
    return true;
}

// The function number is in AH. An unknown function, or one that the adapter lacks, returns with
// the registers as they came.
void bios(Regs& r) {
    switch (high_byte(r.ax)) {
        case 0x00: {
            // Bit 7 of AL asks to keep memory: 92h sets mode 12h without clearing. A mode that the
            // adapter lacks is ignored, and the old one stays.
            uint8_t number = low_byte(r.ax) & 0x7F;
            if (const ModeInfo* m = bios_mode_info(*hw.profile, number))
                program_mode(*m, number, 0, r.ax & 0x80, true);
            return;
        }
        case 0x0F:
            // AH returns the columns, 80 for a mode 640 pixels wide, and AL the mode number; BH
            // below is the active page, 0.
            r.ax = make_word(
                low_byte(hw.mode->model == model_text ? hw.mode->width : hw.mode->width / 8),
                hw.bios_mode);
            r.bx = make_word(0, low_byte(r.bx));
            return;
        case 0x10:
            palette_services(r);
            return;
        case 0x12:
            if (low_byte(r.bx) == 0x10 && is_ega_or_vga()) {
                // BH tells monochrome from colour and BL is the memory code. CL repeats the switch
                // setting that write_bios_data stores at 88h.
                r.bx = make_word(hw.profile->mono ? 1 : 0, memory_code());
                r.cx = make_word(0, hw.profile->mono ? 0x0B : 0x09);
            }
            return;
        case 0x1A:
            if (low_byte(r.ax) == 0x00 && is_vga()) {
                // AL = 1Ah tells the caller that the function exists; BL = 08h means a VGA with a
                // colour display.
                r.ax = make_word(high_byte(r.ax), 0x1A);
                r.bx = 0x0008;
            }
            return;
        case 0x4F:
            // Without VESA, AX stays as it was, so a caller looking for 004Fh sees that there is
            // none.
            if (hw.profile->vesa) vesa_bios(r);
            return;
    }
}

}  // namespace pc::video

namespace pc {

void int10(Regs& r) {
    detail::count_call();
    detail::activity();
    // Logged before the call, since the BIOS returns its results in the same registers.
    if (video::hw.log_bios) video::hw.bios_log.push_back({r.ax, r.bx, r.cx, r.dx});
    video::bios(r);
}

std::vector<std::string> adapter_names() {
    std::size_t count;
    const video::Profile* all = video::profiles(&count);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.emplace_back(all[i].name);
    return names;
}

bool adapter_exists(std::string_view name) {
    return video::find_profile(name) != nullptr;
}

// After a VESA mode set this is the low byte of its number, 01h for 101h, so vesa_mode has to be
// asked first; that one is 0 in a BIOS mode.
uint8_t bios_mode() {
    return video::hw.bios_mode;
}
uint16_t vesa_mode() {
    return video::hw.vesa_mode;
}

namespace detail {
bool video_boot(std::string_view adapter, std::string* error, bool again) {
    return video::boot(adapter, error, again);
}
}  // namespace detail

}  // namespace pc
