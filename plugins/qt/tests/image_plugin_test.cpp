// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt image plug-in as Qt programs meet it: found by QImageReader
// through QT_PLUGIN_PATH (the build's plug-in folder), by key, by name and
// by content, with the size before the pixels, the text and the picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "plugins/tests/fixtures.h"
#include "plugins/tests/viewer_window.h"  // after Qt's headers: Xlib's macros
#include "tests/program_runner.h"

namespace {

using plugin_test::Case;
using plugin_test::Rgb;

std::string scratch;

// QT_PLUGIN_PATH is read when Qt first looks for plug-ins; an application
// object as programs have (QImageReader needs no display).
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_PLUGIN_PATH", QUELO_QT_PLUGIN_PATH, 1);
        // A warning of Qt's fails the test that caused it.
        qInstallMessageHandler(+[](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) ADD_FAILURE() << text.toStdString();
        });
        static int argc = 1;
        static char name[] = "qt_plugin_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        scratch = program_test::fresh_directory("qt-plugin");
    }
    void TearDown() override {
        std::filesystem::remove_all(scratch);
        app_.reset();
    }

private:
    std::unique_ptr<QCoreApplication> app_;
};

const auto* const qt_application = ::testing::AddGlobalTestEnvironment(new QtApplication);

QString write_case(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = scratch + "/" + name;
    plugin_test::write_file(path, bytes);
    return QString::fromStdString(path);
}

QByteArray bytes_of(const std::vector<uint8_t>& file) {
    return QByteArray(reinterpret_cast<const char*>(file.data()),
                      static_cast<qsizetype>(file.size()));
}

void expect_shows(const QImage& image, const Rgb& expected, const std::string& what) {
    ASSERT_FALSE(image.isNull()) << what;
    ASSERT_EQ(image.width(), expected.width) << what;
    ASSERT_EQ(image.height(), expected.height) << what;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            QRgb got = image.pixel(x, y);
            const uint8_t* want =
                &expected.pixels[(static_cast<size_t>(y) * expected.width + x) * 3];
            bool same = qRed(got) == want[0] && qGreen(got) == want[1] && qBlue(got) == want[2] &&
                        qAlpha(got) == 255;
            if (!same && wrong++ < 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << got;
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": pixels differ";
}

TEST(QtPlugin, QtListsTheFormats) {
    auto formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("mag"));
    EXPECT_TRUE(formats.contains("mki"));
    auto types = QImageReader::supportedMimeTypes();
    EXPECT_TRUE(types.contains("image/x-mag"));
    EXPECT_TRUE(types.contains("image/x-mki"));
}

// How a program names what it reads.
enum class Way { file, file_without_extension, file_misnamed, buffer_by_content, buffer_by_key };

struct WayCase {
    Way way;
    const char* name;
};

const WayCase ways[] = {
    {Way::file, "file"},
    {Way::file_without_extension, "file_without_extension"},
    {Way::file_misnamed, "file_misnamed"},
    {Way::buffer_by_content, "buffer_by_content"},
    {Way::buffer_by_key, "buffer_by_key"},
};

void PrintTo(const WayCase& way, std::ostream* out) {
    *out << way.name;
}

class QtPluginPictures : public ::testing::TestWithParam<std::tuple<size_t, WayCase>> {};

TEST_P(QtPluginPictures, SizeTextAndPictureAsTheEncoderWasGiven) {
    const Case& c = plugin_test::encoder_cases()[std::get<0>(GetParam())];
    Way way = std::get<1>(GetParam()).way;
    std::string what = c.name + " " + std::get<1>(GetParam()).name;
    QByteArray bytes = bytes_of(c.file);
    QBuffer buffer(&bytes);
    QImageReader reader;
    if (way == Way::buffer_by_content || way == Way::buffer_by_key) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (way == Way::buffer_by_key) reader.setFormat(QByteArray::fromStdString(c.extension));
    } else {
        std::string name = c.name + (way == Way::file                     ? "." + c.extension
                                     : way == Way::file_without_extension ? ""
                                                                          : ".png");
        reader.setFileName(write_case(name, c.file));
    }
    ASSERT_TRUE(reader.canRead()) << what << ": " << reader.errorString().toStdString();
    EXPECT_EQ(reader.format().toStdString(), c.extension) << what;
    EXPECT_EQ(reader.size(), QSize(c.shown.width, c.shown.height)) << what;
    EXPECT_EQ(reader.imageFormat(), QImage::Format_Indexed8) << what;
    EXPECT_EQ(reader.text("Comment").toStdString(), c.comment_utf8) << what;
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << what << ": " << reader.errorString().toStdString();
    expect_shows(image, c.shown, what);
    EXPECT_EQ(image.format(), QImage::Format_Indexed8) << what;
    ASSERT_EQ(image.colorCount(), c.colours) << what;
    for (int i = 0; i < c.colours; ++i)
        EXPECT_EQ(image.color(i),
                  qRgb(c.palette_rgb[i][0], c.palette_rgb[i][1], c.palette_rgb[i][2]))
            << what << ": colour " << i;
    EXPECT_EQ(image.text("Comment").toStdString(), c.comment_utf8) << what;
    EXPECT_EQ(image.text("Author").toStdString(), c.user_utf8) << what;
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, QtPluginPictures,
    ::testing::Combine(::testing::Range<size_t>(0, plugin_test::encoder_cases().size()),
                       ::testing::ValuesIn(ways)),
    [](const auto& info) {
        return plugin_test::encoder_cases()[std::get<0>(info.param)].name + "_" +
               std::get<1>(info.param).name;
    });

TEST(QtPluginIndependent, ShowsWhatTheOtherEncodersEncoded) {
    auto cases = plugin_test::independent_cases();
    if (cases.empty()) GTEST_SKIP() << "../shared/independent-pictures is not there";
    for (const auto& c : cases) {
        QImageReader reader(QString::fromStdString(c.mag_path));
        EXPECT_EQ(reader.size(), QSize(c.shown.width, c.shown.height)) << c.name;
        QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << c.name << ": " << reader.errorString().toStdString();
        expect_shows(image, c.shown, c.name);
    }
}

// The plug-in in a Python program of the same Qt's bindings (PyQt5 or
// PyQt6, QImageReader of Debian's Qt): every picture of both encoders, as
// that program reads it (written out by Qt's PPM writer).
TEST(QtPluginPyQt, APythonProgramReadsThePictures) {
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << python << " is not installed";
    std::vector<std::string> args = {
        std::string(QUELO_SOURCE_DIR) + "/plugins/qt/tests/pyqt_read.py",
        std::to_string(QUELO_QT_VERSION), scratch};
    std::vector<std::pair<std::string, const Rgb*>> expected;
    for (const Case& c : plugin_test::encoder_cases()) {
        args.push_back(write_case("pyqt_" + c.name + "." + c.extension, c.file).toStdString());
        expected.emplace_back(c.name, &c.shown);
    }
    const auto independent = plugin_test::independent_cases();
    for (const auto& c : independent) {
        args.push_back(c.mag_path);
        expected.emplace_back(c.name, &c.shown);
    }
    auto env = plugin_test::sanitizer_environment();
    env.emplace_back("QT_PLUGIN_PATH", QUELO_QT_PLUGIN_PATH);
    program_test::RunResult result = program_test::run(python, args, env);
    if (result.status == 2) GTEST_SKIP() << "PyQt" << QUELO_QT_VERSION << ": " << result.out;
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    for (size_t i = 0; i < expected.size(); ++i) {
        QImage image(QString::fromStdString(scratch + "/" + std::to_string(i) + ".ppm"));
        expect_shows(image, *expected[i].second, expected[i].first + " in Python");
    }
}

#if QUELO_QT_VERSION == 5
// A Qt 5 viewer as a user starts it on a file (Debian 12 has no Qt 6 one):
// LXQt's lximage-qt, its window large enough for the picture at its own
// size.  The encoder's 256-colour picture and the other encoders' pictures
// of 256 colours and of 200 lines (MKI, 640 x 800 shown).
TEST(QtPluginViewer, LximageQtShowsThePictures) {
    const std::string program = "/usr/bin/lximage-qt";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed";
    // With the sanitizers' runtimes preloaded it never shows a window, our
    // plug-in or none: glibc's bindtextdomain waits for ever on its own lock
    // (libfm-qt's start, through GLib).
    if (*QUELO_SANITIZER_PRELOAD) GTEST_SKIP() << program << " cannot start with the sanitizers";
    std::vector<std::pair<std::string, const Rgb*>> pictures;
    const Case& own = plugin_test::encoder_cases()[1];
    pictures.emplace_back(write_case("viewer_" + own.name + ".mag", own.file).toStdString(),
                          &own.shown);
    const auto independent = plugin_test::independent_cases();
    for (const auto& c : independent)
        if (c.name == "tiles_320x240_256_every_code" || c.name == "plasma_mki_b_200line")
            pictures.emplace_back(c.mag_path, &c.shown);
    window_test::XServer server;
    ASSERT_TRUE(server.start());
    viewer_test::Viewer viewer{program, {}, plugin_test::sanitizer_environment()};
    viewer.env.emplace_back("QT_PLUGIN_PATH", QUELO_QT_PLUGIN_PATH);
    for (const auto& [path, shown] : pictures) {
        viewer.args = {path};
        std::string seen;
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_TRUE(viewer_test::shows(server, viewer, scratch + "/lximage-qt", name, *shown,
                                       shown->width + 100, shown->height + 200, 30, &seen))
            << path << ": " << seen;
    }
}
#endif

// A device holding a picture and then zeros up to a length, that counts
// the bytes read off it; random access (its size known) or sequential.
class PaddedDevice : public QIODevice {
public:
    PaddedDevice(const std::vector<uint8_t>& picture, qint64 length, bool sequential)
        : picture_(picture), length_(length), sequential_(sequential) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return sequential_; }
    qint64 size() const override { return sequential_ ? 0 : length_; }
    qint64 bytes_read() const { return at_; }

protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 n = std::min(most, length_ - at_);
        for (qint64 i = 0; i < n; ++i, ++at_)
            data[i] = at_ < qint64(picture_.size()) ? char(picture_[size_t(at_)]) : 0;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::vector<uint8_t> picture_;
    qint64 length_;
    bool sequential_;
    qint64 at_ = 0;
};

// A picture followed by 3 GB of zeros: longer than any picture can use, so
// refused at its header when the device's size is known; read no further
// than the picture can use when it is not (a stream).  Held whole, either
// would take 3 GB.
TEST(QtPluginMemory, ReadsNoMoreThanThePictureCanUse) {
    const Case& c = plugin_test::encoder_cases()[0];
    const qint64 three_gb = qint64{3} << 30;
    for (bool sequential : {false, true}) {
        std::string what = sequential ? "stream" : "random access";
        PaddedDevice device(c.file, three_gb, sequential);
        QImageReader reader(&device, "mag");
        QImage image = reader.read();
        EXPECT_LT(device.bytes_read(), 1 << 20) << what;
        if (sequential)
            expect_shows(image, c.shown, what);
        else
            EXPECT_TRUE(image.isNull()) << what;
    }
}

TEST(QtPluginBadFiles, NoPictureAndNoCrash) {
    for (const auto& bad : plugin_test::bad_cases()) {
        for (bool by_key : {false, true}) {
            QByteArray bytes = bytes_of(bad.file);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, by_key ? QByteArray("mag") : QByteArray());
            EXPECT_FALSE(reader.size().isValid()) << bad.name;
            QImage image = reader.read();
            EXPECT_TRUE(image.isNull()) << bad.name;
        }
        QImageReader named(write_case(bad.name + ".mag", bad.file));
        EXPECT_TRUE(named.read().isNull()) << bad.name;
    }
}

TEST(QtPluginDamaged, CutFileShowsTheRowsItHolds) {
    magenc::MkiPicture picture;
    picture.palette = plugin_test::test_palette(16);
    for (int y = 0; y < magenc::mki_height; ++y)
        for (int x = 0; x < magenc::mki_width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3 + x / 5) % 15 + 1));
    magenc::MkiLayout layout;
    std::vector<uint8_t> whole = magenc::encode_mki(picture, {}, &layout);
    for (int rows : {1, 57, 399}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + layout.row_end[rows - 1]);
        std::string what = "cut after " + std::to_string(rows) + " rows";
        QImageReader reader(write_case("cut.mki", cut));
        QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << what << ": " << reader.errorString().toStdString();
        ASSERT_EQ(image.size(), QSize(640, 400)) << what;
        Rgb held;
        held.width = 640;
        held.height = rows;
        for (int i = 0; i < 640 * rows; ++i) {
            auto rgb = plugin_test::shown_colour(picture.palette[picture.pixels[i]]);
            held.pixels.insert(held.pixels.end(), rgb.begin(), rgb.end());
        }
        expect_shows(image.copy(0, 0, 640, rows), held, what);
    }
}

// Every cut of a small file: no picture while the header or the palette
// is cut, a picture of the picture's size from there on.
TEST(QtPluginDamaged, EveryCutOfASmallFile) {
    const Case& c = plugin_test::encoder_cases()[3];
    size_t header_end = plugin_test::mag_header_end(c.file, c.colours);
    ASSERT_LT(header_end, c.file.size());
    for (size_t length = 0; length < c.file.size(); ++length) {
        QByteArray bytes = bytes_of(c.file).left(static_cast<qsizetype>(length));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "mag");
        QImage image = reader.read();
        if (length < header_end) {
            EXPECT_TRUE(image.isNull()) << length;
        } else {
            EXPECT_EQ(image.size(), QSize(c.shown.width, c.shown.height)) << length;
        }
    }
}

}  // namespace
