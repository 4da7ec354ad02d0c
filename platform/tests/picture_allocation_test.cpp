// Pictures whose headers claim large sizes that their bytes cannot fill
// fail without the picture ever being allocated. The largest single
// allocation is watched through the program's own operator new (this test
// binary only).
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

void* Allocate(size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orvix {
namespace {

// "GIF89a", a 35075 x 1616 screen (57 Mpixel, inside the limits) with a
// two-colour table, then no image: a comment, then the end or nothing.
std::vector<uint8_t> HugeScreenWithoutFrame(bool trailer) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 0x03, 0x89, 0x50, 0x06, 0x80, 0, 0,
                              0, 0, 0, 0xFF, 0xFF, 0xFF, 0x21, 0xFE, 16};
    for (int i = 0; i < 16; ++i) g.push_back('x');
    g.push_back(0);
    if (trailer) g.push_back(';');
    return g;
}

// A TGA of 3855 x 3855 (type 2 raw or 10 run-length, 24 bits) followed by
// 100 bytes of pixels.
std::vector<uint8_t> LargeTga(uint8_t type) {
    std::vector<uint8_t> t = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0x0F, 0x0F, 24, 0};
    t.resize(t.size() + 100, 0x0F);
    return t;
}

TEST(PictureAllocationTest, ClaimedSizesTheBytesCannotFillAreRefusedBeforeAllocating) {
    struct Case { const char* name; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"GIF screen, no frame", HugeScreenWithoutFrame(true)},
        {"GIF screen, cut short", HugeScreenWithoutFrame(false)},
        {"TGA raw", LargeTga(2)},
        {"TGA run-length", LargeTga(10)},
    };
    for (const Case& c : cases) {
        Picture picture;
        std::string error;
        g_largest = 0;
        g_watching = true;
        const bool decoded = picture.Decode(c.bytes, &error);
        g_watching = false;
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_LT(g_largest.load(), size_t(1) << 20) << c.name;
    }
}

}  // namespace
}  // namespace orvix
