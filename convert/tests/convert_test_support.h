// SPDX-License-Identifier: GPL-3.0-or-later
// For the converter's and the thumbnailer's tests: the programs run as
// child processes (with bytes on standard input when wanted), PNG files
// read back with everything they hold, and pictures made with the
// project's encoder.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <png.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/magenc/magenc.h"

namespace convert_test {

struct RunResult {
    std::string out, err;
    int status = -1;       // exit status, -1 when the program did not exit
    long peak_rss_kb = 0;  // the largest resident set the process had
};

inline std::string build_path(const std::string& name) {
    return std::string(QUELO_BUILD_DIR) + "/" + name;
}

// Runs argv (argv[0] a path) in cwd (empty: this one) with the environment
// given (PATH and HOME when none is), input on standard input.
inline RunResult run(const std::vector<std::string>& argv, const std::string& input = {},
                     const std::string& cwd = {}, std::vector<std::string> env = {}) {
    RunResult result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    if (env.empty()) env = {"PATH=/usr/bin:/bin", "HOME=/tmp"};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peak_rss_kb = usage.ru_maxrss;
    return result;
}

inline RunResult convert(const std::vector<std::string>& args, const std::string& input = {},
                         const std::string& cwd = {}) {
    std::vector<std::string> argv = {build_path("quelo-convert")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, input, cwd);
}

// Everything a PNG file holds that the tests look at.
struct Png {
    int width = 0, height = 0, bit_depth = 0, colour_type = -1;
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    std::vector<uint8_t> pixels;                  // an index a pixel (indexed) or 3 bytes (RGB)
    bool has_phys = false;
    uint32_t phys_x = 0, phys_y = 0;
    int phys_unit = -1;
    struct Text {
        std::string text;
        bool international = false;  // iTXt
    };
    std::map<std::string, Text> texts;

    int channels() const { return colour_type == PNG_COLOR_TYPE_PALETTE ? 1 : 3; }
    const uint8_t* row(int y) const { return &pixels[size_t(y) * width * channels()]; }
    // The pixel's colour, through the palette when indexed.
    std::array<uint8_t, 3> rgb(int x, int y) const {
        const uint8_t* p = row(y) + size_t(x) * channels();
        if (channels() == 1) return palette[*p];
        return {p[0], p[1], p[2]};
    }
};

inline bool read_png_bytes(const std::string& bytes, Png* png) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    struct Source {
        const std::string* bytes;
        size_t at;
    } source{&bytes, 0};
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_set_read_fn(reader, &source, [](png_structp r, png_bytep out, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(r));
        if (s->at + n > s->bytes->size()) png_error(r, "cut short");
        std::copy_n(s->bytes->data() + s->at, n, out);
        s->at += n;
    });
    png_read_info(reader, info);
    png->width = int(png_get_image_width(reader, info));
    png->height = int(png_get_image_height(reader, info));
    png->bit_depth = png_get_bit_depth(reader, info);
    png->colour_type = png_get_color_type(reader, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(reader, info, &colours, &count))
        for (int i = 0; i < count; ++i)
            png->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(reader, info, &x, &y, &unit)) {
        png->has_phys = true;
        png->phys_x = x;
        png->phys_y = y;
        png->phys_unit = unit;
    }
    if (png->bit_depth < 8) png_set_packing(reader);
    if (png->colour_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(reader);  // pixels: RGB
    png_read_update_info(reader, info);
    const size_t row_bytes = png_get_rowbytes(reader, info);
    png->pixels.assign(row_bytes * png->height, 0);
    std::vector<png_bytep> rows;
    for (int r = 0; r < png->height; ++r) rows.push_back(&png->pixels[r * row_bytes]);
    png_read_image(reader, rows.data());
    png_read_end(reader, info);
    png_textp texts = nullptr;
    const int text_count = png_get_text(reader, info, &texts, nullptr);
    for (int i = 0; i < text_count; ++i)
        png->texts[texts[i].key] = {
            std::string(texts[i].text,
                        texts[i].text_length ? texts[i].text_length : texts[i].itxt_length),
            texts[i].compression >= PNG_ITXT_COMPRESSION_NONE};
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool read_png(const std::string& path, Png* png) {
    return std::filesystem::exists(path) && read_png_bytes(read_file(path), png);
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A fresh empty directory for one test.
inline std::string fresh_directory(const std::string& tag) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quelo-convert-test-" + tag + "-" + std::to_string(getpid())))
                                 .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// A fresh directory removed with all it holds when it goes.
struct Scratch {
    explicit Scratch(const std::string& tag) : path(fresh_directory(tag)) {}
    ~Scratch() { std::filesystem::remove_all(path); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    operator const std::string&() const { return path; }
    const std::string path;
};

inline std::vector<std::string> directory_files(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A FAT file system for as long as it lives: an image made by mkfs.vfat
// under dir, mounted at dir/fat by the kernel (a loop device) where it
// can, else through FUSE by fusefat.  When neither works, mounted() is
// false and why() says why.
class FatFolder {
public:
    explicit FatFolder(const std::string& dir) : image_(dir + "/fat.img"), path_(dir + "/fat") {
        std::filesystem::create_directories(path_);
        const RunResult made = run({"/sbin/mkfs.vfat", "-C", image_, "16384"});
        if (made.status != 0) {
            why_ = "mkfs.vfat failed: " + made.err;
            return;
        }
        const RunResult kernel = run({"/bin/mount", "-t", "vfat", "-o", "loop", image_, path_});
        if (kernel.status == 0) {
            mounted_ = true;
            return;
        }
        if (access("/usr/bin/fusefat", X_OK) != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no vfat in the kernel (" + kernel.err + "), and no fusefat or /dev/fuse";
            return;
        }
        fuse_ = fork();
        if (fuse_ == 0) {
            // Unmounted when the test ends, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // One request at a time: fusefat mixes up names when several
            // come at once.
            execl("/usr/bin/fusefat", "fusefat", "-f", "-s", "-o", "rw+,hard_remove",
                  image_.c_str(), path_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat parent_info, info;
        stat(dir.c_str(), &parent_info);
        for (int wait = 0; wait < 500 && !mounted_; ++wait) {
            if (stat(path_.c_str(), &info) == 0 && info.st_dev != parent_info.st_dev)
                mounted_ = true;
            else
                usleep(10000);
        }
        if (!mounted_) why_ = "fusefat did not mount the image";
    }
    ~FatFolder() {
        if (mounted_ && run({"/bin/umount", path_}).status != 0)
            run({"/usr/bin/fusermount", "-u", path_});
        if (fuse_ > 0) {
            if (!mounted_) kill(fuse_, SIGTERM);
            // fusefat ends once unmounted; one that is stuck is ended.
            int status = 0;
            for (int wait = 0; wait < 500 && waitpid(fuse_, &status, WNOHANG) == 0; ++wait)
                usleep(10000);
            if (waitpid(fuse_, &status, WNOHANG) == 0) {
                kill(fuse_, SIGKILL);
                waitpid(fuse_, &status, 0);
                run({"/bin/umount", "-l", path_});
            }
        }
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        std::filesystem::remove(image_, ignored);
    }
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& why() const { return why_; }

private:
    std::string image_, path_, why_;
    bool mounted_ = false;
    pid_t fuse_ = -1;
};

// A Shift-JIS (CP932) text in UTF-8, by the C library's iconv.
inline std::string utf8_of_cp932(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size(), out_left = out.size();
    char* o = out.data();
    iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// A test picture: a pattern of the given indices that gives every copy
// code work (repeats across and down) and pixel data (a changing diagonal).
inline magenc::Picture pattern(int width, int height, bool colours_256, int seed = 0) {
    magenc::Picture p;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    const int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({uint8_t(i * 37 + seed), uint8_t(255 - i * 11), uint8_t(i * 73 + 5)});
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = (x / 5 + y / 3) % 7;
            const int v = (x + 2 * y + seed) % 23 == 0 ? (x * 7 + y * 3 + seed) : band * 3 + y / 16;
            p.pixels[size_t(y) * width + x] = uint8_t(v % colours);
        }
    return p;
}

inline std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// magenc's palette (green, red, blue) as red, green, blue.
inline std::vector<std::array<uint8_t, 3>> rgb_palette(
    const std::vector<std::array<uint8_t, 3>>& grb) {
    std::vector<std::array<uint8_t, 3>> rgb;
    for (const auto& e : grb) rgb.push_back({e[1], e[0], e[2]});
    return rgb;
}

// Empty when png is indexed and holds exactly these indices (each row
// `repeat` times) and this palette; else the first difference.
inline std::string difference(const Png& png, const std::vector<uint8_t>& indices, int width,
                              int height, const std::vector<std::array<uint8_t, 3>>& palette,
                              int repeat = 1) {
    if (png.colour_type != PNG_COLOR_TYPE_PALETTE) return "not indexed";
    if (png.width != width || png.height != height * repeat)
        return "size " + std::to_string(png.width) + "x" + std::to_string(png.height) +
               ", expected " + std::to_string(width) + "x" + std::to_string(height * repeat);
    if (png.palette != palette)
        return "palette of " + std::to_string(png.palette.size()) + " entries differs";
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < width; ++x)
            if (png.row(y)[x] != indices[size_t(y / repeat) * width + x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(png.row(y)[x]) + ", expected " +
                       std::to_string(indices[size_t(y / repeat) * width + x]);
    return "";
}

inline std::string difference(const Png& png, const magenc::Picture& p, int repeat = 1) {
    return difference(png, p.pixels, p.width, p.height, rgb_palette(p.palette), repeat);
}

}  // namespace convert_test
