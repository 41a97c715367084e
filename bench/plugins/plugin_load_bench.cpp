// SPDX-License-Identifier: GPL-3.0-or-later
// A program's load of a picture through the plug-in against its load of the
// same picture as PNG, through the same call: gdk_pixbuf_new_from_file (the
// gdk-pixbuf loader beside gdk-pixbuf's PNG loader) or QImageReader::read
// (the Qt plug-in beside Qt's PNG reader), built once for each.  The
// pictures come in rotation from QUELO_BENCH_PICTURES, a list of paths
// without their extension, apart by ':', each there as .mag and as .png;
// GDK_PIXBUF_MODULE_FILE or QT_PLUGIN_PATH name the plug-in.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#ifdef QUELO_BENCH_QT
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#else
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

namespace {

std::vector<std::string> pictures(const char* extension) {
    std::vector<std::string> out;
    const char* list = std::getenv("QUELO_BENCH_PICTURES");
    std::stringstream in(list != nullptr ? list : "");
    for (std::string stem; std::getline(in, stem, ':');)
        if (!stem.empty()) out.push_back(stem + extension);
    return out;
}

// Loads one picture; its width, or 0 when it could not be loaded.
int load(const std::string& path) {
#ifdef QUELO_BENCH_QT
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    return image.width();
#else
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (pixbuf == nullptr) return 0;
    const int width = gdk_pixbuf_get_width(pixbuf);
    g_object_unref(pixbuf);
    return width;
#endif
}

void BM_Load(benchmark::State& state, const char* extension) {
    const std::vector<std::string> files = pictures(extension);
    if (files.empty()) {
        state.SkipWithError("QUELO_BENCH_PICTURES names no pictures");
        return;
    }
    for (const auto& f : files)
        if (load(f) == 0) {
            state.SkipWithError(("cannot load " + f).c_str());
            return;
        }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(load(files[next]));
        next = (next + 1) % files.size();
    }
}

BENCHMARK_CAPTURE(BM_Load, mag, ".mag")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load, png, ".png")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
#ifdef QUELO_BENCH_QT
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
