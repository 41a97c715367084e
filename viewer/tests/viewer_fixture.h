// SPDX-License-Identifier: GPL-3.0-or-later
// A freshly booted machine for the viewer's tests: the console captured, the
// program's records as they are when a program starts, and a scratch
// directory as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "display/screen.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/slideshow.h"
#include "viewer/startup.h"

namespace viewer_test {

// The console's bytes, and a bound on keyboard polls so that a wait that
// never ends fails its test instead of hanging it.
class Console : public pc::FrontEnd {
public:
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override {
        if (handle == 1) text.append(reinterpret_cast<const char*>(bytes), count);
    }
    void idle() override {
        if (++polls > poll_limit) throw std::runtime_error("the program polls without end");
    }
    std::string text;
    uint64_t polls = 0;
    uint64_t poll_limit = 10'000'000;
};

inline std::string scratch_root() {
    return (std::filesystem::temp_directory_path() / ("quelo-viewer-" + std::to_string(getpid())))
        .string();
}

class ViewerTest : public ::testing::Test {
protected:
    // Powers the machine on and puts every record of the program back to its
    // state at program start.
    void boot(pc::BootOptions options = {}) {
        release_blocks();
        std::string error;
        ASSERT_TRUE(pc::boot(options, &error)) << error;
        pc::attach(&console_);
        console_.text.clear();
        console_.polls = 0;
        settings = Settings{};
        screen = Screen{};
        abort_requested = 0;
        file_image = nullptr;
        file_length = 0;
        file_kind = 0;
        mag_header = 0;
        path_directory = nullptr;
        plane_row = nullptr;
        row_ring = nullptr;
        flag_line = nullptr;
        dither_state = nullptr;
    }

    // A fresh machine and the program's start-up, as far as the first word:
    // the adapter queries, the working buffers and the default settings.
    void start(pc::BootOptions options = {}) {
        boot(options);
        ASSERT_TRUE(start_run()) << output();
    }

    void SetUp() override {
        old_directory_ = std::filesystem::current_path();
        directory_ =
            scratch_root() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
        boot();
    }

    void TearDown() override {
        release_blocks();
        pc::attach(nullptr);
        std::filesystem::current_path(old_directory_);
        std::filesystem::remove_all(scratch_root());
    }

    // Gives back the blocks a test or the program left in the far heap.
    static void release_blocks() {
        pc::far_free(file_image);
        file_image = nullptr;
        pc::far_free(path_directory);
        path_directory = nullptr;
        pc::far_free(plane_row);
        plane_row = nullptr;
        if (row_ring != nullptr) pc::far_free(row_ring[0]);
        pc::far_free(row_ring);
        row_ring = nullptr;
        pc::far_free(flag_line);
        flag_line = nullptr;
        free_dither_state(dither_state);
        dither_state = nullptr;
        pc::far_free(screen.vbe_info);
        screen.vbe_info = nullptr;
    }

    // Writes a file (relative to the scratch directory).
    static void write_file(const std::string& path, const std::string& bytes) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
        write_file(path, std::string(bytes.begin(), bytes.end()));
    }

    std::string output() const { return console_.text; }
    void clear_output() { console_.text.clear(); }

    Console console_;
    std::filesystem::path old_directory_;
    std::string directory_;
};

}  // namespace viewer_test
