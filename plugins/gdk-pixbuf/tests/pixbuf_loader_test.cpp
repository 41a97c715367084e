// SPDX-License-Identifier: GPL-3.0-or-later
// The gdk-pixbuf loader as GTK programs meet it: registered by
// gdk-pixbuf-query-loaders in a loaders' cache of the system's loaders and
// ours, found through GDK_PIXBUF_MODULE_FILE by GdkPixbuf (whole files,
// GdkPixbufLoader fed in pieces, content detection) and by
// gdk-pixbuf-thumbnailer.  On Linux GdkPixbuf picks a loader by the MIME
// type the shared MIME database finds in the bytes (not by the loader's
// own signatures), so the tests see the desktop's MAG and MKI types as an
// installed system does: desktop/quelo-mime.xml in a MIME database of their
// own, first in XDG_DATA_DIRS.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugins/tests/fixtures.h"
#include "plugins/tests/viewer_window.h"
#include "scale/tests/area_average.h"
#include "tests/program_runner.h"

namespace {

using plugin_test::Case;
using plugin_test::Rgb;

// SetUp of LoadersCache fills these strings before the first test runs, and the tests only read
// them. They are still empty while test parameters and test names are worked out, so nothing there
// may build a path from them.
std::string scratch;     // files of the tests
std::string data_dirs;   // XDG_DATA_DIRS: the MIME types, then the system's
std::string cache_path;  // the loaders' cache
std::string cache_text;  // what gdk-pixbuf-query-loaders wrote
// Both statuses start at -1, so the first cache test, which expects 0 of each, also fails when a
// program was never run.
int query_status = -1;
int mime_status = -1;

using Environment = std::vector<std::pair<std::string, std::string>>;

using plugin_test::sanitizer_environment;

// The environment of the programs the tests run: our loaders' cache, the
// MIME types, and GLib's critical messages (a misused call) fatal.
Environment client_environment() {
    Environment env = {{"GDK_PIXBUF_MODULE_FILE", cache_path},
                       {"XDG_DATA_DIRS", data_dirs},
                       {"G_DEBUG", "fatal-criticals"}};
    // In a build without sanitizers the list is empty and the environment stays at the three
    // entries above.
    for (auto& pair : sanitizer_environment()) env.push_back(pair);
    return env;
}

// Writes the loaders' cache before any test touches GdkPixbuf, which reads
// GDK_PIXBUF_MODULE_FILE once.
class LoadersCache : public ::testing::Environment {
public:
    // The order matters: the query program's output has to be in the cache file, and both
    // variables have to be set, before GdkPixbuf or the MIME lookup is first used in this process.
    // The same values reach the child programs through client_environment.
    void SetUp() override {
        scratch = program_test::fresh_directory("pixbuf-loader");
        std::vector<std::string> modules;
        for (const auto& entry : std::filesystem::directory_iterator(QUELO_SYSTEM_LOADER_DIR))
            if (entry.path().extension() == ".so") modules.push_back(entry.path().string());
        // The query program lists the modules named on its command line, so the system's loaders
        // are passed along with ours. With ours alone the cache would hide the system's loaders
        // from this process and from the thumbnailer.
        modules.push_back(QUELO_PIXBUF_LOADER);
        program_test::RunResult result =
            program_test::run(QUELO_GDK_PIXBUF_QUERY_LOADERS, modules, sanitizer_environment());
        query_status = result.status;
        cache_text = result.out;
        cache_path = scratch + "/loaders.cache";
        plugin_test::write_file(cache_path, {cache_text.begin(), cache_text.end()});
        // The last argument, 1, replaces a value inherited from the shell, so a cache chosen
        // outside cannot take the place of the one just written.
        setenv("GDK_PIXBUF_MODULE_FILE", cache_path.c_str(), 1);

        std::filesystem::create_directories(scratch + "/mime/packages");
        // update-mime-database reads the XML files under packages and writes its results beside
        // that directory, so the copy has to be in place before the program runs.
        std::filesystem::copy_file(std::string(QUELO_SOURCE_DIR) + "/desktop/quelo-mime.xml",
                                   scratch + "/mime/packages/quelo.xml");
        mime_status = program_test::run(QUELO_UPDATE_MIME_DATABASE, {scratch + "/mime"}).status;
        // GLib looks for a mime directory under each entry in turn. Scratch comes first, so the
        // database built above is found before an installed one.
        data_dirs = scratch + ":/usr/local/share:/usr/share";
        setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);

        // A warning or a critical message of GLib's or GdkPixbuf's (a loader
        // failing without an error, say) fails the test that caused it.
        g_log_set_writer_func(
            +[](GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
                // The level is a set of bits, so one mask tests for all three severities. Messages
                // of lower levels go straight to the default writer and fail nothing.
                if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
                    for (gsize i = 0; i < n_fields; ++i)
                        if (std::string(fields[i].key) == "MESSAGE")
                            ADD_FAILURE() << static_cast<const char*>(fields[i].value);
                }
                // The message is still printed as usual, so the log shows it next to the failure
                // it caused.
                return g_log_writer_default(level, fields, n_fields, nullptr);
            },
            nullptr, nullptr);
    }
    // This runs after the last test, so whatever the tests write under scratch needs no removal of
    // its own.
    void TearDown() override { std::filesystem::remove_all(scratch); }
};

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object and deletes it, so it must not be deleted here.
const auto* const loaders_cache = ::testing::AddGlobalTestEnvironment(new LoadersCache);

// The same name gives the same path each time, so a test that needs two files side by side has to
// give them different names.
std::string write_case(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = scratch + "/" + name;
    plugin_test::write_file(path, bytes);
    return path;
}

// Compares a pixbuf with what a viewer must show; alpha, if any, opaque.
void expect_shows(GdkPixbuf* pixbuf, const Rgb& expected, const std::string& what) {
    // A failed ASSERT leaves only this helper, not the test that called it. The caller therefore
    // cannot take the pixbuf to be non-null afterwards.
    ASSERT_NE(pixbuf, nullptr) << what;
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), expected.width) << what;
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), expected.height) << what;
    ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8) << what;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows of a pixbuf may be padded: three RGB pixels are 9 bytes, but gdk_pixbuf_new gives such
    // a row 12. A sub-pixbuf keeps the stride of its parent. The expected pixels are packed
    // without padding, so the two sides are indexed differently.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const guchar* got = pixels + y * stride + x * channels;
            const uint8_t* want =
                &expected.pixels[(static_cast<size_t>(y) * expected.width + x) * 3];
            bool same = got[0] == want[0] && got[1] == want[1] && got[2] == want[2] &&
                        (channels == 3 || got[3] == 255);
            // The counter goes up for each differing pixel because it stands after the test of
            // same, but only the first three are printed. A picture that is wrong throughout thus
            // gives three lines and the total rather than thousands.
            if (!same && wrong++ < 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int{got[0]} << ","
                              << int{got[1]} << "," << int{got[2]} << ", not " << int{want[0]}
                              << "," << int{want[1]} << "," << int{want[2]};
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": pixels differ";
}

std::string option_or_empty(GdkPixbuf* pixbuf, const char* key) {
    // The string belongs to the pixbuf, so the function returns a copy. A missing option comes
    // back as null and is turned into an empty string, which matches the loader: it sets no
    // comment option when the comment is empty.
    const gchar* value = gdk_pixbuf_get_option(pixbuf, key);
    return value != nullptr ? value : "";
}

// What a GdkPixbufLoader made of the bytes given in pieces of piece bytes
// (0: all at once), and what it reported on the way.  Its area-prepared
// handler clears the new pixbuf, as Geeqie's does: the picture must come
// after it.  With ask_width and ask_height the size-prepared handler asks
// for that size, as thumbnailers and previews do.
struct LoaderRun {
    int ask_width = 0, ask_height = 0;
    GdkPixbuf* pixbuf = nullptr;  // owned
    GError* error = nullptr;      // owned
    std::string format;
    int size_width = -1, size_height = -1;  // from size-prepared
    bool prepared = false;
    // The heights of the updates are added up, and an update that does not span the full width
    // adds nothing. One update of the whole picture therefore gives exactly its height.
    int updated_rows = 0;               // the rows area-updated covered, all columns
    size_t written = 0;                 // bytes given to the loader, with the piece being written
    // SIZE_MAX stands for a signal that never came, so a check against an upper limit fails in
    // that case.
    size_t written_at_size = SIZE_MAX;  // ... when size-prepared came
    // The destructor drops one reference and frees one error. A test that takes the pixbuf over
    // must set the member to null, and a copy of the struct would release both twice, so it is
    // passed by pointer.
    ~LoaderRun() {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        if (error != nullptr) g_error_free(error);
    }
};

void run_loader(const std::vector<uint8_t>& bytes, size_t piece, const char* mime_type,
                LoaderRun* run) {
    GdkPixbufLoader* loader = mime_type != nullptr
                                  ? gdk_pixbuf_loader_new_with_mime_type(mime_type, &run->error)
                                  : gdk_pixbuf_loader_new();
    ASSERT_NE(loader, nullptr) << (run->error ? run->error->message : "");
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                         auto* run = static_cast<LoaderRun*>(data);
                         run->size_width = w;
                         run->size_height = h;
                         run->written_at_size = run->written;
                         if (run->ask_width > 0)
                             gdk_pixbuf_loader_set_size(l, run->ask_width, run->ask_height);
                     }),
                     run);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, gpointer data) {
                         static_cast<LoaderRun*>(data)->prepared = true;
                         gdk_pixbuf_fill(gdk_pixbuf_loader_get_pixbuf(l), 0x00000000);
                     }),
                     run);
    g_signal_connect(loader, "area-updated",
                     G_CALLBACK(+[](GdkPixbufLoader* l, int x, int, int w, int h, gpointer data) {
                         GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(l);
                         if (x == 0 && p != nullptr && w == gdk_pixbuf_get_width(p))
                             static_cast<LoaderRun*>(data)->updated_rows += h;
                     }),
                     run);
    bool ok = true;
    if (piece == 0) piece = bytes.size();
    for (size_t at = 0; ok && at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        run->written = at + n;
        ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, n, &run->error);
    }
    if (ok) ok = gdk_pixbuf_loader_close(loader, &run->error);
    if (ok) {
        run->pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (run->pixbuf != nullptr) g_object_ref(run->pixbuf);
    }
    if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader)) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        run->format = name;
        g_free(name);
    }
    g_object_unref(loader);
}

TEST(PixbufLoaderCache, QueryLoadersListsTheLoaderWithItsTypesAndSignatures) {
    ASSERT_EQ(query_status, 0) << cache_text;
    size_t at = cache_text.find(std::string("\"") + QUELO_PIXBUF_LOADER + "\"");
    ASSERT_NE(at, std::string::npos) << cache_text;
    // Entries in the cache are separated by a blank line, so this cuts out our module's entry
    // alone. Strings found in the entry of another loader cannot satisfy the checks.
    std::string entry = cache_text.substr(at, cache_text.find("\n\n", at) - at);
    // The 4 is the flag GDK_PIXBUF_FORMAT_THREADSAFE, the only one fill_info sets. The lists end
    // with an empty string, and each signature is followed by its empty mask and its weight of
    // 100.
    for (const char* wanted :
         {"\"mag\" 4 ", "\"image/x-mag\" \"image/x-mki\" \"\"", "\"mag\" \"mki\" \"\"",
          "\"MAKI02  \" \"\" 100", "\"MAKI01A \" \"\" 100", "\"MAKI01B \" \"\" 100"})
        EXPECT_NE(entry.find(wanted), std::string::npos) << wanted << " missing in\n" << entry;
    // The system's own loaders are still there.
    EXPECT_NE(cache_text.find("libpixbufloader-bmp.so"), std::string::npos);
    EXPECT_EQ(mime_status, 0) << "update-mime-database failed";
}

TEST(PixbufLoaderCache, GdkPixbufKnowsTheFormat) {
    GSList* formats = gdk_pixbuf_get_formats();
    GdkPixbufFormat* found = nullptr;
    for (GSList* f = formats; f != nullptr; f = f->next) {
        gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        if (std::string(name) == "mag") found = static_cast<GdkPixbufFormat*>(f->data);
        g_free(name);
    }
    // Only the list is freed. The formats in it belong to GdkPixbuf, so found stays valid.
    g_slist_free(formats);
    ASSERT_NE(found, nullptr);
    // The format's getters return newly allocated string arrays, so the helper copies the strings
    // and frees the array it is given.
    auto strings = [](gchar** list) {
        std::vector<std::string> out;
        for (gchar** s = list; *s != nullptr; ++s) out.emplace_back(*s);
        g_strfreev(list);
        return out;
    };
    EXPECT_EQ(strings(gdk_pixbuf_format_get_mime_types(found)),
              (std::vector<std::string>{"image/x-mag", "image/x-mki"}));
    EXPECT_EQ(strings(gdk_pixbuf_format_get_extensions(found)),
              (std::vector<std::string>{"mag", "mki"}));
    EXPECT_FALSE(gdk_pixbuf_format_is_writable(found));
    EXPECT_FALSE(gdk_pixbuf_format_is_disabled(found));
}

// Each of the encoder's pictures, each way a program loads a picture.
enum class Way {
    file,
    file_without_extension,
    file_misnamed,
    animation,  // as viewers (Eye of GNOME, gThumb) open files
    stream,
    pieces_1,
    pieces_7,
    pieces_4093,
    whole,
    by_mime_type
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct WayCase {
    Way way;
    const char* name;
};

const WayCase ways[] = {
    {Way::file, "file"},
    {Way::file_without_extension, "file_without_extension"},
    {Way::file_misnamed, "file_misnamed"},
    {Way::animation, "animation"},
    {Way::stream, "stream"},
    {Way::pieces_1, "pieces_1"},
    {Way::pieces_7, "pieces_7"},
    {Way::pieces_4093, "pieces_4093"},
    {Way::whole, "whole"},
    {Way::by_mime_type, "by_mime_type"},
};

// GoogleTest finds this function by the type of its argument and prints the name in failure
// messages instead of the bytes of the struct.
void PrintTo(const WayCase& way, std::ostream* out) {
    *out << way.name;
}

class PixbufLoaderPictures : public ::testing::TestWithParam<std::tuple<size_t, WayCase>> {};

TEST_P(PixbufLoaderPictures, ShowsWhatTheEncoderWasGivenWithItsComment) {
    const Case& c = plugin_test::encoder_cases()[std::get<0>(GetParam())];
    Way way = std::get<1>(GetParam()).way;
    std::string what = c.name + " " + std::get<1>(GetParam()).name;
    GdkPixbuf* pixbuf = nullptr;
    GError* error = nullptr;
    switch (way) {
        case Way::file:
        case Way::file_without_extension:
        case Way::file_misnamed: {
            // For a case x with the extension mag the three names are x.mag, x and x.png. The last
            // two give no useful or even a wrong hint, so the loader has to be found by content.
            std::string name = c.name + (way == Way::file                     ? "." + c.extension
                                         : way == Way::file_without_extension ? ""
                                                                              : ".png");
            pixbuf = gdk_pixbuf_new_from_file(write_case(name, c.file).c_str(), &error);
            break;
        }
        case Way::animation: {
            GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(
                write_case(c.name + "-animation", c.file).c_str(), &error);
            if (animation != nullptr) {
                EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(animation)) << what;
                pixbuf = gdk_pixbuf_animation_get_static_image(animation);
                // The still image belongs to the animation, so it needs a reference of its own
                // before the animation is released.
                if (pixbuf != nullptr) g_object_ref(pixbuf);
                g_object_unref(animation);
            }
            break;
        }
        case Way::stream: {
            // The stream reads the case's bytes in place without copying them, and the null
            // argument means it does not free them.
            GInputStream* stream =
                g_memory_input_stream_new_from_data(c.file.data(), c.file.size(), nullptr);
            pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
            g_object_unref(stream);
            break;
        }
        // The five remaining ways go through GdkPixbufLoader. Both whole and by_mime_type write
        // everything at once; they differ in whether the type is named or found from the bytes.
        default: {
            size_t piece = way == Way::pieces_1      ? 1
                           : way == Way::pieces_7    ? 7
                           : way == Way::pieces_4093 ? 4093
                                                     : 0;
            std::string mime = "image/x-" + c.extension;
            LoaderRun run;
            run_loader(c.file, piece, way == Way::by_mime_type ? mime.c_str() : nullptr, &run);
            // The message is evaluated only when the check fails, so the null error of a good run
            // is never followed.
            ASSERT_EQ(run.error, nullptr) << what << ": " << run.error->message;
            // The loader registers one format for both kinds of file, so MKI pictures report mag
            // as well.
            EXPECT_EQ(run.format, "mag") << what;
            EXPECT_EQ(run.size_width, c.shown.width) << what;
            EXPECT_EQ(run.size_height, c.shown.height) << what;
            EXPECT_TRUE(run.prepared) << what;
            EXPECT_EQ(run.updated_rows, c.shown.height) << what;
            // The reference moves from run to pixbuf. Without the null on the next line the
            // destructor of run would release it here and the end of the test once more.
            pixbuf = run.pixbuf;
            run.pixbuf = nullptr;
        }
    }
    ASSERT_EQ(error, nullptr) << what << ": " << error->message;
    expect_shows(pixbuf, c.shown, what);
    if (pixbuf != nullptr) {
        EXPECT_EQ(option_or_empty(pixbuf, "comment"), c.comment_utf8) << what;
        g_object_unref(pixbuf);
    }
}

// This makes one test for each pair of case and way, named like case_way. The number of cases and
// the names are worked out before SetUp runs, so encoder_cases must work without the scratch
// directory.
INSTANTIATE_TEST_SUITE_P(
    Encoder, PixbufLoaderPictures,
    ::testing::Combine(::testing::Range<size_t>(0, plugin_test::encoder_cases().size()),
                       ::testing::ValuesIn(ways)),
    [](const auto& info) {
        return plugin_test::encoder_cases()[std::get<0>(info.param)].name + "_" +
               std::get<1>(info.param).name;
    });

// The size is told once the header is in, before the pixels (so that
// gdk_pixbuf_get_file_info and previews stop reading there).
TEST(PixbufLoaderInfo, SizeToldOnceTheHeaderIsIn) {
    for (size_t i : {size_t{1}, size_t{4}}) {
        const Case& c = plugin_test::encoder_cases()[i];
        size_t header_end = c.extension == "mag" ? plugin_test::mag_header_end(c.file, c.colours)
                                                 : 96;  // MKI: the palette ends at 96
        // The file has to be longer than the upper limit checked below. Otherwise a size told only
        // at the end of the stream would pass as well.
        ASSERT_GT(c.file.size(), 2 * header_end + 7) << c.name;
        LoaderRun run;
        std::string mime = "image/x-" + c.extension;
        run_loader(c.file, 7, mime.c_str(), &run);
        // In pieces of 7 the module first tries the header at 14 bytes held, then at 28, 56 and
        // 112. For a header that ends at 96, 112 is the first try that can succeed, and it lies
        // within the limit of 2 * 96 + 7 = 199.
        EXPECT_GE(run.written_at_size, header_end) << c.name;
        // Tried again each time the bytes held have doubled.
        EXPECT_LE(run.written_at_size, 2 * header_end + 7) << c.name;
    }
}

TEST(PixbufLoaderInfo, FileInfoFindsFormatAndShownSizeByContent) {
    for (const Case& c : plugin_test::encoder_cases()) {
        std::string path = write_case("info_" + c.name, c.file);
        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
        ASSERT_NE(format, nullptr) << c.name;
        gchar* name = gdk_pixbuf_format_get_name(format);
        EXPECT_STREQ(name, "mag") << c.name;
        g_free(name);
        EXPECT_EQ(width, c.shown.width) << c.name;
        EXPECT_EQ(height, c.shown.height) << c.name;
    }
}

// The other encoders' pictures, MAG and MKI, whole and in pieces of 7
// bytes: in pieces the header of the larger ones is in well before a
// sixteenth of their flag A.
TEST(PixbufLoaderIndependent, ShowsWhatTheOtherEncodersEncoded) {
    auto cases = plugin_test::independent_cases();
    if (cases.empty()) GTEST_SKIP() << "../shared/independent-pictures is not there";
    EXPECT_GE(std::count_if(cases.begin(), cases.end(),
                            [](const auto& c) { return c.mag_path.ends_with(".mki"); }),
              4);
    for (const auto& c : cases) {
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(c.mag_path.c_str(), &error);
        ASSERT_EQ(error, nullptr) << c.name << ": " << error->message;
        expect_shows(pixbuf, c.shown, c.name + " from the file");
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        LoaderRun run;
        run_loader(plugin_test::read_file(c.mag_path), 7, nullptr, &run);
        ASSERT_EQ(run.error, nullptr) << c.name << ": " << run.error->message;
        expect_shows(run.pixbuf, c.shown, c.name + " in pieces");
    }
}

// A smaller size asked for in size-prepared (gdk_pixbuf_loader_set_size):
// the loader makes the pixbuf at that size, each pixel the average of the
// area of the shown picture it covers (gdk-pixbuf's own scaling, bilinear,
// would give other values).  A size larger either way is gdk-pixbuf's to
// make.
TEST(PixbufLoaderSize, SmallerSizeAskedIsTheAreaAverage) {
    const struct {
        size_t picture;
        int width, height;
        bool area_average;
    } cases[] = {
        {0, 13, 7, true},    // mag16_odd_width, 37 x 23
        {1, 61, 20, true},   // mag256, 61 x 40: only the height
        {2, 10, 10, true},   // mag16_200_line, 40 x 40 shown
        {5, 64, 80, true},   // mki_b_200_line, 640 x 800 shown
        {0, 74, 46, false},  // larger
        {1, 30, 80, false},  // smaller across, larger down
    };
    for (const auto& t : cases) {
        const Case& c = plugin_test::encoder_cases()[t.picture];
        std::string what =
            c.name + " at " + std::to_string(t.width) + "x" + std::to_string(t.height);
        LoaderRun run;
        run.ask_width = t.width;
        run.ask_height = t.height;
        run_loader(c.file, 4093, nullptr, &run);
        ASSERT_EQ(run.error, nullptr) << what << ": " << run.error->message;
        EXPECT_EQ(run.size_width, c.shown.width) << what;
        EXPECT_EQ(run.size_height, c.shown.height) << what;
        ASSERT_NE(run.pixbuf, nullptr) << what;
        ASSERT_EQ(gdk_pixbuf_get_width(run.pixbuf), t.width) << what;
        ASSERT_EQ(gdk_pixbuf_get_height(run.pixbuf), t.height) << what;
        EXPECT_EQ(run.updated_rows, t.height) << what;
        if (!t.area_average) continue;
        const std::vector<double> expected = scale_test::area_average(
            c.shown.pixels, c.shown.width, c.shown.height, t.width, t.height);
        const guchar* pixels = gdk_pixbuf_read_pixels(run.pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(run.pixbuf);
        double worst = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width * 3; ++x)
                worst = std::max(worst, std::fabs(pixels[y * stride + x] -
                                                  expected[size_t(y) * t.width * 3 + x]));
        // Rounded to the nearest whole value.
        EXPECT_LE(worst, 0.5 + 1e-9) << what;
    }
}

// Files that hold no picture: an error each way, never a crash.
TEST(PixbufLoaderBadFiles, GiveAnErrorEachWay) {
    for (const auto& bad : plugin_test::bad_cases()) {
        GError* error = nullptr;
        std::string path = write_case(bad.name + ".mag", bad.file);
        // Here GdkPixbuf chooses the loader from the content, and for these bytes it need not be
        // ours. Only the error's domain is checked, not its code.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
        EXPECT_EQ(pixbuf, nullptr) << bad.name;
        ASSERT_NE(error, nullptr) << bad.name;
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << bad.name;
        g_clear_error(&error);
        if (pixbuf != nullptr) g_object_unref(pixbuf);

        // Given to our loader by type: our own errors.
        bool no_picture = bad.name == "empty" || bad.name == "text";
        // The two sizes reach the module's errors by different paths. A header that is plainly
        // wrong is refused in load_increment, while one that looks cut short waits for more bytes
        // and is reported by stop_load on close.
        for (size_t piece : {size_t{7}, size_t{0}}) {
            LoaderRun run;
            run_loader(bad.file, piece, "image/x-mag", &run);
            EXPECT_EQ(run.pixbuf, nullptr) << bad.name;
            ASSERT_NE(run.error, nullptr) << bad.name;
            EXPECT_EQ(run.error->domain, GDK_PIXBUF_ERROR) << bad.name;
            EXPECT_EQ(run.error->code,
                      no_picture ? GDK_PIXBUF_ERROR_UNKNOWN_TYPE : GDK_PIXBUF_ERROR_CORRUPT_IMAGE)
                << bad.name << ": " << run.error->message;
            EXPECT_FALSE(run.prepared) << bad.name;
        }
    }
}

// An MKI file cut after a row: the rows it holds, the rest of the picture
// there (black); no error, as a viewer shows what a damaged file holds.
TEST(PixbufLoaderDamaged, CutFileShowsTheRowsItHolds) {
    magenc::MkiPicture picture;
    picture.palette = plugin_test::test_palette(16);
    // The indices run from 1 to 15 and never take the value 0. At x 10 and y 2 the sum is 70 + 6 +
    // 2 = 78, which gives 78 % 15 + 1 = 4.
    for (int y = 0; y < magenc::mki_height; ++y)
        for (int x = 0; x < magenc::mki_width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3 + x / 5) % 15 + 1));
    magenc::MkiLayout layout;
    std::vector<uint8_t> whole = magenc::encode_mki(picture, {}, &layout);
    for (int rows : {1, 57, 399}) {
        // The end of row rows - 1 is the number of bytes to keep, so the file stops exactly after
        // its last whole row. The count 399 leaves out just the final one.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + layout.row_end[rows - 1]);
        std::string what = "cut after " + std::to_string(rows) + " rows";
        for (bool in_pieces : {false, true}) {
            GdkPixbuf* pixbuf = nullptr;
            LoaderRun run;
            if (in_pieces) {
                run_loader(cut, 7, nullptr, &run);
                ASSERT_EQ(run.error, nullptr) << what << ": " << run.error->message;
                pixbuf = run.pixbuf;
            } else {
                GError* error = nullptr;
                pixbuf = gdk_pixbuf_new_from_file(write_case("cut.mki", cut).c_str(), &error);
                ASSERT_EQ(error, nullptr) << what << ": " << error->message;
                run.pixbuf = pixbuf;  // freed with run
            }
            ASSERT_NE(pixbuf, nullptr) << what;
            ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 640);
            ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 400);
            Rgb held;
            held.width = 640;
            held.height = rows;
            for (int i = 0; i < 640 * rows; ++i) {
                auto rgb = plugin_test::shown_colour(picture.palette[picture.pixels[i]]);
                held.pixels.insert(held.pixels.end(), rgb.begin(), rgb.end());
            }
            // The sub-pixbuf shares the pixels of the whole picture and copies nothing. It gives
            // expect_shows a picture of exactly the rows held, so the rows below them are not
            // compared.
            GdkPixbuf* top = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, 640, rows);
            expect_shows(top, held, what);
            g_object_unref(top);
        }
    }
}

// Every cut of a small file, fed in pieces: an error while the header or
// the palette is cut, a picture of the picture's size from there on (and
// under the sanitizers no read outside the bytes given).
TEST(PixbufLoaderDamaged, EveryCutOfASmallFile) {
    const Case& c = plugin_test::encoder_cases()[3];
    size_t header_end = plugin_test::mag_header_end(c.file, c.colours);
    ASSERT_LT(header_end, c.file.size());
    // Each length from 0 to one byte short of the whole file is tried. The bytes read grow with
    // the square of the file's size, which is why the case has to be small.
    for (size_t length = 0; length < c.file.size(); ++length) {
        std::vector<uint8_t> cut(c.file.begin(), c.file.begin() + length);
        LoaderRun run;
        run_loader(cut, 7, "image/x-mag", &run);
        // At exactly header_end bytes the palette is complete and no pixel data has been read yet,
        // so that length already has to give a picture of full size.
        if (length < header_end) {
            EXPECT_NE(run.error, nullptr) << length;
            EXPECT_EQ(run.pixbuf, nullptr) << length;
        } else {
            ASSERT_EQ(run.error, nullptr) << length << ": " << run.error->message;
            ASSERT_NE(run.pixbuf, nullptr) << length;
            EXPECT_EQ(gdk_pixbuf_get_width(run.pixbuf), c.shown.width) << length;
            EXPECT_EQ(gdk_pixbuf_get_height(run.pixbuf), c.shown.height) << length;
        }
    }
}

// gdk-pixbuf-thumbnailer, as file managers run it, on pictures of flat
// bands: the thumbnail's size keeps the shown shape (200-line rows twice),
// and inside each band the band's colour.
struct ThumbnailCase {
    const char* name;
    const char* input;  // the name the input is given (file managers give any)
    bool as_uri;        // given as a file: URI, as its .thumbnailer file's %u does
    bool mki;
    bool line_200;
    // The longer shown side becomes 256 and the other follows in proportion. For 640 x 800 the
    // width is 640 * 256 / 800 = 204.8, rounded to 205.
    int width, height;  // of the thumbnail for -s 256
};

const ThumbnailCase thumbnail_cases[] = {
    {"mag_640x400", "in.mag", false, false, false, 256, 160},
    {"mag_640x200_200_line", "in.tmp", true, false, true, 256, 160},
    {"mki_200_line", "in-mki", false, true, true, 205, 256},  // 640 x 800 shown
};

void PrintTo(const ThumbnailCase& t, std::ostream* out) {
    *out << t.name;
}

class PixbufThumbnailer : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(PixbufThumbnailer, WritesThePictureScaledToTheSizeAsked) {
    const ThumbnailCase& t = GetParam();
    constexpr int bands = 4;
    std::vector<std::array<uint8_t, 3>> palette(16, {0, 0, 0});
    const std::array<uint8_t, 3> band_grb[bands] = {
        {200, 30, 10}, {20, 220, 90}, {5, 60, 250}, {255, 255, 255}};
    for (int b = 0; b < bands; ++b) palette[b + 1] = band_grb[b];
    // These are the rows stored in the file, not those shown. An MKI picture stores 400 rows even
    // with line_200, and showing each twice makes 800.
    int own_height = t.mki ? 400 : (t.line_200 ? 200 : 400);
    std::vector<uint8_t> pixels;
    // Rows are shared out evenly among the indices 1 to 4: of 400 rows, 0 to 99 get index 1 and
    // row 100 is the first with index 2. Index 0 stays black and unused.
    for (int y = 0; y < own_height; ++y)
        for (int x = 0; x < 640; ++x)
            pixels.push_back(static_cast<uint8_t>(1 + y * bands / own_height));
    std::vector<uint8_t> file;
    if (t.mki) {
        magenc::MkiPicture p;
        p.line_200 = t.line_200;
        p.palette = palette;
        p.pixels = pixels;
        file = magenc::encode_mki(p);
    } else {
        magenc::Picture p;
        p.width = 640;
        p.height = own_height;
        p.line_200 = t.line_200;
        p.palette = palette;
        p.pixels = pixels;
        file = magenc::encode(p);
    }
    std::string dir = scratch + "/" + t.name;
    std::filesystem::create_directories(dir);
    plugin_test::write_file(dir + "/" + t.input, file);
    // The program runs in the case's own directory, so the plain input name and out.png are
    // relative to it. A file URI needs the full path.
    program_test::RunResult result = program_test::run(
        QUELO_GDK_PIXBUF_THUMBNAILER,
        {"-s", "256", t.as_uri ? "file://" + dir + "/" + t.input : t.input, "out.png"},
        client_environment(), dir);
    ASSERT_EQ(result.status, 0) << result.err;
    Rgb thumbnail;
    ASSERT_TRUE(plugin_test::read_png_rgb(dir + "/out.png", &thumbnail));
    ASSERT_EQ(thumbnail.width, t.width);
    ASSERT_EQ(thumbnail.height, t.height);
    for (int b = 0; b < bands; ++b) {
        // This is the middle row of the band, far from the edges where scaling mixes neighbouring
        // colours. For a height of 160 the rows are 20, 60, 100 and 140.
        int y = (2 * b + 1) * t.height / (2 * bands);
        auto want = plugin_test::shown_colour(band_grb[b]);
        for (int x : {0, t.width / 2, t.width - 1}) {
            const uint8_t* got = &thumbnail.pixels[(static_cast<size_t>(y) * t.width + x) * 3];
            // A difference of 1 is allowed for rounding when the picture is scaled.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 1) << "band " << b << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, PixbufThumbnailer, ::testing::ValuesIn(thumbnail_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program run with its output thrown away: its exit status (-1 when a
// signal ended it) and its peak memory.
struct Measured {
    int status = -1;
    long peak_kb = 0;
};

Measured run_measured(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        program_test::exec_program(program, args, client_environment());
    }
    Measured m;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m.peak_kb = usage.ru_maxrss;
    }
    return m;
}

// A MAG file of width x height pixels of 16 colours, all its flags 0, no
// longer than the sixteenth of its flag A that the library asks for.
std::vector<uint8_t> zero_flags_mag(int width, int height, bool line_200) {
    std::vector<uint8_t> file = {'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 0x1A};
    const size_t at = file.size();
    file.resize(at + 32 + 48, 0);
    const uint32_t flag_a_bytes = uint32_t(width / 8) * uint32_t(height) / 8;
    auto put = [&](size_t where, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + where + i] = uint8_t(value >> (8 * i));
    };
    put(3, line_200 ? 1 : 0, 1);
    put(8, uint32_t(width - 1), 2);
    put(10, uint32_t(height - 1), 2);
    put(12, 80, 4);
    put(16, 80 + flag_a_bytes, 4);
    put(24, 80 + flag_a_bytes, 4);
    file.resize(std::max<size_t>(file.size(), flag_a_bytes / 16 + 1), 0);
    return file;
}

// Files that would take memory out of all proportion if the loader held
// what it was given: a picture claiming 4096 x 4096 (200 lines: 4096 x 8192
// shown) in 16 KB, thumbnailed (its pixbuf at its own size would take 100
// MB), and a picture at the start of a sparse 3 GB file, longer than any
// picture can use (refused: held whole, it would take 3 GB).  Through
// gdk-pixbuf-thumbnailer (GdkPixbufLoader) and gdk-pixbuf-pixdata
// (gdk_pixbuf_new_from_file).
TEST(PixbufLoaderMemory, FollowsThePictureNotTheFile) {
    const std::string dir = scratch + "/memory";
    std::filesystem::create_directories(dir);
    plugin_test::write_file(dir + "/tall.mag", zero_flags_mag(4096, 4096, true));
    plugin_test::write_file(dir + "/sparse.mag", plugin_test::encoder_cases()[0].file);
    std::filesystem::resize_file(dir + "/sparse.mag", uint64_t{3} << 30);
    const std::string pixdata =
        std::filesystem::path(QUELO_GDK_PIXBUF_THUMBNAILER).parent_path() / "gdk-pixbuf-pixdata";
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        bool made;  // the output is written
    } cases[] = {
        {"thumbnail_of_tall",
         QUELO_GDK_PIXBUF_THUMBNAILER,
         {"-s", "256", "tall.mag", "out.png"},
         true},
        {"thumbnail_of_sparse",
         QUELO_GDK_PIXBUF_THUMBNAILER,
         {"-s", "256", "sparse.mag", "out.png"},
         false},
        {"pixdata_of_sparse", pixdata, {"sparse.mag", "out.png"}, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir + "/out.png");
        const Measured m = run_measured(c.program, c.args, dir);
        EXPECT_NE(m.status, -1) << c.name;
        EXPECT_EQ(m.status == 0, c.made) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir + "/out.png"), c.made) << c.name;
        EXPECT_LT(m.peak_kb, 80 * 1024) << c.name;
        if (!c.made) continue;
        Rgb thumbnail;
        ASSERT_TRUE(plugin_test::read_png_rgb(dir + "/out.png", &thumbnail)) << c.name;
        EXPECT_EQ(thumbnail.width, 128) << c.name;
        EXPECT_EQ(thumbnail.height, 256) << c.name;
    }
    std::filesystem::remove_all(dir);
}

// GTK viewers as a user starts them on a file: Geeqie 2.0 (whose
// area-prepared handler clears the pixbuf) and Eye of GNOME, each window
// made large enough for the picture at its own size.  The encoder's
// 16-colour picture of 200 lines and the other encoders' pictures of 256
// colours and of 200 lines (MKI, 640 x 800 shown), each in a folder of its
// own (Geeqie lists the folder).
TEST(PixbufViewers, GeeqieAndEyeOfGnomeShowThePictures) {
    std::vector<std::pair<std::string, const Rgb*>> pictures;
    const Case& own = plugin_test::encoder_cases()[2];
    pictures.emplace_back(write_case("viewer_" + own.name + ".mag", own.file), &own.shown);
    const auto independent = plugin_test::independent_cases();
    for (const auto& c : independent)
        if (c.name == "tiles_320x240_256_every_code" || c.name == "plasma_mki_b_200line")
            pictures.emplace_back(c.mag_path, &c.shown);
    // Eye of GNOME cannot start with the sanitizers' runtimes preloaded (in
    // libpeas's constructor glibc's bindtextdomain waits for ever on its
    // own lock): with a loader built with them, Geeqie alone.
    const struct {
        const char* program;
        int extra_width, extra_height;  // the window around the picture
        bool with_sanitizers;
    } viewers[] = {{"/usr/bin/geeqie", 400, 200, true}, {"/usr/bin/eog", 300, 350, false}};
    window_test::XServer server;
    ASSERT_TRUE(server.start());
    for (const auto& v : viewers) {
        if (*QUELO_SANITIZER_PRELOAD && !v.with_sanitizers) {
            std::printf("%s left out: it cannot start with the sanitizers preloaded\n", v.program);
            continue;
        }
        if (!std::filesystem::exists(v.program)) {
            ADD_FAILURE() << v.program << " is not installed (scripts/install-deps.sh installs it)";
            continue;
        }
        const std::string name = std::filesystem::path(v.program).filename().string();
        for (size_t i = 0; i < pictures.size(); ++i) {
            const auto& [path, shown] = pictures[i];
            const std::string dir = scratch + "/" + name + "-" + std::to_string(i);
            const std::string file = std::filesystem::path(path).filename().string();
            std::filesystem::create_directories(dir);
            std::filesystem::copy_file(path, dir + "/" + file);
            // GIO's local file system and settings in memory: no D-Bus
            // service (gvfsd, dconf) to be started for the viewer, whose
            // activation on a loaded machine can hold a window empty for
            // the bus's 25-second timeout.
            Environment env = client_environment();
            env.push_back({"GIO_USE_VFS", "local"});
            env.push_back({"GSETTINGS_BACKEND", "memory"});
            viewer_test::Viewer viewer{v.program, {dir + "/" + file}, env};
            std::string seen;
            EXPECT_TRUE(viewer_test::shows(server, viewer, dir + "/home", file, *shown,
                                           shown->width + v.extra_width,
                                           shown->height + v.extra_height, 60, &seen))
                << name << " " << file << ": " << seen;
        }
    }
}

TEST(PixbufThumbnailerBadFiles, NoThumbnailOfWhatHoldsNoPicture) {
    for (const auto& bad : plugin_test::bad_cases()) {
        std::string dir = scratch + "/bad-" + bad.name;
        std::filesystem::create_directories(dir);
        plugin_test::write_file(dir + "/in.mag", bad.file);
        program_test::RunResult result =
            program_test::run(QUELO_GDK_PIXBUF_THUMBNAILER, {"-s", "256", "in.mag", "out.png"},
                              client_environment(), dir);
        EXPECT_NE(result.status, 0) << bad.name;
        // The check above would accept -1, since that is not 0 either. This one tells a crash
        // apart from an orderly refusal.
        EXPECT_NE(result.status, -1) << bad.name << " crashed: " << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.png")) << bad.name;
    }
}

}  // namespace
