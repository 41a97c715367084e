// PNG snapshots of the screen: the indexed form (4 bits a pixel) at each
// zlib level with three strategies (0: deflate, 1: run lengths, 2: Huffman
// codes alone), against the 24-bit RGB form; the bytes of each file as a
// counter.  The screens are the sample pictures as QUELO shows them: the
// sunset (640x400, 16 colours) on 640x480, the spheres (256 colours,
// dithered) on 640x480, the wide plasma (1024x768) on 1280x1024, and a
// 1024x1024 256-colour picture (dithered) on 1280x1024.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "pc/machine.h"
#include "tools/magenc/magenc.h"
#include "viewer/quelo.h"

namespace {

struct Screen {
    const char* picture;
    const char* mode_option;  // empty: the default VGA mode
};

const Screen screens[] = {
    {"sunset.mag", ""},
    {"spheres.mag", ""},
    {"wide.mag", "-#262"},
    {"", "-#262"},
};

// A 1024x1024 256-colour picture of smooth waves over a palette of
// gradients, written by the project's encoder: dithered to eight colours
// it is the hardest screen to compress.
std::string large_picture() {
    magenc::Picture p;
    p.width = 1024;
    p.height = 1024;
    p.colours_256 = true;
    for (int i = 0; i < 256; ++i)
        p.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                             static_cast<uint8_t>((i * 3) & 0xFF)});
    p.pixels.resize(1024 * 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            p.pixels[y * 1024 + x] = static_cast<uint8_t>(128 + 60 * std::sin(x / 90.0) +
                                                          60 * std::cos((x + 2 * y) / 150.0));
    std::vector<uint8_t> file = magenc::encode(p);
    std::string path = "/tmp/quelo-png-bench-large-" + std::to_string(getpid()) + ".mag";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

// Shows the picture with QUELO on a fresh machine, leaving it on the screen.
bool show(const Screen& s) {
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    static const std::string large = large_picture();
    std::string path =
        s.picture[0] == '\0' ? large : std::string(QUELO_SOURCE_DIR) + "/samples/" + s.picture;
    std::vector<std::string> words = {"quelo", "-i", "-r", "-w0"};
    if (s.mode_option[0] != '\0') words.push_back(s.mode_option);
    words.push_back(path);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return quelo_main(static_cast<int>(words.size()), argv.data()) == 0;
}

long file_bytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string scratch_file() {
    return "/tmp/quelo-png-bench-" + std::to_string(getpid()) + ".png";
}

void indexed(benchmark::State& state) {
    const Screen& s = screens[state.range(0)];
    if (!show(s)) return state.SkipWithError("the picture was not shown");
    host::PngCompression compression;
    compression.level = static_cast<int>(state.range(1));
    using Strategy = host::PngCompression::Strategy;
    const Strategy strategies[] = {Strategy::deflate, Strategy::run_lengths,
                                   Strategy::huffman_only};
    compression.strategy = strategies[state.range(2)];
    std::string path = scratch_file();
    pc::IndexedFrame frame;
    for (auto _ : state) {
        pc::render_indexed(frame);
        if (!host::write_png(path, frame, compression)) return state.SkipWithError("not written");
    }
    state.counters["bytes"] = static_cast<double>(file_bytes(path));
    state.SetLabel(s.picture);
    ::unlink(path.c_str());
}
BENCHMARK(indexed)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 6, 9}, {0, 1, 2}})
    ->ArgNames({"screen", "level", "strategy"})
    ->Unit(benchmark::kMillisecond);

void rgb(benchmark::State& state) {
    const Screen& s = screens[state.range(0)];
    if (!show(s)) return state.SkipWithError("the picture was not shown");
    std::string path = scratch_file();
    pc::Frame frame;
    for (auto _ : state) {
        pc::render(frame);
        if (!host::write_png(path, frame)) return state.SkipWithError("not written");
    }
    state.counters["bytes"] = static_cast<double>(file_bytes(path));
    state.SetLabel(s.picture);
    ::unlink(path.c_str());
}
BENCHMARK(rgb)->DenseRange(0, 3)->ArgName("screen")->Unit(benchmark::kMillisecond);

}  // namespace
