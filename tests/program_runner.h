// SPDX-License-Identifier: GPL-3.0-or-later
// Runs build/quelo or build/vbelist as a child process with a chosen
// environment and captures its output bytes and exit status; reads the PNG
// snapshots it writes.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace program_test {

struct RunResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

inline std::string program_path(const std::string& name) {
    return std::string(QUELO_BUILD_DIR) + "/" + name;
}

// In a child process: becomes program (a path) with args, in an
// environment of only PATH, HOME and the pairs given; exits 127 when that
// fails.
[[noreturn]] inline void exec_program(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "HOME=/tmp"};
    for (auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// Runs program (a path) with args in directory cwd (empty: the current one).
// The environment holds only PATH, HOME and the pairs given.
inline RunResult run(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     const std::string& cwd = "") {
    int out_pipe[2], err_pipe[2];
    RunResult result;
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        exec_program(program, args, env);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

inline RunResult run_quelo(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env = {},
                           const std::string& cwd = "") {
    return run(program_path("quelo"), args, env, cwd);
}

// An RGB picture read from a PNG file.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

inline bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A fresh empty directory under the system's temporary directory.
inline std::string fresh_directory(const std::string& tag) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("quelo-test-" + tag + "-" + std::to_string(getpid())))
                           .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// The files of a directory, sorted by name.
inline std::vector<std::string> directory_files(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace program_test
