// SPDX-License-Identifier: GPL-3.0-or-later
// The loader: the file image, its messages, the kinds by signature, the MAG
// header position, the hard-scroll reset and the keyboard flush.
#include "viewer/loader.h"

#include <string>
#include <vector>

#include "common/keyboard.h"
#include "display/screen.h"
#include "display/scroll.h"
#include "tools/magenc/magenc.h"
#include "viewer/startup.h"
#include "viewer/tests/viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

class LoaderTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        start();
    }

    // Leaves the far heap room for bytes more: a block (filler) of what is
    // left above, given back when the test ends.
    void leave_room(uint32_t bytes) {
        uint32_t low = 0, high = 1u << 24;  // the largest block that can be had
        while (low < high) {
            uint32_t middle = low + (high - low + 1) / 2;
            void* block = pc::far_alloc(middle);
            if (block != nullptr) {
                pc::far_free(block);
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        ASSERT_GE(low, bytes);
        if (low > bytes) {
            filler = pc::far_alloc(low - bytes);
            ASSERT_NE(filler, nullptr);
        }
    }

    void TearDown() override {
        pc::far_free(filler);
        ViewerTest::TearDown();
    }

    void* filler = nullptr;

    // A file of length bytes counting up from 0.
    static std::string counting(size_t length) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
        return bytes;
    }

    bool image_is(const std::string& bytes) const {
        return file_image != nullptr && file_length == bytes.size() &&
               std::string(reinterpret_cast<const char*>(file_image), file_length) == bytes;
    }

    static uint16_t open_for_reading(const char* path) {
        pc::Regs r;
        r.ax = 0x3D00;
        r.ptr = const_cast<char*>(path);
        pc::int21(r);
        EXPECT_FALSE(r.carry) << path;
        return r.ax;
    }

    // The colour code of pixel (x, y) of a 640-pixel screen.
    static int code_at(int x, int y) {
        int code = 0;
        for (int k = 0; k < 4; ++k)
            code |= ((pc::plane_byte(k, static_cast<uint32_t>(y) * 80 + x / 8) >> (7 - x % 8)) & 1)
                    << k;
        return code;
    }
};

TEST_F(LoaderTest, ReadsTheWholeFileInPieces) {
    for (size_t length :
         {size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{70000}, size_t{200000}}) {
        std::string bytes = counting(length);
        write_file("f.bin", bytes);
        EXPECT_EQ(load_file("f.bin"), 0);
        EXPECT_TRUE(image_is(bytes)) << length;
        EXPECT_EQ(pc::bios_mode(), 0x03);  // no picture
    }
    EXPECT_EQ(output(), "");
}

TEST_F(LoaderTest, ReadChunkedFailsAtTheFirstShortPiece) {
    struct Case {
        int32_t length;
        int64_t limit;  // bytes the reads deliver
        int32_t want;
    };
    const std::vector<Case> cases = {
        {40000, -1, 40000}, {40000, 40000, 40000}, {40000, 39999, -1}, {32768, 32768, 32768},
        {32769, 32768, -1}, {16384, 16383, -1},    {16384, 0, -1},     {0, 0, 0},
    };
    write_file("f.bin", counting(40000));
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(40000);
        uint16_t handle = open_for_reading("f.bin");
        pc::set_read_limit(c.limit);
        EXPECT_EQ(read_chunked(buffer.data(), c.length, handle), c.want)
            << c.length << " " << c.limit;
        pc::set_read_limit(-1);
        pc::Regs r;
        r.ax = 0x3E00;
        r.bx = handle;
        pc::int21(r);
    }
}

TEST_F(LoaderTest, OpenFailureKeepsThePreviousImage) {
    write_file("a.bin", "first file");
    load_file("a.bin");
    clear_output();
    EXPECT_EQ(load_file("missing/nofile.mag"), 0);
    EXPECT_EQ(output(), "Cannot open the file 'missing/nofile.mag'\r\n");
    EXPECT_TRUE(image_is("first file"));
}

TEST_F(LoaderTest, EmptyFileOrNoMemoryGivesNoImage) {
    write_file("a.bin", "first file");
    write_file("empty.mag", "");
    load_file("a.bin");
    clear_output();
    EXPECT_EQ(load_file("empty.mag"), 0);
    EXPECT_EQ(output(), "Not enough memory\r\n");
    EXPECT_EQ(file_image, nullptr);

    pc::BootOptions options;
    options.memory_limit = 100000;
    start(options);
    leave_room(4096);
    write_file("big.mag", counting(4097));
    write_file("fits.mag", counting(4096));
    EXPECT_EQ(load_file("fits.mag"), 0);
    EXPECT_EQ(load_file("big.mag"), 0);  // the old image is given back first, yet too little
    EXPECT_EQ(output(), "Not enough memory\r\n");
    EXPECT_EQ(file_image, nullptr);
    EXPECT_EQ(load_file("fits.mag"), 0);
    EXPECT_EQ(output(), "Not enough memory\r\n");
    EXPECT_TRUE(image_is(counting(4096)));
}

TEST_F(LoaderTest, ShortReadKeepsThePartImage) {
    std::string bytes = "MAKI01A " + counting(40000);
    write_file("short.mki", bytes);
    pc::set_read_limit(20000);
    EXPECT_EQ(load_file("short.mki"), 0);
    EXPECT_EQ(output(), "Read error 'short.mki'\r\n");
    ASSERT_NE(file_image, nullptr);
    EXPECT_EQ(file_length, bytes.size());
    EXPECT_EQ(pc::bios_mode(), 0x03);  // no picture follows
    // The file was closed: every handle can be had again.
    pc::set_read_limit(-1);
    for (int i = 0; i < 15; ++i) open_for_reading("short.mki");
}

// The kind the signature gives is the decoder the picture goes to: an MKI
// picture of "MAKI01A " (rows XOR-ed with those 2 above) or "MAKI01B " (4
// above) shows as it was drawn only through its own kind's decoder.
TEST_F(LoaderTest, KindByTheExactSignature) {
    magenc::MkiPicture mki;
    mki.palette.assign(16, {0, 0, 0});
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            mki.pixels.push_back(static_cast<uint8_t>((x * 3 + y * y) & 15));
    std::vector<uint8_t> kind_a = magenc::encode_mki(mki);
    mki.kind_b = true;
    std::vector<uint8_t> kind_b = magenc::encode_mki(mki);
    magenc::Picture mag;
    mag.width = 640;
    mag.height = 8;
    mag.palette.assign(16, {0, 0, 0});
    mag.pixels.assign(mki.pixels.begin(), mki.pixels.begin() + 640 * 8);
    std::vector<uint8_t> kind_mag = magenc::encode(mag);
    auto signed_as = [](std::vector<uint8_t> bytes, const std::string& signature) {
        std::copy(signature.begin(), signature.end(), bytes.begin());
        return std::string(bytes.begin(), bytes.end());
    };
    enum Shows { nothing, blank, picture };
    struct Case {
        std::string bytes;
        Shows shows;
    };
    const std::vector<Case> cases = {
        {signed_as(kind_a, "MAKI01A "), picture},
        {signed_as(kind_b, "MAKI01B "), picture},
        {signed_as(kind_mag, "MAKI02  "), picture},
        {"MAKI01A ", blank},
        {"maki01a rest", nothing},
        {"MAKI01C rest", nothing},
        {"MAKI01A", nothing},
        {"MAKI01Arest", nothing},
        {"MAKI02 \x1A" + std::string(40, '\0'), nothing},
        {"Maki02  \x1A" + std::string(40, '\0'), nothing},
        {"x", nothing},
    };
    for (const Case& c : cases) {
        start();
        settings.show_comment = 0;
        write_file("f.pic", c.bytes);
        load_file("f.pic");
        SCOPED_TRACE(c.bytes.substr(0, 8));
        EXPECT_EQ(pc::bios_mode(), c.shows == nothing ? 0x03 : 0x12);
        EXPECT_EQ(screen.current_mode, c.shows == nothing ? 0 : 0x12);
        if (c.shows == nothing) continue;
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 640; ++x) {
                int want = c.shows == picture ? mki.pixels[y * 640 + x] : 0;
                wrong += code_at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(LoaderTest, MagHeaderFollowsTheFirstEndOfText) {
    magenc::Picture picture;
    picture.width = 8;
    picture.height = 2;
    picture.palette.assign(16, {0, 0, 0});
    picture.pixels.assign(16, 0);
    picture.comment = "a comment";
    magenc::Layout layout;
    write_file("enc.mag", magenc::encode(picture, {}, &layout));
    load_file("enc.mag");
    EXPECT_EQ(mag_header, layout.header);

    // The first 1Ah anywhere in the text ends it: here in the machine name.
    start();
    write_file("early.mag",
               "MAKI02  AB\x1A"
               "CD\x1A" +
                   std::string(64, '\0'));
    load_file("early.mag");
    EXPECT_EQ(mag_header, 11u);
}

TEST_F(LoaderTest, MagTextWithoutEndIsSkipped) {
    for (size_t length : {size_t{8}, size_t{100}, size_t{70000}}) {
        start();
        std::string bytes = "MAKI02  " + std::string(length - 8, 'x');
        write_file("noend.mag", bytes);
        mag_header = 12345;
        EXPECT_EQ(load_file("noend.mag"), 0);
        EXPECT_EQ(mag_header, 12345u);
        EXPECT_EQ(pc::bios_mode(), 0x03);
        EXPECT_EQ(screen.current_mode, 0);
        EXPECT_EQ(output(), "");
    }
}

TEST_F(LoaderTest, HardScrollGoesBackToTheTopBeforeAnyKind) {
    struct Case {
        uint8_t scroll_mode;
        std::string bytes;
        uint16_t start;  // display start after loading
    };
    const std::vector<Case> cases = {
        {2, "not a picture", 0},
        {2, "MAKI01A ", 0},
        {1, "not a picture", 800},
        {0, "not a picture", 800},
    };
    for (const Case& c : cases) {
        start();
        enter_video_mode();  // as for an earlier picture, scrolled by 10 rows
        hardware_scroll(10, 80, 480, 1);
        ASSERT_EQ(pc::display_start(), 800);
        settings.scroll_mode = c.scroll_mode;
        write_file("f.pic", c.bytes);
        load_file("f.pic");
        EXPECT_EQ(pc::display_start(), c.start) << int{c.scroll_mode} << " " << c.bytes;
    }
}

TEST_F(LoaderTest, KeysTypedBeforeThePictureAreDropped) {
    struct Case {
        std::string path;
        bool dropped;
    };
    write_file("unknown.bin", "nothing");
    write_file("pict.mki", "MAKI01B ");
    write_file("empty.mag", "");
    const std::vector<Case> cases = {
        {"unknown.bin", true},
        {"pict.mki", true},
        {"empty.mag", false},  // no image: the loader stopped before
        {"missing.mag", false},
    };
    for (const Case& c : cases) {
        start();
        pc::type_key(0x01, key_esc);
        pc::type_key(0x0F, key_tab);
        pc::type_key(0x1E, 'a');
        load_file(c.path.c_str());
        EXPECT_EQ(key_available(), c.dropped ? 0 : 1) << c.path;
    }
}

TEST_F(LoaderTest, DeviceErrorFailsTheOpenAtOnce) {
    write_file("a.mag", "MAKI01A ");
    pc::Regs r;
    r.ax = 0x2524;
    r.handler = reinterpret_cast<void (*)()>(on_critical_error);
    pc::int21(r);
    pc::fail_next_device_call();
    EXPECT_EQ(load_file("a.mag"), 0);
    EXPECT_EQ(output(), "Cannot open the file 'a.mag'\r\n");
    EXPECT_EQ(pc::critical_errors_handled(), 1);
}

}  // namespace
