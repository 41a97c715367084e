// SPDX-License-Identifier: GPL-3.0-or-later
// make_samples: draws the bundled sample pictures and writes them as MAG
// and MKI files into the directory given on the command line:
//   make_samples DIR [--png PNGDIR]
// With --png each picture is also written as an indexed PNG, to look at.
// Everything is drawn here from simple shapes, gradients and sums of sine
// waves; 16-colour gradients use a 4 x 4 ordered dither between palette
// entries.  The arithmetic is whole-number (fixed point, Fix below), so that
// every build on every machine draws the same bytes.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/magenc/magenc.h"

namespace {

// A number with 16 bits of fraction, in 64 bits.
struct Fix {
    int64_t raw = 0;
    constexpr Fix() = default;
    constexpr Fix(int v) : raw(int64_t(v) * 65536) {}
    static constexpr Fix of_raw(int64_t r) {
        Fix f;
        f.raw = r;
        return f;
    }
    constexpr int trunc() const { return int(raw / 65536); }  // toward 0, as a cast
    constexpr int floor() const { return int(raw >> 16); }
    constexpr Fix operator-() const { return of_raw(-raw); }
    friend constexpr Fix operator+(Fix a, Fix b) { return of_raw(a.raw + b.raw); }
    friend constexpr Fix operator-(Fix a, Fix b) { return of_raw(a.raw - b.raw); }
    friend constexpr Fix operator*(Fix a, Fix b) { return of_raw(a.raw * b.raw >> 16); }
    friend constexpr Fix operator/(Fix a, Fix b) { return of_raw(a.raw * 65536 / b.raw); }
    friend constexpr Fix operator/(Fix a, int b) { return of_raw(a.raw / b); }
    friend constexpr bool operator<(Fix a, Fix b) { return a.raw < b.raw; }
    friend constexpr bool operator>(Fix a, Fix b) { return a.raw > b.raw; }
    friend constexpr bool operator<=(Fix a, Fix b) { return a.raw <= b.raw; }
    friend constexpr bool operator>=(Fix a, Fix b) { return a.raw >= b.raw; }
};

// n / d as a Fix: the decimal constants of the drawings.
constexpr Fix fx(int n, int d = 1) {
    return Fix::of_raw(int64_t(n) * 65536 / d);
}

constexpr Fix fabs(Fix a) {
    return a.raw < 0 ? -a : a;
}
// By value, where std::min and std::max give a reference (to a temporary).
constexpr Fix fmin(Fix a, Fix b) {
    return b < a ? b : a;
}
constexpr Fix fmax(Fix a, Fix b) {
    return a < b ? b : a;
}

constexpr int64_t pi_raw = 205887;  // pi x 65536

Fix fsin(Fix x) {
    int64_t a = x.raw % (2 * pi_raw);
    if (a > pi_raw) a -= 2 * pi_raw;
    if (a < -pi_raw) a += 2 * pi_raw;
    if (a > pi_raw / 2) a = pi_raw - a;
    if (a < -pi_raw / 2) a = -pi_raw - a;
    // x - x^3/3! + x^5/5! - ..., to x^11: within 1/65536 on [-pi/2, pi/2].
    const int64_t a2 = a * a >> 16;
    int64_t term = a, sum = a;
    for (int k = 2; k <= 10; k += 2) {
        term = -(term * a2 >> 16) / (k * (k + 1));
        sum += term;
    }
    return Fix::of_raw(sum);
}

// e^x: 2 to the power x / ln 2, its fraction by a series.
Fix fexp(Fix x) {
    const int64_t y = x.raw * 94548 >> 16;  // x log2(e)
    const int64_t whole = y >> 16, fraction = y - (whole << 16);
    const int64_t t = fraction * 45426 >> 16;  // fraction ln 2
    int64_t term = 65536, sum = 65536;
    for (int k = 1; k <= 7; ++k) {
        term = (term * t >> 16) / k;
        sum += term;
    }
    if (whole >= 0) return Fix::of_raw(whole > 30 ? INT64_MAX / 2 : sum << whole);
    return Fix::of_raw(whole < -40 ? 0 : sum >> -whole);
}

// ln x for x > 0: x = m 2^k with m in [1, 2), ln m = 2 atanh((m - 1) / (m + 1)).
Fix flog(Fix x) {
    int64_t m = x.raw;
    int k = 0;
    while (m >= 2 * 65536) m >>= 1, ++k;
    while (m < 65536) m <<= 1, --k;
    const int64_t s = (m - 65536) * 65536 / (m + 65536), s2 = s * s >> 16;
    int64_t power = s, sum = 0;
    for (int n = 1; n <= 11; n += 2) {
        sum += power / n;
        power = power * s2 >> 16;
    }
    return Fix::of_raw(2 * sum + int64_t(k) * 45426);
}

// x to the power p, for x >= 0.
Fix fpow(Fix x, Fix p) {
    return x.raw <= 0 ? Fix() : fexp(p * flog(x));
}

Fix fsqrt(Fix x) {
    if (x.raw <= 0) return Fix();
    // The root of x.raw x 65536, bit by bit.
    uint64_t rest = uint64_t(x.raw) << 16, root = 0, bit = uint64_t(1) << 62;
    while (bit > rest) bit >>= 2;
    for (; bit != 0; bit >>= 2) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return Fix::of_raw(int64_t(root));
}

Fix fhypot(Fix a, Fix b) {
    return fsqrt(a * a + b * b);
}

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
    void ellipse(Fix cx, Fix cy, Fix rx, Fix ry, int index) {
        for (int y = (cy - ry).trunc() - 1; y <= (cy + ry).trunc() + 1; ++y)
            for (int x = (cx - rx).trunc() - 1; x <= (cx + rx).trunc() + 1; ++x) {
                const Fix u = (Fix(x) + fx(1, 2) - cx) / rx, v = (Fix(y) + fx(1, 2) - cy) / ry;
                if (u * u + v * v <= 1) set(x, y, index);
            }
    }
};

const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette entry first + t, t running from 0 to count - 1 and dithered
// between neighbouring entries at pixel (x, y).
int ramp(Fix t, int first, int count, int x, int y) {
    t = fmin(fmax(t, 0), count - 1);
    int level = t.trunc();
    const Fix fraction = t - level;
    if (level < count - 1 && fraction * 16 > Fix(bayer[y & 3][x & 3]) + fx(1, 2)) ++level;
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
    const Fix sun_x = 440, sun_y = 214;
    auto sky_level = [&](Fix x, Fix y) {
        const Fix d = fhypot(x - sun_x, (y - sun_y) * fx(14, 10));
        return 5 * fpow(y / horizon, fx(13, 10)) + fx(16, 10) * fexp(-d / 110);
    };
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(sky_level(x, y), 1, 6, x, y));
    c.ellipse(sun_x, sun_y, 36, 36, 7);
    c.ellipse(sun_x, sun_y, 26, 26, 8);

    // Far mountains: a ridge of sine waves, shaded towards their foot.
    for (int x = 0; x < 640; ++x) {
        const Fix ridge =
            200 - 34 * fsin(Fix(x) / 83) - 20 * fsin(Fix(x) / 31 + 1) - 8 * fsin(Fix(x) / 11 + 2);
        for (int y = ridge.trunc(); y < horizon; ++y) {
            const Fix depth = (y - ridge) / (horizon - ridge + 1);
            c.set(x, y, ramp(1 - depth + fx(3, 10) * fsin(Fix(x) / 17), 9, 2, x, y) == 9 ? 10 : 9);
        }
    }
    // The lake: the sky mirrored, broken into ripples, with the sun's glitter.
    for (int y = horizon; y < 400; ++y) {
        const Fix mirror = 2 * horizon - y - 1;
        const Fix wave = fsin(Fix(y * y) / 90);
        for (int x = 0; x < 640; ++x) {
            const Fix shift = 6 * fsin(Fix(y) / 3 + Fix(x) / 40);
            const Fix level = sky_level(x + shift, fmax(0, mirror)) - fx(8, 10);
            int index = ramp(level, 1, 6, x, y);
            if (wave > fx(75, 100)) index = 13;
            const Fix glitter = fabs(x + shift - sun_x) - Fix(40 * (y - horizon)) / 130 - 30;
            if (glitter < 0 && wave < fx(2, 10) && wave > fx(-6, 10))
                index = (wave > fx(-2, 10)) ? 7 : 6;
            if (wave > fx(55, 100) && wave <= fx(75, 100)) index = 14;
            c.set(x, y, index);
        }
    }
    // Near hills at both sides, in front of the lake.
    for (int x = 0; x < 640; ++x) {
        const Fix left = 290 + x * fx(45, 100) + 10 * fsin(Fix(x) / 23);
        const Fix right = 290 + (639 - x) * fx(55, 100) + 8 * fsin(Fix(x) / 19 + 1);
        const Fix top = fmin(left, right);
        for (int y = std::max(horizon - 20, top.trunc()); y < 400; ++y) {
            const Fix light =
                fx(12, 10) - (y - top) / 50 + fx(4, 10) * fsin(Fix(x) / 7 + Fix(y) / 5);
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
        const Fix t = Fix(i) / 63;
        c.colour(1 + i, (20 + 200 * t * t).trunc(), (30 + 150 * t).trunc(), (90 + 150 * t).trunc());
    }
    for (int shade = 0; shade < 8; ++shade) {  // floor, 65-80: two tiles, 8 distances
        const Fix f = 1 - Fix(shade) / 10;
        c.colour(65 + shade, (230 * f).trunc(), (220 * f).trunc(), (200 * f).trunc());
        c.colour(73 + shade, (60 * f + 30).trunc(), (90 * f + 20).trunc(), (120 * f + 30).trunc());
    }
    const int hues[4][3] = {{230, 40, 40}, {40, 210, 70}, {50, 90, 240}, {240, 190, 40}};
    for (int s = 0; s < 4; ++s)  // sphere ramps, 81-240
        for (int i = 0; i < 40; ++i) {
            const Fix t = Fix(i) / 39;
            const Fix base = fmin(1, t * fx(125, 100));
            const Fix white = fmax(0, t - fx(8, 10)) * 5;
            int rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = (hues[s][k] * base * (1 - white) + 255 * white).trunc();
            c.colour(81 + 40 * s + i, rgb[0], rgb[1], rgb[2]);
        }
    for (int i = 0; i < 15; ++i) c.colour(241 + i, 16 + 8 * i, 16 + 8 * i, 24 + 8 * i);

    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 640; ++x) c.set(x, y, 1 + y * 64 / horizon);
    for (int y = horizon; y < 480; ++y) {
        const Fix z = Fix(4000) / (y - horizon + 8);  // distance of the floor row
        const int shade = std::min(7, (z / 60).trunc());
        for (int x = 0; x < 640; ++x) {
            const Fix wx = (x - 320) * z / 400;
            const bool dark = ((wx / 40).floor() + (z / 40).floor()) & 1;
            c.set(x, y, (dark ? 73 : 65) + shade);
        }
    }
    struct Sphere {
        Fix x, y, r;
    };
    const Sphere spheres[4] = {{140, 300, 80}, {300, 350, 100}, {470, 290, 70}, {570, 390, 55}};
    for (const Sphere& s : spheres)  // shadows
        for (int y = (s.y + s.r * fx(6, 10)).trunc(); y < (s.y + s.r * fx(12, 10)).trunc(); ++y)
            for (int x = (s.x - s.r * fx(11, 10)).trunc(); x < (s.x + s.r * fx(13, 10)).trunc();
                 ++x) {
                const Fix u = (x - s.x - s.r * fx(1, 10)) / (s.r * fx(115, 100));
                const Fix v = (y - s.y - s.r * fx(9, 10)) / (s.r * fx(28, 100));
                if (u * u + v * v < 1 && y >= horizon && y < 480)
                    c.set(x, y, 241 + (c.get(std::clamp(x, 0, 639), y) >= 73 ? 0 : 3));
            }
    const Fix lx = fx(-5, 10), ly = fx(-6, 10), lz = fx(62, 100);  // towards the light
    for (int i = 0; i < 4; ++i) {
        const Sphere& s = spheres[i];
        for (int y = (s.y - s.r).trunc(); y <= (s.y + s.r).trunc(); ++y)
            for (int x = (s.x - s.r).trunc(); x <= (s.x + s.r).trunc(); ++x) {
                const Fix nx = (x + fx(1, 2) - s.x) / s.r, ny = (y + fx(1, 2) - s.y) / s.r;
                const Fix nn = nx * nx + ny * ny;
                if (nn > 1) continue;
                const Fix nz = fsqrt(1 - nn);
                const Fix diffuse = fmax(0, nx * lx + ny * ly + nz * lz);
                const Fix shine = fmax(0, 2 * diffuse * nz - lz);
                Fix highlight = 1;  // shine to the power 24
                for (int k = 0; k < 24; ++k) highlight = highlight * shine;
                const Fix light = fmin(1, fx(12, 100) + fx(7, 10) * diffuse + fx(1, 2) * highlight);
                c.set(x, y, 81 + 40 * i + (light * 39 + fx(1, 2)).trunc());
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
        for (int x = 0; x < 640; ++x) c.set(x, y, greys[ramp(Fix(x * 3) / 639, 0, 4, x, y)]);
    const int reds[3] = {0, 2, 10};
    const int blues[3] = {0, 1, 9};
    for (int y = 72; y < 100; ++y)
        for (int x = 0; x < 640; ++x)
            c.set(x, y,
                  x < 320 ? reds[ramp(Fix(x * 2) / 319, 0, 3, x, y)]
                          : blues[ramp(Fix((x - 320) * 2) / 319, 0, 3, x, y)]);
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
            const Fix v = fsin(Fix(x) / 97) + fsin(Fix(y) / 71 + 1) + fsin(Fix(x + y) / 131) +
                          fsin(fhypot(x - 512, y - 384) / 53);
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
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(Fix(y * 3) / surface, 1, 4, x, y));
    const int clouds[5][3] = {
        {150, 90, 40}, {210, 80, 55}, {270, 95, 38}, {470, 170, 45}, {530, 160, 32}};
    for (const auto& k : clouds) c.ellipse(k[0], k[1], k[2] * fx(16, 10), k[2] * fx(8, 10), 15);
    for (int y = surface; y < 960; ++y)
        for (int x = 0; x < 640; ++x) {
            const Fix wave = 4 * fsin(Fix(x) / 29 + Fix(y) / 13);
            c.set(x, y, ramp((y + wave - surface) * 5 / (floor_top - surface), 5, 6, x, y));
        }
    for (int x = 0; x < 640; ++x)
        c.rect(x, surface, x, surface + 2 + (2 * fsin(Fix(x) / 9)).trunc(), 15);
    for (int x = 0; x < 640; ++x) {
        const Fix top = floor_top + 18 * fsin(Fix(x) / 61) + 7 * fsin(Fix(x) / 17);
        for (int y = top.trunc(); y < 960; ++y)
            c.set(x, y, ramp(fx(14, 10) - (y - top) / 40, 13, 2, x, y) == 13 ? 14 : 13);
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
        const Fix bx = 440 + 10 * fsin(i * fx(17, 10)), by = 450 - i * 28 + 360;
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
        for (int x = 0; x < 640; ++x) c.set(x, y, ramp(Fix(3 * y) / skyline, 1, 4, x, y));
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
        const int shift = (4 * fsin(d * fx(35, 100))).trunc();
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
            const Fix r1 = fhypot(cu, v), r2 = fhypot(tile - cu, tile - v);
            const bool arc = fabs(r1 - Fix(tile) / 2) < 5 || fabs(r2 - Fix(tile) / 2) < 5;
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
