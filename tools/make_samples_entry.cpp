// make_samples: draws the bundled sample pictures and writes them as MAG
// and MKI files into the directory given on the command line:
//   make_samples DIR [--png PNGDIR]
// With --png each picture is also written as an indexed PNG, to look at.
// Everything is drawn here from simple shapes, gradients and sums of sine
// waves; 16-colour gradients use a 4 x 4 ordered dither between palette
// entries.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/magenc/magenc.h"

namespace {

// The comments: Shift-JIS bytes, lines ended by CR LF.
const char sunset_comment[] =
    // QUELO サンプル1 夕焼けの山と湖 640x400 16色
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "1 \x97\x5b\x8f\xc4\x82\xaf\x82\xcc\x8e\x52\x82\xc6\x8c\xce 640x400 16\x90\x46\r\n"
    //   空のグラデーションは16色パレットの組織的ディザです。
    "  \x8b\xf3\x82\xcc\x83\x4f\x83\x89\x83\x66\x81\x5b\x83\x56\x83\x87\x83\x93\x82\xcd"
    "16\x90\x46\x83\x70\x83\x8c\x83\x62\x83\x67\x82\xcc\x91\x67\x90\x44\x93\x49\x83\x66\x83\x42\x83"
    "\x55\x82\xc5\x82\xb7\x81\x42\r\n"
    //   -d 8色誤差拡散ディザ  -m 16階調グレー  -v 反転  -t50 明るさ50%
    "  -d 8\x90\x46\x8c\xeb\x8d\xb7\x8a\x67\x8e\x55\x83\x66\x83\x42\x83\x55  -m "
    "16\x8a\x4b\x92\xb2\x83\x4f\x83\x8c\x81\x5b  -v \x94\xbd\x93\x5d  -t50 \x96\xbe\x82\xe9\x82\xb3"
    "50%\r\n"
    //
    "\r\n"
    //     作成: build/make_samples samples (QUELO プロジェクト)
    "    \x8d\xec\x90\xac: build/make_samples samples (QUELO "
    "\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67)";

const char spheres_comment[] =
    // QUELO サンプル2 256色の球 640x480
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "2 256\x90\x46\x82\xcc\x8b\x85 640x480\r\n"
    //   256色の画像はいつも8色の誤差拡散ディザで表示されます。
    "  256\x90\x46\x82\xcc\x89\xe6\x91\x9c\x82\xcd\x82\xa2\x82\xc2\x82\xe0"
    "8\x90\x46\x82\xcc\x8c\xeb\x8d\xb7\x8a\x67\x8e\x55\x83\x66\x83\x42\x83\x55\x82\xc5\x95\x5c\x8e"
    "\xa6\x82\xb3\x82\xea\x82\xdc\x82\xb7\x81\x42\r\n"
    //     球ごとに40段階の陰影、空は64段階。
    "    \x8b\x85\x82\xb2\x82\xc6\x82\xc9"
    "40\x92\x69\x8a\x4b\x82\xcc\x89\x41\x89\x65\x81\x41\x8b\xf3\x82\xcd"
    "64\x92\x69\x8a\x4b\x81\x42\r\n"
    //   作成: QUELO プロジェクト
    "  \x8d\xec\x90\xac: QUELO \x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";

const char bars200_comment[] =
    // QUELO サンプル3 200ライン画像 640x200 16色
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "3 200\x83\x89\x83\x43\x83\x93\x89\xe6\x91\x9c 640x200 16\x90\x46\r\n"
    //   各行を2回表示します（縦2倍）。円が丸く見えれば正しい表示です。
    "  \x8a\x65\x8d\x73\x82\xf0"
    "2\x89\xf1\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81\x69\x8f\x63"
    "2\x94\x7b\x81\x6a\x81\x42\x89\x7e\x82\xaa\x8a\xdb\x82\xad\x8c\xa9\x82\xa6\x82\xea\x82\xce\x90"
    "\xb3\x82\xb5\x82\xa2\x95\x5c\x8e\xa6\x82\xc5\x82\xb7\x81\x42\r\n"
    //     上: パレットの16色  中: ディザのグラデーション
    "    \x8f\xe3: \x83\x70\x83\x8c\x83\x62\x83\x67\x82\xcc"
    "16\x90\x46  \x92\x86: "
    "\x83\x66\x83\x42\x83\x55\x82\xcc\x83\x4f\x83\x89\x83\x66\x81\x5b\x83\x56\x83\x87\x83\x93\r\n"
    //   作成: QUELO プロジェクト
    "  \x8d\xec\x90\xac: QUELO \x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";

const char wide_comment[] =
    // QUELO サンプル4 横長 1024x768 16色
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "4 \x89\xa1\x92\xb7 1024x768 16\x90\x46\r\n"
    //   -p0 左  -p1 中央  -p2 右 を表示します。目盛りの数字はX座標です。
    "  -p0 \x8d\xb6  -p1 \x92\x86\x89\x9b  -p2 \x89\x45 "
    "\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81\x42\x96\xda\x90\xb7\x82\xe8\x82\xcc\x90"
    "\x94\x8e\x9a\x82\xcdX\x8d\xc0\x95\x57\x82\xc5\x82\xb7\x81\x42\r\n"
    //     -#260 (VESA 1024x768) なら全体が見えます。
    "    -#260 (VESA 1024x768) "
    "\x82\xc8\x82\xe7\x91\x53\x91\xcc\x82\xaa\x8c\xa9\x82\xa6\x82\xdc\x82\xb7\x81\x42\r\n"
    //   作成: QUELO プロジェクト
    "  \x8d\xec\x90\xac: QUELO \x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";

const char tall_comment[] =
    // QUELO サンプル5 縦長 640x960 16色
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "5 \x8f\x63\x92\xb7 640x960 16\x90\x46\r\n"
    //   画面に入らない下の部分は -s1 ソフトスクロール、-s2 ハードスクロールで。
    "  "
    "\x89\xe6\x96\xca\x82\xc9\x93\xfc\x82\xe7\x82\xc8\x82\xa2\x89\xba\x82\xcc\x95\x94\x95\xaa\x82"
    "\xcd -s1 \x83\x5c\x83\x74\x83\x67\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x81\x41-s2 "
    "\x83\x6e\x81\x5b\x83\x68\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x82\xc5\x81\x42\r\n"
    //     空から海の底まで。左の数字はY座標です。
    "    "
    "\x8b\xf3\x82\xa9\x82\xe7\x8a\x43\x82\xcc\x92\xea\x82\xdc\x82\xc5\x81\x42\x8d\xb6\x82\xcc\x90"
    "\x94\x8e\x9a\x82\xcdY\x8d\xc0\x95\x57\x82\xc5\x82\xb7\x81\x42\r\n"
    //   作成: QUELO プロジェクト
    "  \x8d\xec\x90\xac: QUELO \x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";

// MKI header texts: at most 23 bytes after the signature.
// QUELO サンプル6 夜の街
const char night_text[] =
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "6 \x96\xe9\x82\xcc\x8a\x58";
// QUELO サンプル7 タイル
const char tiles_text[] =
    "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b"
    "7 \x83\x5e\x83\x43\x83\x8b";

const char user_name[] = "QUELO Project";

struct Canvas {
    magenc::Picture picture;

    Canvas(int width, int height, bool colours_256) {
        picture.width = width;
        picture.height = height;
        picture.colours_256 = colours_256;
        picture.pixels.assign(size_t(width) * height, 0);
        picture.palette.assign(colours_256 ? 256 : 16, {0, 0, 0});
        picture.user = user_name;
    }
    int width() const { return picture.width; }
    int height() const { return picture.height; }
    void set(int x, int y, int index) {
        if (x >= 0 && y >= 0 && x < width() && y < height())
            picture.pixels[size_t(y) * width() + x] = uint8_t(index);
    }
    int get(int x, int y) const { return picture.pixels[size_t(y) * width() + x]; }
    void colour(int index, int r, int g, int b) {
        picture.palette[index] = {uint8_t(g), uint8_t(r), uint8_t(b)};
    }
    void rect(int x0, int y0, int x1, int y1, int index) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, index);
    }
    // An ellipse with radii rx, ry; ry = rx / 2 on a 200-line picture
    // looks round once each row is shown twice.
    void ellipse(double cx, double cy, double rx, double ry, int index) {
        for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
            for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
                const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                if (u * u + v * v <= 1) set(x, y, index);
            }
    }
};

const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette entry first + t, t running from 0 to count - 1 and dithered
// between neighbouring entries at pixel (x, y).
int ramp(double t, int first, int count, int x, int y) {
    t = std::clamp(t, 0.0, double(count - 1));
    int level = int(t);
    const double fraction = t - level;
    if (level < count - 1 && fraction * 16 > bayer[y & 3][x & 3] + 0.5) ++level;
    return first + level;
}

// Seven-segment digits, for the rulers.
void digit(Canvas& c, int x, int y, int d, int size, int index) {
    static const int segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const int w = size, h = 2 * size, t = std::max(1, size / 4);
    const int on = segments[d];
    if (on & 0x01) c.rect(x, y, x + w - 1, y + t - 1, index);                  // top
    if (on & 0x02) c.rect(x + w - t, y, x + w - 1, y + h / 2, index);          // upper right
    if (on & 0x04) c.rect(x + w - t, y + h / 2, x + w - 1, y + h - 1, index);  // lower right
    if (on & 0x08) c.rect(x, y + h - t, x + w - 1, y + h - 1, index);          // bottom
    if (on & 0x10) c.rect(x, y + h / 2, x + t - 1, y + h - 1, index);          // lower left
    if (on & 0x20) c.rect(x, y, x + t - 1, y + h / 2, index);                  // upper left
    if (on & 0x40) c.rect(x, y + h / 2 - t / 2, x + w - 1, y + h / 2 - t / 2 + t - 1, index);
}

void number(Canvas& c, int x, int y, int value, int size, int index) {
    const std::string text = std::to_string(value);
    for (char ch : text) {
        digit(c, x, y, ch - '0', size, index);
        x += size + size / 2 + 1;
    }
}

// 640 x 400, 16 colours: a sunset over mountains and a lake.
magenc::Picture draw_sunset() {
    Canvas c(640, 400, false);
    const int sky[6][3] = {{16, 24, 72},   {56, 40, 120},  {120, 56, 136},
                           {200, 88, 112}, {240, 144, 80}, {252, 204, 112}};
    for (int i = 0; i < 6; ++i) c.colour(1 + i, sky[i][0], sky[i][1], sky[i][2]);
    c.colour(7, 255, 236, 176);  // sun
    c.colour(8, 255, 255, 232);  // sun core
    c.colour(9, 104, 64, 120);   // far mountains
    c.colour(10, 64, 40, 88);    // far mountains, shade
    c.colour(11, 24, 40, 32);    // near hills, dark
    c.colour(12, 48, 88, 48);    // near hills
    c.colour(13, 16, 24, 56);    // water
    c.colour(14, 96, 64, 112);   // water, light
    c.colour(15, 255, 255, 255);

    const int horizon = 270;
    const double sun_x = 440, sun_y = 214;
    auto sky_level = [&](double x, double y) {
        const double d = std::hypot(x - sun_x, (y - sun_y) * 1.4);
        return 5.0 * std::pow(y / horizon, 1.3) + 1.6 * std::exp(-d / 110);
    };
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(sky_level(x, y), 1, 6, x, y));
    c.ellipse(sun_x, sun_y, 36, 36, 7);
    c.ellipse(sun_x, sun_y, 26, 26, 8);

    // Far mountains: a ridge of sine waves, shaded towards their foot.
    for (int x = 0; x < 640; ++x) {
        const double ridge = 200 - 34 * std::sin(x / 83.0) - 20 * std::sin(x / 31.0 + 1) -
                             8 * std::sin(x / 11.0 + 2);
        for (int y = int(ridge); y < horizon; ++y) {
            const double depth = (y - ridge) / (horizon - ridge + 1);
            c.set(x, y, ramp(1.0 - depth + 0.3 * std::sin(x / 17.0), 9, 2, x, y) == 9 ? 10 : 9);
        }
    }
    // The lake: the sky mirrored, broken into ripples, with the sun's glitter.
    for (int y = horizon; y < 400; ++y) {
        const double mirror = 2 * horizon - y - 1;
        const double wave = std::sin(y * y / 90.0);
        for (int x = 0; x < 640; ++x) {
            const double shift = 6 * std::sin(y / 3.0 + x / 40.0);
            double level = sky_level(x + shift, std::max(0.0, mirror)) - 0.8;
            int index = ramp(level, 1, 6, x, y);
            if (wave > 0.75) index = 13;
            const double glitter = std::abs(x + shift - sun_x) - 40 * (y - horizon) / 130.0 - 30;
            if (glitter < 0 && wave < 0.2 && wave > -0.6) index = (wave > -0.2) ? 7 : 6;
            if (wave > 0.55 && wave <= 0.75) index = 14;
            c.set(x, y, index);
        }
    }
    // Near hills at both sides, in front of the lake.
    for (int x = 0; x < 640; ++x) {
        const double left = 290 + x * 0.45 + 10 * std::sin(x / 23.0);
        const double right = 290 + (639 - x) * 0.55 + 8 * std::sin(x / 19.0 + 1);
        const double top = std::min(left, right);
        for (int y = std::max(horizon - 20, int(top)); y < 400; ++y) {
            const double light = 1.2 - (y - top) / 50.0 + 0.4 * std::sin(x / 7.0 + y / 5.0);
            c.set(x, y, ramp(light, 11, 2, x, y));
        }
    }
    // A few birds.
    const int birds[4][2] = {{160, 90}, {182, 80}, {205, 96}, {520, 60}};
    for (const auto& b : birds)
        for (int i = -5; i <= 5; ++i) c.set(b[0] + i, b[1] - (5 - std::abs(i)) / 2, 11);
    c.picture.comment = sunset_comment;
    return c.picture;
}

// 640 x 480, 256 colours: shaded spheres over a chequered floor.
magenc::Picture draw_spheres() {
    Canvas c(640, 480, true);
    const int horizon = 300;
    for (int i = 0; i < 64; ++i) {  // sky, 1-64
        const double t = i / 63.0;
        c.colour(1 + i, int(20 + 200 * t * t), int(30 + 150 * t), int(90 + 150 * t));
    }
    for (int shade = 0; shade < 8; ++shade) {  // floor, 65-80: two tiles, 8 distances
        const double f = 1.0 - shade / 10.0;
        c.colour(65 + shade, int(230 * f), int(220 * f), int(200 * f));
        c.colour(73 + shade, int(60 * f + 30), int(90 * f + 20), int(120 * f + 30));
    }
    const int hues[4][3] = {{230, 40, 40}, {40, 210, 70}, {50, 90, 240}, {240, 190, 40}};
    for (int s = 0; s < 4; ++s)  // sphere ramps, 81-240
        for (int i = 0; i < 40; ++i) {
            const double t = i / 39.0;
            const double base = std::min(1.0, t * 1.25), white = std::max(0.0, t - 0.8) * 5;
            int rgb[3];
            for (int k = 0; k < 3; ++k) rgb[k] = int(hues[s][k] * base * (1 - white) + 255 * white);
            c.colour(81 + 40 * s + i, rgb[0], rgb[1], rgb[2]);
        }
    for (int i = 0; i < 15; ++i) c.colour(241 + i, 16 + 8 * i, 16 + 8 * i, 24 + 8 * i);

    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, 1 + y * 64 / horizon);
    for (int y = horizon; y < 480; ++y) {
        const double z = 4000.0 / (y - horizon + 8);  // distance of the floor row
        const int shade = std::min(7, int(z / 60));
        for (int x = 0; x < 640; ++x) {
            const double wx = (x - 320) * z / 400;
            const bool dark = (int(std::floor(wx / 40)) + int(std::floor(z / 40))) & 1;
            c.set(x, y, (dark ? 73 : 65) + shade);
        }
    }
    struct Sphere {
        double x, y, r;
    };
    const Sphere spheres[4] = {{140, 300, 80}, {300, 350, 100}, {470, 290, 70}, {570, 390, 55}};
    for (const Sphere& s : spheres)  // shadows
        for (int y = int(s.y + s.r * 0.6); y < int(s.y + s.r * 1.2); ++y)
            for (int x = int(s.x - s.r * 1.1); x < int(s.x + s.r * 1.3); ++x) {
                const double u = (x - s.x - s.r * 0.1) / (s.r * 1.15);
                const double v = (y - s.y - s.r * 0.9) / (s.r * 0.28);
                if (u * u + v * v < 1 && y >= horizon && y < 480)
                    c.set(x, y, 241 + (c.get(std::clamp(x, 0, 639), y) >= 73 ? 0 : 3));
            }
    const double lx = -0.5, ly = -0.6, lz = 0.62;  // towards the light
    for (int i = 0; i < 4; ++i) {
        const Sphere& s = spheres[i];
        for (int y = int(s.y - s.r); y <= int(s.y + s.r); ++y)
            for (int x = int(s.x - s.r); x <= int(s.x + s.r); ++x) {
                const double nx = (x + 0.5 - s.x) / s.r, ny = (y + 0.5 - s.y) / s.r;
                const double nn = nx * nx + ny * ny;
                if (nn > 1) continue;
                const double nz = std::sqrt(1 - nn);
                const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
                const double highlight = std::pow(std::max(0.0, 2 * diffuse * nz - lz), 24);
                const double light = std::min(1.0, 0.12 + 0.7 * diffuse + 0.5 * highlight);
                c.set(x, y, 81 + 40 * i + int(light * 39 + 0.5));
            }
    }
    c.picture.comment = spheres_comment;
    return c.picture;
}

// 640 x 200 rows shown twice, 16 colours: colour bars, dithered
// gradients and rings that look round on the screen.
magenc::Picture draw_bars() {
    Canvas c(640, 200, false);
    c.picture.line_200 = true;
    // The eight digital colours (bit 0 blue, bit 1 red, bit 2 green), then
    // their light versions, entry 8 a mid grey.
    for (int i = 0; i < 8; ++i)
        c.colour(i, (i & 2) ? 200 : 0, (i & 4) ? 200 : 0, (i & 1) ? 200 : 0);
    c.colour(8, 100, 100, 100);
    for (int i = 9; i < 16; ++i)
        c.colour(i, (i & 2) ? 255 : 90, (i & 4) ? 255 : 90, (i & 1) ? 255 : 90);
    for (int i = 0; i < 16; ++i) c.rect(40 * i, 0, 40 * i + 39, 39, i);
    // Gradients: black to white through 0, 8, 7, 15, and black to red to light red.
    const int greys[4] = {0, 8, 7, 15};
    for (int y = 44; y < 72; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, greys[ramp(x * 3.0 / 639, 0, 4, x, y)]);
    const int reds[3] = {0, 2, 10};
    const int blues[3] = {0, 1, 9};
    for (int y = 72; y < 100; ++y)
        for (int x = 0; x < 640; ++x)
            c.set(x, y, (x < 320 ? reds : blues)[ramp((x % 320) * 2.0 / 319, 0, 3, x, y)]);
    // Rings: radius r across, r / 2 down.
    c.rect(0, 104, 639, 199, 8);
    for (int r = 48; r > 0; r -= 8) c.ellipse(160, 152, r * 2, r, (r / 8) % 2 ? 14 : 1);
    for (int r = 48; r > 0; r -= 12) c.ellipse(480, 152, r * 2, r, r == 48 ? 15 : (r / 12) + 9);
    // A chequer of squares 16 across and 8 down, square on the screen.
    for (int y = 112; y < 192; ++y)
        for (int x = 288; x < 352; ++x) c.set(x, y, ((x / 16) + (y / 8)) % 2 ? 15 : 0);
    c.picture.comment = bars200_comment;
    return c.picture;
}

// 1024 x 768, 16 colours: a panorama with a ruler, to show the portions.
magenc::Picture draw_wide() {
    Canvas c(1024, 768, false);
    for (int i = 0; i < 8; ++i)  // plasma ramp 1-8: deep blue to pale green
        c.colour(1 + i, 10 + 14 * i, 20 + 28 * i, 80 + 16 * i);
    c.colour(9, 220, 40, 40);
    c.colour(10, 120, 16, 24);
    c.colour(11, 250, 220, 60);
    c.colour(12, 230, 130, 30);
    c.colour(13, 60, 200, 80);
    c.colour(14, 20, 100, 40);
    c.colour(15, 255, 255, 255);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const double v = std::sin(x / 97.0) + std::sin(y / 71.0 + 1) +
                             std::sin((x + y) / 131.0) +
                             std::sin(std::hypot(x - 512, y - 384) / 53.0);
            c.set(x, y, ramp((v + 4) * 7 / 8, 1, 8, x, y));
        }
    // Left: a red disc; centre: a yellow square; right: a green triangle.
    c.ellipse(180, 420, 150, 150, 10);
    c.ellipse(170, 410, 136, 136, 9);
    c.rect(412, 280, 612, 560, 12);
    c.rect(424, 292, 600, 548, 11);
    for (int y = 270; y < 570; ++y) {
        const int half = (y - 270) / 2;
        for (int x = 860 - half; x <= 860 + half; ++x) c.set(x, y, y > 556 ? 14 : 13);
    }
    // Ruler along the top: the thirds in red, yellow and green, a tick
    // every 32 pixels, the x position every 128.
    for (int x = 0; x < 1024; ++x) c.rect(x, 0, x, 15, x < 341 ? 10 : x < 683 ? 12 : 14);
    c.rect(0, 16, 1023, 63, 0);
    for (int x = 0; x < 1024; x += 32) c.rect(x, 16, x + 1, x % 128 ? 23 : 31, 15);
    c.rect(1022, 16, 1023, 31, 15);
    for (int x = 0; x < 1024; x += 128) number(c, x + 4, 36, x, 10, 15);
    c.picture.comment = wide_comment;
    return c.picture;
}

// 640 x 960, 16 colours: from the sky down to the sea floor, to show the
// scrolling.
magenc::Picture draw_tall() {
    Canvas c(640, 960, false);
    const int sky[4][3] = {{40, 90, 200}, {90, 150, 230}, {160, 200, 245}, {220, 235, 250}};
    for (int i = 0; i < 4; ++i) c.colour(1 + i, sky[i][0], sky[i][1], sky[i][2]);
    const int sea[6][3] = {{120, 220, 230}, {40, 170, 200}, {20, 110, 170},
                           {10, 60, 130},   {8, 30, 80},    {4, 12, 40}};
    for (int i = 0; i < 6; ++i) c.colour(5 + i, sea[i][0], sea[i][1], sea[i][2]);
    c.colour(11, 250, 140, 30);   // fish
    c.colour(12, 250, 230, 80);   // fish stripes
    c.colour(13, 200, 170, 110);  // sand
    c.colour(14, 140, 110, 70);   // sand, shade
    c.colour(15, 255, 255, 255);
    const int surface = 360, floor_top = 880;
    for (int y = 0; y < surface; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(y * 3.0 / surface, 1, 4, x, y));
    const double clouds[5][3] = {
        {150, 90, 40}, {210, 80, 55}, {270, 95, 38}, {470, 170, 45}, {530, 160, 32}};
    for (const auto& k : clouds) c.ellipse(k[0], k[1], k[2] * 1.6, k[2] * 0.8, 15);
    for (int y = surface; y < 960; ++y)
        for (int x = 0; x < 640; ++x) {
            const double wave = 4 * std::sin(x / 29.0 + y / 13.0);
            c.set(x, y, ramp((y + wave - surface) * 5.0 / (floor_top - surface), 5, 6, x, y));
        }
    for (int x = 0; x < 640; ++x)
        c.rect(x, surface, x, surface + 2 + int(2 * std::sin(x / 9.0)), 15);
    for (int x = 0; x < 640; ++x) {
        const double top = floor_top + 18 * std::sin(x / 61.0) + 7 * std::sin(x / 17.0);
        for (int y = int(top); y < 960; ++y)
            c.set(x, y, ramp(1.4 - (y - top) / 40.0, 13, 2, x, y) == 13 ? 14 : 13);
    }
    // Fish: a body, a tail and a stripe.
    const int fish[5][3] = {
        {420, 470, 1}, {180, 560, -1}, {300, 640, 1}, {500, 720, -1}, {120, 800, 1}};
    for (const auto& f : fish) {
        c.ellipse(f[0], f[1], 34, 16, 11);
        for (int i = 0; i < 24; ++i)
            c.rect(f[0] - f[2] * (30 + i), f[1] - i / 2, f[0] - f[2] * (30 + i), f[1] + i / 2, 11);
        c.rect(f[0] - 4, f[1] - 14, f[0] + 2, f[1] + 14, 12);
        c.ellipse(f[0] + f[2] * 20, f[1] - 4, 3, 3, 0);
    }
    for (int i = 0; i < 12; ++i) {  // bubbles
        const double bx = 440 + 10 * std::sin(i * 1.7), by = 450 - i * 28.0 + 360;
        c.ellipse(bx, by, 3 + i % 3, 3 + i % 3, 15);
    }
    // Ruler on the left: a tick every 40 rows, the y position every 120.
    for (int y = 0; y < 960; y += 40) c.rect(0, y, y % 120 ? 7 : 15, y + 1, y < surface ? 0 : 15);
    for (int y = 120; y < 960; y += 120) number(c, 20, y - 10, y, 8, y < surface ? 0 : 15);
    c.picture.comment = tall_comment;
    return c.picture;
}

// 640 x 400, 16 colours, "MAKI01A ": a city at night under a starry sky
// and the moon, its lit windows mirrored in the river.  Flat areas repeat
// the row two above and need no pixel bytes.
magenc::Picture draw_night() {
    Canvas c(640, 400, false);
    const int sky[4][3] = {{4, 6, 24}, {10, 16, 48}, {22, 30, 80}, {44, 48, 110}};
    for (int i = 0; i < 4; ++i) c.colour(1 + i, sky[i][0], sky[i][1], sky[i][2]);
    c.colour(5, 250, 244, 210);   // moon, stars
    c.colour(6, 160, 160, 150);   // moon shade
    c.colour(7, 20, 22, 34);      // far buildings
    c.colour(8, 34, 36, 52);      // near buildings
    c.colour(9, 255, 210, 90);    // window light
    c.colour(10, 255, 150, 60);   // warm window
    c.colour(11, 120, 200, 255);  // cool window
    c.colour(12, 8, 12, 30);      // river
    c.colour(13, 30, 40, 80);     // river ripple
    c.colour(14, 230, 40, 40);    // beacon
    c.colour(15, 255, 255, 255);

    const int skyline = 300;
    for (int y = 0; y < skyline; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(3.0 * y / skyline, 1, 4, x, y));
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345;
        return int((seed >> 16) % uint32_t(range));
    };
    for (int i = 0; i < 140; ++i) {
        const int x = next(640), y = next(220);
        c.set(x, y, i % 9 == 0 ? 15 : 5);
        if (i % 23 == 0) {  // a bright star's cross
            c.rect(x - 1, y, x + 1, y, 5);
            c.rect(x, y - 1, x, y + 1, 5);
        }
    }
    c.ellipse(520, 70, 34, 34, 5);
    c.ellipse(506, 62, 7, 6, 6);
    c.ellipse(532, 84, 5, 4, 6);
    c.ellipse(536, 58, 3, 3, 6);

    // Far buildings, then near ones with rows of windows.
    for (int x = 0; x < 640;) {
        const int w = 24 + next(40), h = 60 + next(110);
        c.rect(x, skyline - h, x + w - 1, skyline - 1, 7);
        x += w - 6;
    }
    for (int x = -10; x < 640;) {
        const int w = 40 + next(50), h = 40 + next(150);
        const int top = skyline - h;
        c.rect(x, top, x + w - 1, skyline - 1, 8);
        if (h > 150) {  // a mast with a beacon
            c.rect(x + w / 2 - 1, top - 18, x + w / 2, top - 1, 8);
            c.set(x + w / 2, top - 19, 14);
        }
        const int light = 9 + next(3);
        for (int wy = top + 6; wy < skyline - 8; wy += 10)
            for (int wx = x + 5; wx < x + w - 8; wx += 9)
                if (next(5) != 0)
                    c.rect(wx, wy, wx + 4, wy + 5, next(7) == 0 ? 9 + next(3) : light);
        x += w + 4 + next(10);
    }
    // The river: the city mirrored, broken by ripples every few rows.
    for (int y = skyline; y < 400; ++y) {
        const int d = y - skyline;
        const int from = skyline - 1 - d * 3 / 2;
        const int shift = int(4 * std::sin(d * 0.35));
        for (int x = 0; x < 640; ++x) {
            int v = from >= 0 ? c.get(std::clamp(x + shift, 0, 639), from) : 12;
            const bool lit = v >= 9 && v <= 11;
            if (lit && d % 6 >= 3)
                v = 13;  // lights broken by the ripples
            else if (!lit)
                v = (d % 7 == 0 && (x / 16 + d) % 3 == 0) ? 13 : 12;
            c.set(x, y, v);
        }
    }
    c.picture.comment = night_text;
    return c.picture;
}

// 640 x 400, 16 colours, "MAKI01B ": a floor of glazed tiles in a border,
// the patterns repeating every four rows as the XOR of "MAKI01B " suits.
magenc::Picture draw_tiles() {
    Canvas c(640, 400, false);
    const int colours[16][3] = {{16, 16, 24},    {230, 220, 200}, {40, 90, 160},  {200, 70, 50},
                                {60, 140, 90},   {240, 190, 60},  {120, 60, 140}, {90, 180, 200},
                                {214, 204, 184}, {20, 50, 110},   {130, 40, 30},  {30, 90, 60},
                                {190, 130, 30},  {70, 30, 90},    {40, 120, 150}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) c.colour(i, colours[i][0], colours[i][1], colours[i][2]);
    const int tile = 40;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const int tx = x / tile, ty = y / tile;
            const int u = x % tile, v = y % tile;
            const int hue = 2 + (tx + 2 * ty) % 6;  // 2-7 and their darker 9-14
            int index;
            // Truchet quarter circles: arcs round two opposite corners.
            const bool flip = ((tx * 7 + ty * 13) % 5) < 2;
            const int cu = flip ? tile - u : u;
            const double r1 = std::hypot(cu, v), r2 = std::hypot(tile - cu, tile - v);
            const bool arc = std::abs(r1 - tile / 2.0) < 5 || std::abs(r2 - tile / 2.0) < 5;
            if (u == 0 || v == 0)
                index = 0;  // grout
            else if (arc)
                index = hue;
            else
                index = (v % 4 < 2) ? 1 : 8;  // glaze in stripes four rows apart
            c.set(x, y, index);
        }
    // A border of diamonds, light on dark, four rows to a step.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool edge = x < 16 || x >= 624 || y < 16 || y >= 384;
            if (!edge) continue;
            const int along = (x < 16 || x >= 624) ? y : x;
            const int across = (x < 16) ? x : (x >= 624) ? 639 - x : (y < 16) ? y : 399 - y;
            const bool diamond = std::abs(along % 16 - 8) + std::abs(across - 8) < 7;
            c.set(x, y, diamond ? 5 : (across % 4 < 2 ? 9 : 13));
        }
    // A medallion in the middle.
    for (int r = 96; r > 0; r -= 16) c.ellipse(320, 200, r, r, r % 32 ? 15 : 10 + (r / 32) % 5);
    c.ellipse(320, 200, 10, 10, 5);
    c.picture.comment = tiles_text;
    return c.picture;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool write_png(const std::string& path, const magenc::Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(p.width);
    image.height = uint32_t(p.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = uint32_t(p.palette.size());
    std::vector<uint8_t> colormap;
    for (const auto& e : p.palette) colormap.insert(colormap.end(), {e[1], e[0], e[2]});
    return png_image_write_to_file(&image, path.c_str(), 0, p.pixels.data(), 0, colormap.data());
}

}  // namespace

int main(int argc, char** argv) {
    std::string png_dir;
    if (argc == 4 && std::string(argv[2]) == "--png") png_dir = argv[3];
    if (argc != 2 && png_dir.empty()) {
        std::fputs("usage: make_samples DIR [--png PNGDIR]\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    struct Sample {
        const char* name;
        magenc::Picture (*draw)();
        char mki_kind;  // 0 for MAG, 'A' or 'B' for MKI
    };
    const Sample samples[] = {{"sunset", draw_sunset, 0}, {"spheres", draw_spheres, 0},
                              {"bars200", draw_bars, 0},  {"wide", draw_wide, 0},
                              {"tall", draw_tall, 0},     {"night", draw_night, 'A'},
                              {"tiles", draw_tiles, 'B'}};
    for (const Sample& s : samples) {
        const magenc::Picture picture = s.draw();
        std::vector<uint8_t> file;
        if (s.mki_kind) {
            magenc::MkiPicture mki;
            mki.kind_b = s.mki_kind == 'B';
            mki.palette = picture.palette;
            mki.pixels = picture.pixels;
            mki.text = picture.comment;
            file = magenc::encode_mki(mki);
        } else {
            file = magenc::encode(picture);
        }
        const std::string path = dir + "/" + s.name + (s.mki_kind ? ".mki" : ".mag");
        if (!write_file(path, file)) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %dx%d, %zu bytes\n", path.c_str(), picture.width, picture.height,
                    file.size());
        if (!png_dir.empty() && !write_png(png_dir + "/" + s.name + ".png", picture)) {
            std::fprintf(stderr, "make_samples: cannot write the PNG of %s\n", s.name);
            return 1;
        }
    }
    return 0;
}
