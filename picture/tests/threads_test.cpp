// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes on several threads at once give each thread its own picture:
// nothing is shared between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

TEST(Threads, DecodesAtOnceStayApart) {
    struct Job {
        std::vector<uint8_t> file;
        std::vector<uint8_t> pixels;
        std::string comment_utf8;
        int wrong = 0;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 4; ++i) {
        magenc::Picture p =
            test_picture(int16_t(i * 3), 0, 200 + 17 * i, 120, i % 2 == 1, uint32_t(i));
        p.comment =
            std::string(size_t(i + 1), '\x82') + "\xa0";  // pairs of 82h, then あ or a lone A0h
        jobs.push_back({magenc::encode(p), p.pixels, {}, 0});
    }
    magenc::MkiPicture m = test_mki(true, 77);
    m.text = "mki";
    jobs.push_back({magenc::encode_mki(m), m.pixels, {}, 0});
    // Cut short in the middle of its pixel data (the file's last stream,
    // whose size the header's bytes 28-31 give), which leaves its first
    // quarter whole: the damaged reading must not leak into the others.
    Job cut = jobs[0];
    const size_t h =
        size_t(std::find(cut.file.begin(), cut.file.end(), 0x1A) - cut.file.begin()) + 1;
    size_t pixel_size = 0;
    for (int i = 3; i >= 0; --i) pixel_size = pixel_size << 8 | cut.file[h + 28 + i];
    cut.file.resize(cut.file.size() - pixel_size / 2);
    jobs.push_back(cut);

    std::vector<std::thread> threads;
    for (Job& job : jobs) {
        threads.emplace_back([&job] {
            for (int round = 0; round < 30; ++round) {
                picture::Picture out;
                if (!picture::decode(job.file.data(), job.file.size(), &out)) {
                    ++job.wrong;
                    continue;
                }
                const bool cut_short = out.damaged;
                const size_t whole = cut_short ? job.pixels.size() / 4 : job.pixels.size();
                if (out.indices.size() != job.pixels.size() ||
                    !std::equal(job.pixels.begin(), job.pixels.begin() + long(whole),
                                out.indices.begin()))
                    ++job.wrong;
                if (round == 0) job.comment_utf8 = out.header.comment_utf8;
                if (out.header.comment_utf8 != job.comment_utf8) ++job.wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].wrong, 0) << "job " << i;
    EXPECT_EQ(jobs[0].comment_utf8, "あ");
    EXPECT_EQ(jobs[1].comment_utf8, "ｂ\xef\xbf\xbd");  // 82h 82h, then A0h alone
    EXPECT_EQ(jobs[2].comment_utf8, "ｂあ");
    EXPECT_EQ(jobs[4].comment_utf8, "mki");
}

}  // namespace
