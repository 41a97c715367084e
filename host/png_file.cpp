#include "host/png_file.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace host {

namespace {

// A snapshot of an earlier run goes before the new one is written: a file
// cut to nothing by the open would make the file system write its old
// blocks out first (ext4 does, for files replaced that way).
void remove_old(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace

bool write_png(const std::string& path, const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    remove_old(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

namespace {

// Rows compressed as one piece of the image data, and the bytes of image
// data that are worth a thread of their own: on a busy machine a thread can
// take longer to start than a small screen takes to compress.
constexpr int rows_a_piece = 128;
constexpr std::size_t bytes_a_thread = 160 * 1024;
constexpr unsigned most_threads = 4;

struct Piece {
    std::vector<uint8_t> bytes;  // raw deflate, ending on a byte boundary
    uLong adler = 0;             // of the uncompressed rows
    std::size_t length = 0;      // bytes of the uncompressed rows
    bool ok = false;
};

int zlib_strategy(PngCompression::Strategy s) {
    switch (s) {
        case PngCompression::Strategy::run_lengths:
            return Z_RLE;
        case PngCompression::Strategy::huffman_only:
            return Z_HUFFMAN_ONLY;
        case PngCompression::Strategy::deflate:
            break;
    }
    return Z_DEFAULT_STRATEGY;
}

// One worker's deflate state and row buffer, made once and used for each
// of its pieces.
class Compressor {
public:
    explicit Compressor(PngCompression compression) {
        ready_ = deflateInit2(&z_, compression.level, Z_DEFLATED, -15, 8,
                              zlib_strategy(compression.strategy)) == Z_OK;
    }
    ~Compressor() {
        if (ready_) deflateEnd(&z_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Rows first to end - 1, each after its filter type 0 (none), as raw
    // deflate: the last piece ends the stream, the others end with a sync
    // flush, so that the pieces join one after another into one stream.
    void compress(const pc::IndexedFrame& frame, int first, int end, bool last, Piece& piece) {
        if (!ready_ || deflateReset(&z_) != Z_OK) return;
        std::size_t row = static_cast<std::size_t>(frame.stride) + 1;
        rows_.resize(row * static_cast<std::size_t>(end - first));
        for (int y = first; y < end; ++y) {
            uint8_t* at = rows_.data() + row * static_cast<std::size_t>(y - first);
            at[0] = 0;
            std::memcpy(at + 1, frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride,
                        static_cast<std::size_t>(frame.stride));
        }
        piece.length = rows_.size();
        piece.adler =
            adler32(adler32(0, nullptr, 0), rows_.data(), static_cast<uInt>(rows_.size()));
        piece.bytes.resize(deflateBound(&z_, rows_.size()) + 16);  // and the sync flush's marker
        z_.next_in = rows_.data();
        z_.avail_in = static_cast<uInt>(rows_.size());
        z_.next_out = piece.bytes.data();
        z_.avail_out = static_cast<uInt>(piece.bytes.size());
        int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        piece.ok = (last ? result == Z_STREAM_END : result == Z_OK) && z_.avail_in == 0;
        piece.bytes.resize(z_.total_out);
    }

private:
    z_stream z_{};
    bool ready_ = false;
    std::vector<uint8_t> rows_;
};

// The image data of the frame as one zlib stream.  Pieces of rows_a_piece
// rows are compressed side by side (on up to four threads for the larger
// screens) and joined, with the checksum of the whole combined from
// theirs.  The pieces depend on the frame alone, so the file does not
// depend on the number of threads.
bool image_data(const pc::IndexedFrame& frame, PngCompression compression,
                std::vector<uint8_t>& out) {
    int count = (frame.height + rows_a_piece - 1) / rows_a_piece;
    std::vector<Piece> pieces(static_cast<std::size_t>(count));
    auto work = [&](int from, int step) {
        Compressor compressor(compression);
        for (int i = from; i < count; i += step)
            compressor.compress(frame, i * rows_a_piece,
                                std::min(frame.height, (i + 1) * rows_a_piece), i == count - 1,
                                pieces[static_cast<std::size_t>(i)]);
    };
    std::size_t bytes = static_cast<std::size_t>(frame.stride) * frame.height;
    unsigned threads =
        std::min({most_threads, std::max(1u, std::thread::hardware_concurrency()),
                  static_cast<unsigned>(count),
                  static_cast<unsigned>(std::max<std::size_t>(1, bytes / bytes_a_thread))});
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, int(t), int(threads));
    work(0, int(threads));
    for (std::thread& t : helpers) t.join();

    out.assign({0x78, 0x01});  // deflate with a 32 KB window, the fastest level
    uLong adler = adler32(0, nullptr, 0);
    for (const Piece& p : pieces) {
        if (!p.ok) return false;
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
        adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return true;
}

// libpng reports errors by longjmp; everything the jump could skip is
// plain data owned by the caller.
bool write_indexed(std::FILE* file, const pc::IndexedFrame& frame,
                   const std::vector<uint8_t>& data) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // The image data is compressed already: one IDAT chunk, then the end.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), data.data(), data.size());
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const pc::IndexedFrame& frame, PngCompression compression) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    std::vector<uint8_t> data;
    if (!image_data(frame, compression, data)) return false;
    remove_old(path);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = write_indexed(file, frame, data);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace host
