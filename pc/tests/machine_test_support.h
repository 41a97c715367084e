// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers of the machine-side tests: power-on, DOS calls, a scratch
// directory and a front end that records what the machine asks of it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace machine_test {

inline void boot(pc::BootOptions options = {}) {
    std::string error;
    ASSERT_TRUE(pc::boot(options, &error)) << error;
}

inline pc::BootOptions with_environment(std::vector<std::string> environment) {
    pc::BootOptions options;
    options.environment = std::move(environment);
    return options;
}
inline pc::BootOptions with_memory_limit(uint32_t bytes) {
    pc::BootOptions options;
    options.memory_limit = bytes;
    return options;
}
inline pc::BootOptions with_adapter(std::string adapter) {
    pc::BootOptions options;
    options.adapter = std::move(adapter);
    return options;
}
inline pc::BootOptions with_clock(int32_t start_centis, bool virtual_clock = true) {
    pc::BootOptions options;
    options.clock_start_centis = start_centis;
    options.virtual_clock = virtual_clock;
    return options;
}

// Powers on with the named adapter.
inline void power_on(const char* adapter) {
    boot(with_adapter(adapter));
}

// A software interrupt with the registers given; the registers it returns.
inline pc::Regs interrupt(void (*service)(pc::Regs&), uint16_t ax, uint16_t bx, uint16_t cx,
                          uint16_t dx, void* ptr) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ptr = ptr;
    service(r);
    return r;
}

// The video BIOS (INT 10h).
inline pc::Regs video_bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                           void* ptr = nullptr) {
    return interrupt(pc::int10, ax, bx, cx, dx, ptr);
}

// DOS (INT 21h).
inline pc::Regs dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                    void* ptr = nullptr) {
    return interrupt(pc::int21, ax, bx, cx, dx, ptr);
}

inline pc::Regs bios_key(uint16_t ax) {
    pc::Regs r;
    r.ax = ax;
    pc::int16(r);
    return r;
}

inline uint16_t read_key_ax() {
    return bios_key(0x0000).ax;
}

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelo-pc-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name, const std::string& bytes = "x") const {
        std::string full = path_ + "/" + name;
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::string dir(const std::string& name) const {
        std::string full = path_ + "/" + name;
        mkdir(full.c_str(), 0755);
        return full;
    }

private:
    std::string path_;
};

// Records the machine's calls; keys_can_come and idle are set by the test.
class RecordingFrontEnd : public pc::FrontEnd {
public:
    void wait_begins() override { ++waits; }
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override {
        writes.push_back({handle, std::string(reinterpret_cast<const char*>(bytes), count)});
    }
    bool keys_can_come() override { return person; }
    void idle() override {
        ++idles;
        if (on_idle) on_idle();
    }

    struct Write {
        int handle;
        std::string bytes;
    };
    int waits = 0;
    int idles = 0;
    bool person = false;
    std::function<void()> on_idle;
    std::vector<Write> writes;
};

// Attaches a front end for the scope of a test.
struct Attached {
    explicit Attached(pc::FrontEnd* front_end) { pc::attach(front_end); }
    ~Attached() { pc::attach(nullptr); }
};

}  // namespace machine_test
