// SPDX-License-Identifier: GPL-3.0-or-later
#include "png/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace png {
namespace {

constexpr uint32_t most_png_size = 0x7FFFFFFF;  // PNG's limit on sizes and chunk lengths

// The largest IDAT chunk written; longer image data goes in several.
constexpr size_t idat_chunk_bytes = size_t{1} << 30;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A chunk: its length, type and data, and the CRC of the type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put_u32(out, uint32_t(size));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put_u32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put_chunk(out, type, data.data(), data.size());
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor for each thread and level, made at its first use: a
// compressor is some hundred kilobytes of tables, worth keeping for the
// next file.
libdeflate_compressor* compressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> kept;
    thread_local int kept_level = -1;
    if (kept == nullptr || kept_level != level) {
        kept.reset(libdeflate_alloc_compressor(level));
        kept_level = kept != nullptr ? level : -1;
    }
    return kept.get();
}

// A block of bytes kept for the thread's next file, its contents left as
// they are (not zeroed first: the rows and the compressed data are written
// over it whole), so that a run of many files takes its memory and page
// faults once.
class Scratch {
public:
    uint8_t* get(size_t size) {
        if (size > capacity_) {
            bytes_.reset(new uint8_t[size]);
            capacity_ = size;
        }
        return bytes_.get();
    }
    // A large picture's block is not kept: a thread holds no more than a
    // few megabytes once its file is done, as the converter's memory
    // budget counts it.
    void trim() {
        if (capacity_ > kept_most) {
            bytes_.reset();
            capacity_ = 0;
        }
    }
    static constexpr size_t kept_most = size_t(2) << 20;

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

bool valid_key(const std::string& key) {
    return !key.empty() && key.size() <= 79 && key.find('\0') == std::string::npos;
}

// The rows as PNG filters them: each stored row row_repeat times, after
// its filter type.  Indexed rows compress best unfiltered (type 0); RGB
// ones with the sub filter (type 1), which costs little.
void filtered_rows(const PngImage& image, bool indexed, int depth, size_t row_bytes, uint8_t* out) {
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + size_t(y) * image.row_stride;
        uint8_t* first = out;
        if (!indexed) {
            *out++ = 1;
            std::memcpy(out, row, 3);
            for (size_t x = 3; x < row_bytes; ++x) out[x] = uint8_t(row[x] - row[x - 3]);
        } else if (depth == 4 && !image.packed_4_bits) {
            *out++ = 0;
            for (int x = 0; x + 1 < image.width; x += 2)
                out[x / 2] = uint8_t((row[x] << 4) | (row[x + 1] & 15));
            if (image.width & 1) out[image.width / 2] = uint8_t(row[image.width - 1] << 4);
        } else {
            *out++ = 0;
            std::memcpy(out, row, row_bytes);
        }
        out += row_bytes;
        for (int r = 1; r < image.row_repeat; ++r, out += row_bytes + 1)
            std::memcpy(out, first, row_bytes + 1);
    }
}

}  // namespace

uint64_t png_memory(int width, int height, int row_repeat, int palette_size) {
    const uint64_t row_bytes = palette_size == 0    ? uint64_t(width) * 3
                               : palette_size <= 16 ? (uint64_t(width) + 1) / 2
                                                    : uint64_t(width);
    const uint64_t raw = (row_bytes + 1) * uint64_t(height) * uint64_t(row_repeat);
    const uint64_t bound = libdeflate_zlib_compress_bound(nullptr, size_t(raw));
    // The compressor's tables, with room: some hundred kilobytes at the
    // fast levels, under two megabytes at the slowest.
    return raw + 2 * bound + (uint64_t(2) << 20);
}

bool encode_png(const PngImage& image, std::vector<uint8_t>* file, std::string* error) {
    const bool indexed = image.palette != nullptr;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || image.row_repeat <= 0 ||
        uint32_t(image.width) > most_png_size ||
        uint64_t(image.height) * uint64_t(image.row_repeat) > most_png_size) {
        *error = "no picture of a size PNG can hold";
        return false;
    }
    if (indexed && (image.palette_size <= 0 || image.palette_size > 256 ||
                    (image.packed_4_bits && image.palette_size > 16))) {
        *error = "a palette of " + std::to_string(image.palette_size) + " colours";
        return false;
    }
    for (const PngText& t : image.texts) {
        if (!valid_key(t.key) || (!t.utf8 && t.text.find('\0') != std::string::npos)) {
            *error = "a text chunk PNG cannot hold ('" + t.key + "')";
            return false;
        }
    }
    const int depth = indexed && image.palette_size <= 16 ? 4 : 8;
    const uint32_t height = uint32_t(image.height) * uint32_t(image.row_repeat);
    const size_t row_bytes = !indexed     ? size_t(image.width) * 3
                             : depth == 4 ? (size_t(image.width) + 1) / 2
                                          : size_t(image.width);
    if (row_bytes + 1 > std::numeric_limits<size_t>::max() / height) {
        *error = "no picture of a size PNG can hold";
        return false;
    }
    libdeflate_compressor* c = compressor(image.compression_level);
    if (c == nullptr) {
        *error = "no compressor at level " + std::to_string(image.compression_level);
        return false;
    }
    thread_local Scratch raw_scratch, data_scratch;
    struct Trim {
        ~Trim() {
            raw_scratch.trim();
            data_scratch.trim();
        }
    } trim;
    try {
        const size_t raw_size = (row_bytes + 1) * height;
        uint8_t* raw = raw_scratch.get(raw_size);
        filtered_rows(image, indexed, depth, row_bytes, raw);
        const size_t bound = libdeflate_zlib_compress_bound(c, raw_size);
        uint8_t* data = data_scratch.get(bound);
        size_t data_size = libdeflate_zlib_compress(c, raw, raw_size, data, bound);
        if (data_size == 0) {
            *error = "the image data did not compress";
            return false;
        }

        std::vector<uint8_t>& out = *file;
        out.clear();
        out.reserve(data_size + 1024);
        out.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        std::vector<uint8_t> chunk;
        put_u32(chunk, uint32_t(image.width));
        put_u32(chunk, height);
        chunk.insert(chunk.end(), {uint8_t(depth), uint8_t(indexed ? 3 : 2), 0, 0, 0});
        put_chunk(out, "IHDR", chunk);
        if (indexed) put_chunk(out, "PLTE", image.palette, size_t(image.palette_size) * 3);
        if (image.aspect_1_2) {
            chunk.clear();
            put_u32(chunk, 2);
            put_u32(chunk, 1);
            chunk.push_back(0);  // the unit unknown: the aspect only
            put_chunk(out, "pHYs", chunk);
        }
        for (const PngText& t : image.texts) {
            chunk.assign(t.key.begin(), t.key.end());
            chunk.push_back(0);
            if (t.utf8) {
                // Not compressed, no language, no translated keyword.
                chunk.insert(chunk.end(), {0, 0, 0, 0});
            }
            chunk.insert(chunk.end(), t.text.begin(), t.text.end());
            put_chunk(out, t.utf8 ? "iTXt" : "tEXt", chunk);
        }
        for (size_t at = 0; at < data_size; at += idat_chunk_bytes)
            put_chunk(out, "IDAT", data + at, std::min(idat_chunk_bytes, data_size - at));
        put_chunk(out, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory";
        return false;
    }
    return true;
}

bool write_png(FILE* out, const PngImage& image, std::string* error) {
    std::vector<uint8_t> file;
    if (!encode_png(image, &file, error)) return false;
    if (std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fflush(out) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace png
