// SPDX-License-Identifier: GPL-3.0-or-later
// The library's encoder on one core, with the cheapest copy codes: 640x400
// 16-colour pictures and 1024x1024 256-colour ones, real pictures taken in
// rotation (each iteration the next one).  The 640x400 pictures: the
// samples and the independent encoders' pictures of that size; the
// 1024x1024 ones: the 256-colour pictures of both, each repeated across and
// down to fill the size.  Pictures the folders do not hold are left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/encode_job.h"
#include "convert/picture_png.h"
#include "picture/encode.h"
#include "picture/picture.h"
#include "png/png_writer.h"

namespace {

namespace fs = std::filesystem;

// A file that decode() refuses gives a default-made Picture and no error, so callers have to
// filter on the header or the indices before they use the result.
picture::Picture read_picture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    picture::Picture p;
    if (!picture::decode(bytes.data(), bytes.size(), &p)) return {};
    return p;
}

// Lists the entries directly inside each folder, without descending. Directory iteration has no
// specified order, so the paths are sorted to keep the rotation the same from run to run.
std::vector<fs::path> picture_files() {
    const fs::path source(QUELO_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {source / "samples", source / ".." / "shared" / "independent-pictures",
          source / ".." / ".." / "shared" / "independent-pictures",
          source / ".." / "shared" / "real-pictures"}) {
        // directory_iterator throws on a path that does not exist, so a missing folder has to be
        // passed over first.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// 640x400 pictures of 16 colours, as MAG pictures.
std::vector<picture::Picture> vga_pictures() {
    std::vector<picture::Picture> out;
    for (const fs::path& path : picture_files()) {
        picture::Picture p = read_picture(path);
        if (p.header.width != 640 || p.header.height != 400 || p.header.colours != 16) continue;
        // Only the header changes, the indices stay as decoded: a picture read from an MKI file is
        // encoded as MAG too.
        p.header.format = picture::Format::mag;
        p.header.machine = "PC98";
        out.push_back(std::move(p));
    }
    return out;
}

// The 256-colour pictures repeated to 1024 x 1024.
std::vector<picture::Picture> large_pictures() {
    std::vector<picture::Picture> out;
    for (const fs::path& path : picture_files()) {
        const picture::Picture p = read_picture(path);
        // Without indices there is nothing to tile: the loops below read p.indices and take
        // remainders by the stored width and height.
        if (p.header.colours != 256 || p.indices.empty()) continue;
        picture::Picture big = p;
        // The copy keeps the remaining header fields of the source; position, size and the
        // 200-line flag are overwritten to describe a plain 1024 x 1024 picture.
        big.header.x_start = big.header.y_start = 0;
        big.header.width = big.header.height = 1024;
        big.header.line_200 = false;
        big.indices.resize(1024 * 1024);
        // Reads from p and not from big, whose rows are now 1024 wide. With a 640x400 source, x =
        // 700 and y = 500 fall on column 60 of row 100, which is index 100 x 640 + 60 = 64,060.
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
                big.indices[size_t(y) * 1024 + size_t(x)] =
                    p.indices[size_t(y % p.header.height) * size_t(p.header.width) +
                              size_t(x % p.header.width)];
        out.push_back(std::move(big));
    }
    return out;
}

// Encodes one picture per iteration and wraps to the first after the last. One output vector
// serves all iterations. The byte rate comes from the sizes of the encoded files, not from the
// pixels, so it also moves when the encoder compresses better or worse.
void encode_in_rotation(benchmark::State& state, const std::vector<picture::Picture>& pictures) {
    if (pictures.empty()) {
        state.SkipWithError("no pictures found");
        return;
    }
    size_t next = 0, bytes = 0;
    std::vector<uint8_t> file;
    for (auto _ : state) {
        const picture::Picture& p = pictures[next];
        next = (next + 1) % pictures.size();
        // SkipWithError does not leave the loop body: the rest of this iteration still runs, and
        // the loop ends at its next check.
        if (!picture::encode(p, &file)) state.SkipWithError("encode failed");
        bytes += file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["pictures"] = double(pictures.size());
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_EncodeMag640x400x16(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static makes the reading and decoding happen once, outside the timed loop.
    static const std::vector<picture::Picture> pictures = vga_pictures();
    encode_in_rotation(state, pictures);
}
BENCHMARK(BM_EncodeMag640x400x16)->Unit(benchmark::kMicrosecond);

void BM_EncodeMag1024x1024x256(benchmark::State& state) {
    static const std::vector<picture::Picture> pictures = large_pictures();
    encode_in_rotation(state, pictures);
}
BENCHMARK(BM_EncodeMag1024x1024x256)->Unit(benchmark::kMicrosecond);

void BM_EncodeMki(benchmark::State& state) {
    static std::vector<picture::Picture> pictures = [] {
        std::vector<picture::Picture> v = vga_pictures();
        for (picture::Picture& p : v) {
            p.header.format = picture::Format::mki_a;
            // The comment is cut to the limit first and filtered afterwards, so it can end up
            // shorter than mki_text_bytes but never longer. The filter drops every NUL and 1Ah
            // wherever they stand: A, NUL, B, 1Ah becomes AB.
            p.header.comment.resize(std::min(p.header.comment.size(), picture::mki_text_bytes));
            p.header.comment.erase(std::remove_if(p.header.comment.begin(), p.header.comment.end(),
                                                  [](char c) { return c == '\0' || c == '\x1a'; }),
                                   p.header.comment.end());
            p.header.machine.clear();
            p.header.user.clear();
        }
        return v;
    }();
    encode_in_rotation(state, pictures);
}
BENCHMARK(BM_EncodeMki)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The work of quelo-convert --to mag on one 640x400 indexed PNG, inside one
// process: the file read, the picture encoded, the MAG file written (the
// PNGs of the 640x400 16-colour pictures, in rotation).
void BM_ConvertPngToMag(benchmark::State& state) {
    // Prepared once, before any timing: each picture is written as a PNG to a folder under the
    // system's temporary directory. The number in the name advances even when a write fails, but
    // only paths written successfully are listed, so the timed loop never opens a failed one. The
    // files stay there, and a later run overwrites them.
    static const std::vector<std::string> pngs = [] {
        std::vector<std::string> paths;
        const fs::path dir = fs::temp_directory_path() / "quelo-encode-bench";
        fs::create_directories(dir);
        int n = 0;
        for (const picture::Picture& p : vga_pictures()) {
            std::vector<uint8_t> png;
            // The PNG as quelo-convert writes it.
            png::PngImage image = convert::png_of(p, false);
            const std::string path = (dir / ("p" + std::to_string(n++) + ".png")).string();
            FILE* f = std::fopen(path.c_str(), "wb");
            std::string error;
            if (f && png::write_png(f, image, &error)) paths.push_back(path);
            if (f) std::fclose(f);
        }
        return paths;
    }();
    if (pngs.empty()) {
        state.SkipWithError("no pictures found");
        return;
    }
    // Every iteration overwrites this one file, so the output does not pile up. Its folder exists
    // by now, since pngs is not empty.
    const std::string out = (fs::temp_directory_path() / "quelo-encode-bench" / "out.mag").string();
    convert::EncodeSettings settings;
    size_t next = 0;
    // Opening, reading, encoding, writing and closing are all inside the timed loop, so the figure
    // includes the file system's share as well as the encoder's.
    for (auto _ : state) {
        std::ifstream in(pngs[next], std::ios::binary);
        next = (next + 1) % pngs.size();
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        std::vector<uint8_t> file;
        bool damaged = false;
        std::string error;
        if (!convert::encode_bytes(data, settings, &file, &damaged, &error))
            state.SkipWithError(error.c_str());
        FILE* f = std::fopen(out.c_str(), "wb");
        // The null test comes first, so fwrite is never given a null stream; a short write counts
        // as a failure too.
        if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size())
            state.SkipWithError("cannot write");
        if (f) std::fclose(f);
    }
    state.counters["pictures"] = double(pngs.size());
}
BENCHMARK(BM_ConvertPngToMag)->Unit(benchmark::kMicrosecond);

}  // namespace
