// SPDX-License-Identifier: GPL-3.0-or-later
// Power-on, real-mode memory, the environment block and the far heap.

#include <string>
#include <vector>

#include "pc/internal.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::boot;
using machine_test::dos;

// The environment block as the program finds it: PSP from function 62h,
// segment word at PSP:002Ch, strings up to the empty one.
std::vector<std::string> environment_strings() {
    uint16_t psp = dos(0x6200).bx;
    uint16_t segment = pc::peekw(psp, 0x2C);
    std::vector<std::string> strings;
    uint32_t at = 0;
    while (at < 0x10000 && pc::peekb(segment, static_cast<uint16_t>(at)) != 0) {
        std::string s;
        while (at < 0x10000 && pc::peekb(segment, static_cast<uint16_t>(at)) != 0)
            s += static_cast<char>(pc::peekb(segment, static_cast<uint16_t>(at++)));
        ++at;
        strings.push_back(s);
    }
    EXPECT_LE(at + 1, 32u * 1024u) << "the block passes 32 KB";
    return strings;
}

TEST(Environment, HoldsTheStringsWithQueloFirst) {
    boot(machine_test::with_environment({"PATH=/bin", "QUELO=-k -w5", "", "HOME=/tmp"}));
    EXPECT_EQ(environment_strings(),
              (std::vector<std::string>{"QUELO=-k -w5", "PATH=/bin", "HOME=/tmp"}));
}

TEST(Environment, LeavesOutWhatPasses32KB) {
    struct Case {
        const char* what;
        std::vector<std::string> given;
        std::vector<std::string> kept;
    };
    std::string fits(32766 - 2, 'a');  // "X=" + 32764: with its NUL and the final NUL, 32 KB
    std::string big(20000, 'b');
    std::vector<Case> cases = {
        {"exactly full", {"X=" + fits}, {"X=" + fits}},
        {"one byte over", {"X=" + fits + "a"}, {}},
        {"later small strings still go in",
         {"A=" + big, "B=" + big, "C=1", "QUELO=-d"},
         {"QUELO=-d", "A=" + big, "C=1"}},
        {"QUELO is never the one lost", {"A=" + big, "B=" + big, "QUELO=" + big}, {"QUELO=" + big}},
    };
    for (const Case& c : cases) {
        boot(machine_test::with_environment(c.given));
        EXPECT_EQ(environment_strings(), c.kept) << c.what;
    }
}

TEST(Boot, FillsThePspAndRefusesAnUnknownAdapter) {
    boot();
    uint16_t psp = dos(0x6200).bx;
    EXPECT_EQ(pc::peekw(psp, 0x00), 0x20CD);  // INT 20h at its start
    EXPECT_EQ(pc::peekb(psp, 0x50), 0xCD);    // INT 21h dispatch at 0050h
    std::string error;
    EXPECT_FALSE(pc::boot(machine_test::with_adapter("no-such-card"), &error));
    EXPECT_FALSE(error.empty());
}

TEST(Boot, StartsAfresh) {
    boot(machine_test::with_memory_limit(100));
    machine_test::ScratchDir dir;
    std::string path = dir.file("a.bin");
    uint16_t handle = dos(0x3D00, 0, 0, 0, path.data()).ax;
    pc::type_key(0x1E, 'a');
    pc::cli();
    void* block = pc::far_alloc(100);
    ASSERT_NE(block, nullptr);

    boot(machine_test::with_memory_limit(100));
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_TRUE(machine_test::bios_key(0x0100).zero) << "keyboard buffer not emptied";
    pc::Regs closed = dos(0x3E00, handle);
    EXPECT_TRUE(closed.carry) << "file still open";
    EXPECT_EQ(pc::last_opened_name(), "");
    void* again = pc::far_alloc(100);
    EXPECT_NE(again, nullptr) << "budget not renewed";
    // A block of the earlier run given back now leaves the new budget alone.
    pc::far_free(block);
    EXPECT_EQ(pc::far_alloc(1), nullptr);
    pc::far_free(again);
}

TEST(Memory, WrapsLikeTheRealModeCpu) {
    boot();
    pc::detail::pokeb(0x2000, 0xFFFF, 0x12);
    pc::detail::pokeb(0x2000, 0x0000, 0x34);
    EXPECT_EQ(pc::peekw(0x2000, 0xFFFF), 0x3412) << "a word wraps within its segment";
    pc::detail::pokew(0x0000, 0x0002, 0xBEEF);
    EXPECT_EQ(pc::peekw(0xFFFF, 0x0012), 0xBEEF) << "addresses wrap at 1 MB";
    EXPECT_EQ(pc::peekb(0x0210, 0x0000), pc::peekb(0x0200, 0x0100));
    pc::detail::pokeb(0x0200, 0x0100, 0x77);
    EXPECT_EQ(pc::peekb(0x0210, 0x0000), 0x77) << "segment:offset pairs alias";
}

TEST(FarHeap, KeepsToItsBudget) {
    boot(machine_test::with_memory_limit(1000));
    void* a = pc::far_alloc(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pc::far_alloc(401), nullptr);
    void* b = pc::far_alloc(400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pc::far_alloc(1), nullptr);
    pc::far_free(a);
    void* c = pc::far_alloc(600);
    EXPECT_NE(c, nullptr) << "freed bytes not given back to the budget";
    EXPECT_EQ(pc::far_alloc(0xFFFFFFFF), nullptr) << "a size past the budget";
    pc::far_free(b);
    pc::far_free(c);
    pc::far_free(nullptr);
    EXPECT_EQ(pc::far_alloc(0), nullptr) << "DOS has no empty block";
}

TEST(FarHeap, BlocksAreUsableAndUnlimitedWithoutABudget) {
    boot();
    auto* block = static_cast<uint8_t*>(pc::far_alloc(3u << 20));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[(3u << 20) - 1] = 2;
    EXPECT_EQ(block[0] + block[(3u << 20) - 1], 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "blocks start on a paragraph";
    pc::far_free(block);
}

TEST(Cpu, InterruptFlag) {
    boot();
    EXPECT_TRUE(pc::interrupts_enabled());
    pc::cli();
    EXPECT_FALSE(pc::interrupts_enabled());
    pc::sti();
    EXPECT_TRUE(pc::interrupts_enabled());
}

}  // namespace
