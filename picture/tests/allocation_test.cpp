// SPDX-License-Identifier: GPL-3.0-or-later
// A decode allocates nothing but the picture's own buffers: its indices,
// its palette and the header's texts that do not fit in a string itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

// AddressSanitizer keeps operator new for itself: there the count is not
// taken.
#if defined(__SANITIZE_ADDRESS__)
#define QUELO_COUNT_ALLOCATIONS 0
#else
#define QUELO_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> allocations{0};
}

#if QUELO_COUNT_ALLOCATIONS
// GCC takes the free of a replaced operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using namespace picture_test;

long owned_buffers(const picture::Picture& p) {
    const std::string empty;
    long count = 2;  // indices, palette
    for (const std::string* s : {&p.header.machine, &p.header.user, &p.header.comment,
                                 &p.header.user_utf8, &p.header.comment_utf8})
        if (s->capacity() > empty.capacity()) ++count;
    return count;
}

TEST(Allocations, OnlyThePicturesOwn) {
    if (!QUELO_COUNT_ALLOCATIONS) GTEST_SKIP() << "operator new is AddressSanitizer's here";
    magenc::Picture mag16 = test_picture(3, 0, 640, 400, false);
    mag16.comment = "a comment long enough to live outside the string \x83\x52\x83\x81";
    magenc::Picture mag256 = test_picture(0, 0, 1024, 1024, true);
    mag256.user = "";
    magenc::MkiPicture mki = test_mki(true);
    mki.text = "short";
    for (const std::vector<uint8_t>& file :
         {magenc::encode(mag16), magenc::encode(mag256), magenc::encode_mki(mki)}) {
        picture::Picture out;
        const long before = allocations.load();
        picture::Result r = picture::decode(file.data(), file.size(), &out);
        const long made = allocations.load() - before;
        ASSERT_TRUE(r) << r.message;
        EXPECT_EQ(made, owned_buffers(out));
    }
}

}  // namespace
