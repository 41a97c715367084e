// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's parts on their own: names, texts, the PNG writer, files
// written whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "convert/info.h"
#include "convert/inputs.h"
#include "convert/output_file.h"
#include "convert/picture_png.h"
#include "convert/temporary_files.h"
#include "convert/tests/convert_test_support.h"
#include "png/png_writer.h"

namespace {

using convert_test::Png;

TEST(PngName, ReplacesThePictureExtensionsAndAddsToOthers) {
    const struct {
        const char* name;
        const char* png;
    } cases[] = {
        {"a.mag", "a.png"},
        {"A.MAG", "A.png"},
        {"x.Mki", "x.png"},
        {"pic", "pic.png"},
        {"a.txt", "a.txt.png"},
        {".mag", ".mag.png"},
        {"a.mag.bak", "a.mag.bak.png"},
        {"b.mki.mag", "b.mki.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert::png_name(c.name), c.png) << c.name;
}

TEST(OutputPath, BesideTheInputOrUnderTheDirectoryAsLaidOut) {
    const struct {
        const char* path;
        const char* relative;
        const char* out_dir;
        const char* output;
    } cases[] = {
        {"a.mag", "a.mag", "", "a.png"},
        {"pics/sub/B.MAG", "sub/B.MAG", "", "pics/sub/B.png"},
        {"/abs/c.mki", "c.mki", "", "/abs/c.png"},
        {"pics/sub/B.MAG", "sub/B.MAG", "out", "out/sub/B.png"},
        {"../x/a.mag", "a.mag", "out/", "out/a.png"},
        {"-", "-", "", "-.png"},
    };
    for (const auto& c : cases) {
        const convert::Input input = convert::file_input(c.path, c.relative, true);
        EXPECT_EQ(convert::output_path(input, c.out_dir), c.output) << c.path;
    }
}

TEST(GatherInputs, DirectoriesInNameOrderSubdirectoriesOnlyWhenRecursive) {
    const std::string dir = convert_test::fresh_directory("gather");
    std::filesystem::create_directories(dir + "/d/sub/deeper");
    for (const char* name : {"d/b", "d/a", "d/sub/c", "d/sub/deeper/e", "f"})
        convert_test::write_file(dir + "/" + name, std::string("x"));
    std::filesystem::create_directory_symlink(dir + "/d", dir + "/d/sub/loop");
    const struct {
        bool recursive;
        std::vector<std::string> paths, relatives;
    } cases[] = {
        {false, {"d/a", "d/b", "f", "missing"}, {"a", "b", "f", "missing"}},
        {true,
         {"d/a", "d/b", "d/sub/c", "d/sub/deeper/e", "f", "missing"},
         {"a", "b", "sub/c", "sub/deeper/e", "f", "missing"}},
    };
    for (const auto& c : cases) {
        const std::vector<convert::Input> inputs =
            convert::gather_inputs({dir + "/d", dir + "/f", dir + "/missing"}, c.recursive);
        std::vector<std::string> paths, relatives;
        for (const auto& input : inputs) {
            paths.push_back(input.path.substr(dir.size() + 1));
            relatives.push_back(input.relative);
            EXPECT_EQ(input.named, input.relative == "f" || input.relative == "missing");
            EXPECT_EQ(input.error.empty(), input.relative != "missing") << input.error;
        }
        EXPECT_EQ(paths, c.paths) << c.recursive;
        EXPECT_EQ(relatives, c.relatives) << c.recursive;
    }
    std::filesystem::remove_all(dir);
}

TEST(PngText, LineFeedsAloneNoNulNoTrailingSpace) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\r\nb", "a\nb"},
        {"a  \r\n\r\n", "a"},
        {"x\ry\nz", "x\ny\nz"},
        {std::string("n\0u", 3), "nu"},
        {"  indented \r\n  too\t", "  indented\n  too"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(convert::png_text(c.in), c.out) << c.in;
}

TEST(Printable, ControlCharactersCannotReachTheTerminal) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\x1b[31mred", "^[[31mred"},
        {"a\x7f", "a^?"},
        {"\xc2\x9b"
         "2J",
         "\xef\xbf\xbd"
         "2J"},
        {"\xe6\x97\xa5\xe6\x9c\xac\t\xc2\xa9", "\xe6\x97\xa5\xe6\x9c\xac\t\xc2\xa9"},
        {std::string("\0\x07", 2), "^@^G"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert::printable(c.in), c.out) << c.in;
}

std::string written(const png::PngImage& image) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    std::string error;
    EXPECT_TRUE(png::write_png(stream, image, &error)) << error;
    std::fclose(stream);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

TEST(WritePng, IndexedRowsPaletteAspectAndTextReadBack) {
    const struct {
        int width, height, colours, repeat;
        bool aspect;
        int depth;
    } cases[] = {{1, 1, 16, 1, false, 4},
                 {13, 5, 16, 2, false, 4},
                 {14, 3, 16, 1, true, 4},
                 {7, 9, 256, 1, false, 8},
                 {640, 2, 256, 2, true, 8}};
    for (const auto& c : cases) {
        std::vector<uint8_t> indices(size_t(c.width) * c.height);
        for (size_t k = 0; k < indices.size(); ++k)
            indices[k] = uint8_t((k * 7 + k / 3) % c.colours);
        std::vector<std::array<uint8_t, 3>> palette(size_t(c.colours));
        for (int i = 0; i < c.colours; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
        png::PngImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels = indices.data();
        image.row_stride = size_t(c.width);
        image.palette = palette[0].data();
        image.palette_size = c.colours;
        image.row_repeat = c.repeat;
        image.aspect_1_2 = c.aspect;
        image.texts = {{"Comment", "\xe6\x97\xa5\xe6\x9c\xac\nzwei", true}, {"Author", "me", true}};
        Png png;
        ASSERT_TRUE(convert_test::read_png_bytes(written(image), &png));
        EXPECT_EQ(png.bit_depth, c.depth);
        EXPECT_EQ(convert_test::difference(png, indices, c.width, c.height, palette, c.repeat), "");
        EXPECT_EQ(png.has_phys, c.aspect);
        if (c.aspect) {
            EXPECT_EQ(png.phys_x, 2u);
            EXPECT_EQ(png.phys_y, 1u);
            EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
        }
        EXPECT_EQ(png.texts["Comment"].text, "\xe6\x97\xa5\xe6\x9c\xac\nzwei");
        EXPECT_TRUE(png.texts["Comment"].international);
        EXPECT_EQ(png.texts["Author"].text, "me");
    }
}

TEST(WritePng, RgbRowsReadBack) {
    const int width = 5, height = 3;
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = uint8_t(k * 13);
    png::PngImage image;
    image.width = width;
    image.height = height;
    image.pixels = rgb.data();
    image.row_stride = width * 3;
    image.texts = {{"Thumb::Size", "42", false}};
    Png png;
    ASSERT_TRUE(convert_test::read_png_bytes(written(image), &png));
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.pixels, rgb);
    EXPECT_EQ(png.texts["Thumb::Size"].text, "42");
    EXPECT_FALSE(png.texts["Thumb::Size"].international);
}

// Every kind of PNG the programs write, read by a second reader that
// shares no code with libpng (Pillow's own PNG decoder, which checks every
// chunk's CRC): 4-bit indices given one a byte and packed two a byte, 8-bit
// indices, RGB, rows repeated, the aspect and both kinds of text.
TEST(WritePng, EveryKindReadsBackInPillow) {
    const char* python = "/usr/bin/python3";
    ASSERT_EQ(access(python, X_OK), 0) << "scripts/install-deps.sh installs python3-pil";
    const struct {
        const char* kind;
        int width, height, colours;  // colours 0: RGB
        bool packed;
        int repeat;
        bool aspect;
    } cases[] = {{"4-bit", 13, 5, 16, false, 1, false},
                 {"4-bit packed", 14, 3, 16, true, 2, true},
                 {"4-bit, 9 colours", 3, 2, 9, false, 1, false},
                 {"8-bit", 300, 4, 256, false, 2, true},
                 {"RGB", 17, 6, 0, false, 1, false},
                 {"RGB repeated", 2, 2, 0, false, 2, false}};
    const std::string dir = convert_test::fresh_directory("pillow");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int channels = c.colours == 0 ? 3 : 1;
        std::vector<uint8_t> values(size_t(c.width) * c.height * channels);
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = uint8_t(c.colours ? (k * 7 + k / 3) % c.colours : k * 37 + k / 5);
        std::vector<std::array<uint8_t, 3>> palette(size_t(std::max(c.colours, 1)));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = {uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3 + 1)};
        std::vector<uint8_t> packed;
        png::PngImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels = values.data();
        image.row_stride = size_t(c.width) * channels;
        if (c.packed) {
            const size_t stride = size_t(c.width + 1) / 2;
            packed.assign(stride * c.height, 0);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    packed[y * stride + x / 2] |=
                        uint8_t(values[size_t(y) * c.width + x] << (x % 2 ? 0 : 4));
            image.pixels = packed.data();
            image.row_stride = stride;
            image.packed_4_bits = true;
        }
        if (c.colours) {
            image.palette = palette[0].data();
            image.palette_size = c.colours;
        }
        image.row_repeat = c.repeat;
        image.aspect_1_2 = c.aspect;
        image.texts = {{"Comment", "\xe6\x97\xa5\xe6\x9c\xac\nzwei", true},
                       {"Title", "ab c", false}};
        const std::string path = dir + "/image.png";
        FILE* out = std::fopen(path.c_str(), "wb");
        std::string error;
        ASSERT_TRUE(png::write_png(out, image, &error)) << error;
        std::fclose(out);

        // What the picture should read as: a line of the size, mode and
        // aspect, one of the texts, then each row's colours in hex.
        std::string expected = std::to_string(c.width) + " " + std::to_string(c.height * c.repeat) +
                               " " + (c.colours ? "P" : "RGB") + (c.aspect ? " (2, 1)" : " -") +
                               "\n" + "Comment=\xe6\x97\xa5\xe6\x9c\xac\\nzwei Title=ab c\n";
        for (int y = 0; y < c.height; ++y) {
            std::string row;
            for (int x = 0; x < c.width; ++x) {
                const size_t at = (size_t(y) * c.width + x) * channels;
                const uint8_t* rgb = c.colours ? palette[values[at]].data() : &values[at];
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
                row += hex;
            }
            for (int r = 0; r < c.repeat; ++r) expected += row + "\n";
        }
        const std::string script =
            "import sys\n"
            "from PIL import Image\n"
            "im = Image.open(sys.argv[1]); im.load()\n"
            "a = im.info.get('aspect')\n"
            "print(im.width, im.height, im.mode, a if a else '-')\n"
            "print(' '.join(k + '=' + v.replace('\\n', '\\\\n') for k, v in "
            "sorted(im.text.items())))\n"
            "rgb = im.convert('RGB')\n"
            "for y in range(im.height):\n"
            "    print(''.join('%02x%02x%02x' % rgb.getpixel((x, y)) for x in range(im.width)))\n";
        const std::string command = std::string(python) + " -c \"$SCRIPT\" " + path + " 2>&1";
        setenv("SCRIPT", script.c_str(), 1);
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string got;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) got.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << got;
        EXPECT_EQ(got, expected);
    }
}

TEST(WritePng, AFailingStreamIsAnError) {
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::vector<uint8_t> indices(64 * 64);
    std::vector<std::array<uint8_t, 3>> palette(16);
    png::PngImage image;
    image.width = image.height = 64;
    image.pixels = indices.data();
    image.row_stride = 64;
    image.palette = palette[0].data();
    image.palette_size = 16;
    std::string error;
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(png::write_png(full, image, &error));
    EXPECT_FALSE(error.empty());
    std::fclose(full);
}

// On the file system of the temporary directory (which has O_TMPFILE) and
// on FAT (which has neither O_TMPFILE nor hard links: the hidden temporary
// file and the rename that replaces nothing).
TEST(OutputFile, CommittedWholeAnExistingFileLeftUnlessReplaced) {
    const convert_test::Scratch top("output-file");
    convert_test::FatFolder fat(top);
    if (!fat.mounted()) std::printf("no FAT folder: %s\n", fat.why().c_str());
    std::vector<std::string> folders = {top.path + "/plain"};
    std::filesystem::create_directories(folders[0]);
    if (fat.mounted()) folders.push_back(fat.path());
    using Commit = convert::OutputFile::Commit;
    const struct {
        bool replace;
        const char* before;  // at the path when the file is opened (null: nothing)
        const char* late;    // put there after it was opened, before the commit
        Commit commit;
        const char* content;
    } cases[] = {
        {false, nullptr, nullptr, Commit::done, "new"},
        {false, "precious", nullptr, Commit::exists, "precious"},
        {false, nullptr, "late", Commit::exists, "late"},
        {true, "old", nullptr, Commit::done, "new"},
        {true, nullptr, "late", Commit::done, "new"},
    };
    for (const std::string& dir : folders) {
        const bool on_fat = dir == fat.path();
        const std::string path = dir + "/a.png";
        for (const auto& c : cases) {
            const std::string what = dir + " " + std::to_string(c.replace) + " " +
                                     (c.before ? c.before : "") + " " + (c.late ? c.late : "");
            std::filesystem::remove(path);
            if (c.before) convert_test::write_file(path, std::string(c.before));
            convert::OutputFile file;
            std::string error;
            ASSERT_TRUE(file.open(path, 0640, c.replace, &error)) << error;
            std::fputs("new", file.stream());
            std::fflush(file.stream());
            // The path never has a part of the file.
            EXPECT_EQ(std::filesystem::exists(path), c.before != nullptr) << what;
            if (c.late) convert_test::write_file(path, std::string(c.late));
            EXPECT_EQ(file.commit(&error), c.commit) << what;
            EXPECT_EQ(convert_test::read_file(path), c.content) << what;
            EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{"a.png"})
                << what;
            if (c.commit == Commit::done && !on_fat) {  // FAT keeps no permission bits
                struct stat info;
                ASSERT_EQ(stat(path.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0640u);
            }
        }
        for (const bool replace : {false, true}) {
            convert::OutputFile abandoned;  // never committed: nothing stays
            std::string error;
            ASSERT_TRUE(abandoned.open(dir + "/b.png", 0644, replace, &error));
            std::fputs("half", abandoned.stream());
        }
        EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{"a.png"}) << dir;
        convert::OutputFile nowhere;
        std::string error;
        EXPECT_FALSE(nowhere.open(dir + "/no/such/c.png", 0644, false, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The rename that replaces nothing, wherever it is called from: a file at
// the new name stays (EEXIST), else the old name's file moves there.
TEST(RenameNoReplace, NeverReplacesAFile) {
    const std::string dir = convert_test::fresh_directory("rename");
    const struct {
        const char* there;  // at the new name before (null: nothing)
        int result;
        const char* content;  // at the new name after
    } cases[] = {{nullptr, 0, "moved"}, {"precious", -1, "precious"}};
    for (const auto& c : cases) {
        std::filesystem::remove(dir + "/to");
        convert_test::write_file(dir + "/from", std::string("moved"));
        if (c.there) convert_test::write_file(dir + "/to", std::string(c.there));
        errno = 0;
        EXPECT_EQ(convert::rename_no_replace((dir + "/from").c_str(), (dir + "/to").c_str()),
                  c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(convert_test::read_file(dir + "/to"), c.content);
        EXPECT_EQ(std::filesystem::exists(dir + "/from"), c.result != 0);
    }
    std::filesystem::remove_all(dir);
}

// Ended by a signal while temporary files are written and other threads
// go on making and removing more: every temporary goes, none is made
// after, the process ends by that signal, and a file at the final path
// stays.  SIGPIPE comes as it does, to the thread that wrote into a pipe
// no one reads.
TEST(OutputFile, ASignalLeavesNoTemporaryFile) {
    const std::string dir = convert_test::fresh_directory("output-signal");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        convert_test::write_file(dir + "/a.png", std::string("precious"));
        const pid_t pid = fork();
        if (pid == 0) {
            convert::remove_temporary_files_on_signals();
            std::string name;
            const int fd = convert::create_temporary(dir + "/.a.png", &name);
            if (fd < 0 || write(fd, "half", 4) != 4) _exit(3);
            convert::OutputFile file;
            std::string error;
            if (!file.open(dir + "/b.png", 0644, true, &error)) _exit(3);
            std::fputs("half", file.stream());
            for (int t = 0; t < 3; ++t)
                std::thread([&dir, t] {
                    for (int k = 0;; ++k) {
                        std::string made;
                        const int more = convert::create_temporary(
                            dir + "/.t" + std::to_string(t) + ".png", &made);
                        if (more >= 0) close(more);
                        if (k % 2) convert::remove_temporary(made);
                    }
                }).detach();
            usleep(2000);
            if (signal_number == SIGPIPE) {
                int ends[2];
                if (pipe(ends) != 0) _exit(3);
                close(ends[0]);
                if (write(ends[1], "x", 1) != -1) _exit(5);
            } else {
                kill(getpid(), signal_number);
            }
            sleep(10);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{"a.png"});
        EXPECT_EQ(convert_test::read_file(dir + "/a.png"), "precious");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
