// SPDX-License-Identifier: GPL-3.0-or-later
// The reset for many runs in a row: whatever a run changed, the machine is
// then as power-on leaves it; and the call budget that stops a run without end.

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/internal.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::dos;
using machine_test::video_bios;

// Everything a program or a test can see of the machine, as bytes.
std::vector<uint8_t> state() {
    std::vector<uint8_t> s;
    auto put32 = [&s](uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (uint32_t a = 0; a < (1u << 20); ++a)
        s.push_back(pc::peekb(static_cast<uint16_t>(a >> 4), static_cast<uint16_t>(a & 15)));
    put32(pc::plane_size());
    for (int plane = 0; plane < 4; ++plane)
        for (uint32_t a = 0; a < pc::plane_size(); ++a) s.push_back(pc::plane_byte(plane, a));
    for (int i = 0; i < 256; ++i) {
        auto index = static_cast<uint8_t>(i);
        s.push_back(pc::sequencer_reg(index));
        s.push_back(pc::graphics_reg(index));
        s.push_back(pc::crtc_reg(index));
        s.push_back(pc::attribute_reg(index));
        pc::Rgb6 dac = pc::dac_entry(index);
        s.insert(s.end(), {dac.red, dac.green, dac.blue});
    }
    put32(pc::window_position(0));
    put32(pc::window_position(1));
    s.push_back(pc::bios_mode());
    put32(pc::vesa_mode());
    s.push_back(pc::interrupts_enabled());
    put32(static_cast<uint32_t>(pc::critical_errors_handled()));
    put32(static_cast<uint32_t>(pc::breaks_handled()));
    put32(pc::keyboard_polls());
    put32(pc::waits_begun());
    put32(static_cast<uint32_t>(pc::clock_centis()));
    s.push_back(pc::screen_changed());
    for (char c : pc::last_opened_name() + "|" + pc::shown_file_name())
        s.push_back(static_cast<uint8_t>(c));
    pc::Frame frame;
    pc::render(frame);
    put32(static_cast<uint32_t>(frame.width));
    put32(static_cast<uint32_t>(frame.height));
    s.insert(s.end(), frame.rgb.begin(), frame.rgb.end());
    return s;
}

std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        std::ostringstream out;
        out << "byte " << i << ": " << int{a[i]} << " and " << int{b[i]};
        return out.str();
    }
    return "";
}

// What is not in the state bytes: the machine's behaviour from here on.
void expect_fresh_behaviour(uint32_t memory_limit) {
    EXPECT_TRUE(machine_test::bios_key(0x0100).zero) << "a key is waiting";
    machine_test::ScratchDir dir;
    std::string path = dir.file("f.bin", "0123456789");
    std::vector<uint16_t> handles;
    for (int i = 0; i < 15; ++i) {
        pc::Regs r = dos(0x3D00, 0, 0, 0, path.data());
        EXPECT_FALSE(r.carry) << "open " << i << ": a handle is still taken, or a fault waits";
        handles.push_back(r.ax);
    }
    std::string bytes(10, '\0');
    EXPECT_EQ(dos(0x3F00, handles[0], 10, 0, bytes.data()).ax, 10) << "a read limit is left";
    for (uint16_t h : handles) dos(0x3E00, h);
    void* block = pc::far_alloc(memory_limit);
    EXPECT_NE(block, nullptr) << "the far heap's budget is not whole";
    EXPECT_EQ(pc::far_alloc(1), nullptr) << "the far heap's budget is not the new one";
    pc::far_free(block);
    EXPECT_EQ(pc::call_budget_left(), pc::no_call_budget);
    EXPECT_TRUE(dos(0x4E00, 0, 0x20, 0, const_cast<char*>("*.nothing")).carry);
}

// Blocks a change takes from the far heap, given back at the end of the test.
std::vector<void*> held_blocks;

struct Change {
    const char* what;
    std::function<void()> change;
};

const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"nothing", [] {}},
        {"a graphics picture left on the screen",
         [] {
             video_bios(0x0012);
             pc::outpw(0x3C4, 0x0F02);
             for (uint16_t a = 0; a < 38400; a += 7) pc::vram_write(a, static_cast<uint8_t>(a));
             video_bios(0x1000, 0x3F01);  // palette register 1
             pc::outp(0x3C8, 5);
             for (uint8_t v : {1, 2, 3}) pc::outp(0x3C9, v);
             pc::outpw(0x3D4, 0x120C);  // display start
         }},
        {"a VESA mode through a moved window",
         [] {
             video_bios(0x4F02, 0x0104);
             video_bios(0x4F05, 0, 0, 3);
             pc::vram_store_words(0, 0xA5A5, 1000);
         }},
        {"text mode again after drawing",
         [] {
             video_bios(0x0012);
             pc::vram_write(100, 0xFF);
             video_bios(0x0003);
         }},
        {"a mode set that keeps video memory",
         [] {
             video_bios(0x0012);
             pc::vram_write(9, 0x0F);
             video_bios(0x0092);
         }},
        {"keys, a script, polls, waits and the clock",
         [] {
             std::string error;
             pc::load_key_script("p50:esc w9:tab", &error);
             pc::type_key(0x1E, 'a');
             pc::type_break();
             for (int i = 0; i < 3; ++i) machine_test::bios_key(0x0100);
             machine_test::read_key_ax();
             machine_test::read_key_ax();
             dos(0x2C00);
             pc::set_clock_centis(123456);
         }},
        {"files, searches, faults and handlers",
         [] {
             static machine_test::ScratchDir dir;
             std::string path = dir.file("x.mag", "bytes");
             for (int i = 0; i < 15; ++i) dos(0x3D00, 0, 0, 0, path.data());
             static pc::FindRecord record;
             dos(0x1A00, 0, 0, 0, &record);
             std::string spec = dir.path() + "/*.mag";
             dos(0x4E00, 0, 0x20, 0, spec.data());
             pc::set_read_limit(1);
             pc::fail_device_call_after(3);
             pc::Regs r;
             r.ax = 0x2523;
             r.handler = [] {};
             pc::int21(r);
         }},
        {"far heap blocks, the interrupt flag and a call budget",
         [] {
             held_blocks.push_back(pc::far_alloc(1000));
             pc::cli();
             pc::set_call_budget(10);
         }},
        {"port and BIOS logs",
         [] {
             pc::log_port_writes(true);
             pc::log_bios_calls(true);
             video_bios(0x0010);
             pc::outp(0x3CE, 5);
         }},
    };
    return all;
}

TEST(Reset, LeavesTheMachineAsPowerOnDoes) {
    for (const char* adapter : {"svga", "ega", "vga"}) {
        pc::BootOptions options = machine_test::with_adapter(adapter);
        options.memory_limit = 5000;
        options.clock_start_centis = 4200;
        options.environment = {"QUELO=-k", "PATH=/bin"};
        machine_test::boot(options);
        std::vector<uint8_t> fresh = state();
        for (const Change& run : changes()) {
            SCOPED_TRACE(std::string(adapter) + ", after " + run.what);
            // Twice, so that a reset also follows a reset.
            for (int round = 0; round < 2; ++round) {
                run.change();
                std::string error;
                ASSERT_TRUE(pc::reset(options, &error)) << error;
                EXPECT_EQ(first_difference(state(), fresh), "");
                EXPECT_TRUE(pc::port_writes().empty());
                EXPECT_TRUE(pc::bios_calls().empty());
                expect_fresh_behaviour(options.memory_limit);
                ASSERT_TRUE(pc::reset(options, &error)) << error;
            }
        }
    }
    for (void* block : held_blocks) pc::far_free(block);
    held_blocks.clear();
}

TEST(Reset, ToAnotherAdapterOrEnvironment) {
    struct Case {
        const char* from;
        const char* to;
    };
    for (Case c : {Case{"svga", "ega64"}, Case{"ega64", "svga"}, Case{"vga", "mono"}}) {
        pc::BootOptions to = machine_test::with_adapter(c.to);
        to.environment = {"QUELO=-d"};
        to.clock_start_centis = 0;
        machine_test::boot(to);
        std::vector<uint8_t> fresh = state();
        pc::BootOptions from = machine_test::with_adapter(c.from);
        from.environment = {"QUELO=" + std::string(3000, 'x')};
        machine_test::boot(from);
        changes()[1].change();
        std::string error;
        ASSERT_TRUE(pc::reset(to, &error)) << error;
        EXPECT_EQ(first_difference(state(), fresh), "") << c.from << " to " << c.to;
    }
    std::string error;
    EXPECT_FALSE(pc::reset(machine_test::with_adapter("no-such-card"), &error));
    EXPECT_FALSE(error.empty());
}

// Each kind of call the program makes counts one against the budget.
TEST(CallBudget, StopsTheCallThatFindsItSpent) {
    const std::vector<Change> calls = {
        {"video BIOS", [] { video_bios(0x0F00); }},
        {"keyboard", [] { machine_test::bios_key(0x0100); }},
        {"DOS", [] { dos(0x2C00); }},
        {"port write", [] { pc::outp(0x3CE, 0); }},
        {"port word", [] { pc::outpw(0x3CE, 0x0005); }},
        {"port read", [] { pc::inp(0x3DA); }},
        {"video memory read", [] { pc::vram_read(0); }},
        {"video memory write", [] { pc::vram_write(0, 1); }},
        {"string write",
         [] { pc::vram_write_string(0, reinterpret_cast<const uint8_t*>("ab"), 2); }},
        {"string move", [] { pc::vram_move_string(0, 2, 2); }},
        {"word store", [] { pc::vram_store_words(0, 0, 2); }},
        {"interrupt flag", [] { pc::sti(); }},
        {"far heap", [] { pc::far_free(pc::far_alloc(16)); }},
    };
    for (const Change& call : calls) {
        machine_test::boot();
        pc::set_call_budget(6);
        for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(call.change()) << call.what;
        EXPECT_EQ(pc::call_budget_left(), call.what == std::string("far heap") ? 0u : 3u)
            << call.what;
        pc::set_call_budget(2);
        EXPECT_NO_THROW(call.change()) << call.what;
        EXPECT_THROW(
            {
                call.change();
                call.change();
            },
            pc::CallBudgetSpent)
            << call.what;
        EXPECT_EQ(pc::call_budget_left(), 0u) << call.what;
    }
    machine_test::boot();
    EXPECT_EQ(pc::call_budget_left(), pc::no_call_budget);
    EXPECT_NO_THROW(for (int i = 0; i < 1000; ++i) dos(0x2C00));
}

}  // namespace
