// The cache of large pixel blocks, and the pictures made from it: reused memory never
// shows through as pixels.
#include "gdi_fixture.h"
#include "paint.h"
#include "pixel_store.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kLargeBlock = 3 * 1024 * 1024 + 123;

TEST(PixelBlocks, AReleasedLargeBlockIsHandedBackForTheSameSize) {
    pd::gdi::TrimPixelBlocks();
    void* first = pd::gdi::AcquirePixelBlock(kLargeBlock);
    ASSERT_NE(first, nullptr);
    pd::gdi::ReleasePixelBlock(first, kLargeBlock);
    EXPECT_EQ(pd::gdi::CachedPixelBytes(), kLargeBlock);
    void* again = pd::gdi::AcquirePixelBlock(kLargeBlock);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pd::gdi::CachedPixelBytes(), 0u);
    pd::gdi::ReleasePixelBlock(again, kLargeBlock);
    pd::gdi::TrimPixelBlocks();
    EXPECT_EQ(pd::gdi::CachedPixelBytes(), 0u);
}

// The address ranges of this process's mappings that ask for large pages.
std::vector<std::pair<uintptr_t, uintptr_t>> LargePageMappings() {
    std::vector<std::pair<uintptr_t, uintptr_t>> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    uintptr_t start = 0, end = 0;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> a >> dash >> b && dash == '-') {
            start = uintptr_t(a);
            end = uintptr_t(b);
        } else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) {
            found.emplace_back(start, end);
        }
    }
    return found;
}

// A picture-sized block asks for large pages over the whole large pages inside it, and for
// nothing beside it.
TEST(PixelBlocks, APictureSizedBlockAsksForLargePagesWithinItself) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the system has no large pages to ask for";
    pd::gdi::TrimPixelBlocks();
    constexpr size_t kBytes = 12 * 1024 * 1024 + 5;
    auto* block = static_cast<unsigned char*>(pd::gdi::AcquirePixelBlock(kBytes));
    ASSERT_NE(block, nullptr);
    const auto first = reinterpret_cast<uintptr_t>(block), last = first + kBytes;
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t inside = (first + kLargePage - 1) & ~(kLargePage - 1);
    bool covered = false;
    for (const auto& [start, end] : LargePageMappings()) {
        if (end <= first - 64 || start >= last)
            continue;  // elsewhere
        EXPECT_GE(start, first - 64) << "advice reaches below the block";
        EXPECT_LE(end, last) << "advice reaches past the block";
        covered = covered || (start <= inside && end >= inside + 4 * kLargePage);
    }
    EXPECT_TRUE(covered) << "the block's large pages were not asked for";
    std::memset(block, 0x5A, kBytes);
    pd::gdi::ReleasePixelBlock(block, kBytes);
    pd::gdi::TrimPixelBlocks();
}

TEST(PixelBlocks, ABlockFarLargerThanTheRequestStaysCached) {
    pd::gdi::TrimPixelBlocks();
    void* large = pd::gdi::AcquirePixelBlock(4 * kLargeBlock);
    ASSERT_NE(large, nullptr);
    pd::gdi::ReleasePixelBlock(large, 4 * kLargeBlock);
    void* small = pd::gdi::AcquirePixelBlock(kLargeBlock);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, large);
    EXPECT_EQ(pd::gdi::CachedPixelBytes(), 4 * kLargeBlock);
    // Every byte asked for is usable.
    std::memset(small, 0x5A, kLargeBlock);
    pd::gdi::ReleasePixelBlock(small, kLargeBlock);
    pd::gdi::TrimPixelBlocks();
}

TEST(PixelBlocks, TheCacheKeepsToItsBounds) {
    pd::gdi::TrimPixelBlocks();
    constexpr size_t kBlock = 40u * 1024 * 1024;
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) {
        blocks.push_back(pd::gdi::AcquirePixelBlock(kBlock));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* b : blocks)
        pd::gdi::ReleasePixelBlock(b, kBlock);
    // At most 256 MB, in whole blocks.
    EXPECT_LE(pd::gdi::CachedPixelBytes(), 256u * 1024 * 1024);
    EXPECT_EQ(pd::gdi::CachedPixelBytes() % kBlock, 0u);
    EXPECT_GT(pd::gdi::CachedPixelBytes(), 0u);
    pd::gdi::TrimPixelBlocks();
    // Small blocks go straight back to the heap.
    void* tiny = pd::gdi::AcquirePixelBlock(100);
    ASSERT_NE(tiny, nullptr);
    pd::gdi::ReleasePixelBlock(tiny, 100);
    EXPECT_EQ(pd::gdi::CachedPixelBytes(), 0u);
}

// Each way of making a bitmap, after a white one of the same size was deleted: the new one
// is black all over.
TEST(PixelBlocks, ABitmapMadeFromReusedMemoryStartsBlack) {
    constexpr int kW = 701, kH = 517;
    struct Maker {
        const char* name;
        HBITMAP (*make)(HDC);
    };
    static const Maker kMakers[] = {
        {"compatible", [](HDC dc) { return CreateCompatibleBitmap(dc, kW, kH); }},
        {"device", [](HDC) { return CreateBitmap(kW, kH, 1, 32, nullptr); }},
        {"dib32",
         [](HDC dc) {
             BITMAPINFO info{};
             info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
             void* bits = nullptr;
             return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
         }},
        {"dib24",
         [](HDC dc) {
             BITMAPINFO info{};
             info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
             void* bits = nullptr;
             return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
         }},
    };
    DibCanvas screen(8, 8);
    for (const Maker& m : kMakers) {
        HDC dc = CreateCompatibleDC(screen.dc);
        for (int round = 0; round < 2; ++round) {
            HBITMAP bitmap = m.make(screen.dc);
            ASSERT_NE(bitmap, nullptr) << m.name;
            HGDIOBJ old = SelectObject(dc, bitmap);
            if (round == 1) {
                std::vector<uint32_t> pixels(size_t(kW) * kH, 0xABCDEF);
                BITMAPINFO info{};
                info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
                SelectObject(dc, old);
                ASSERT_EQ(GetDIBits(dc, bitmap, 0, kH, pixels.data(), &info, DIB_RGB_COLORS), kH) << m.name;
                size_t lit = 0;
                for (uint32_t p : pixels)
                    lit += (p & 0xFFFFFF) != 0;
                EXPECT_EQ(lit, 0u) << m.name;
                old = SelectObject(dc, bitmap);
            }
            ASSERT_TRUE(PatBlt(dc, 0, 0, kW, kH, WHITENESS)) << m.name;
            SelectObject(dc, old);
            DeleteObject(bitmap);
        }
        DeleteDC(dc);
    }
}

// A blit whose source runs past its bitmap reads black there, though the copy it works
// from reuses the memory of an earlier one that was all white.
TEST(PixelBlocks, ASourcePastItsBitmapReadsBlackOverReusedMemory) {
    constexpr int kW = 640, kH = 480, kDx = 50, kDy = 40;
    DibCanvas source(kW, kH), target(kW, kH);
    source.Fill(kWhite);
    for (int dx : {-kDx, kDx}) {
        target.Fill(kRed);
        ASSERT_TRUE(BitBlt(target.dc, 0, 0, kW, kH, source.dc, dx, kDy, SRCCOPY));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int sx = x + dx, sy = y + kDy;
                const bool inside = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                ASSERT_EQ(target.Rgb(x, y), inside ? kWhite : kBlack) << dx << " at " << x << "," << y;
            }
    }
}

uint32_t MixedXor(uint32_t p, uint32_t d) { return (p ^ d) & 0xFFFFFF; }

// Coverage masks whose covered runs start and end at every offset within and across eight-byte
// words, painted as a copy and as a mix, solid and patterned: exactly the pixels whose mask
// byte is 128 or more change, each as its operation says.
TEST(PixelBlocks, CoveredRunsArePaintedExactlyWhereTheMaskIsSet) {
    struct MaskCase {
        const char* name;
        uint8_t (*cover)(int x, int y, std::mt19937& rng);
    };
    static const MaskCase kMasks[] = {
        {"random bytes", [](int, int, std::mt19937& rng) { return uint8_t(rng()); }},
        {"threshold", [](int x, int y, std::mt19937&) { return uint8_t((x + y) % 3 == 0 ? 128 : 127); }},
        {"runs of every length", [](int x, int y, std::mt19937&) {
             // Runs of length y + 1 covered, then y + 2 bare.
             const int period = 2 * y + 3;
             return uint8_t(x % period <= y ? 255 : 0);
         }},
        {"long bare stretches", [](int x, int y, std::mt19937&) {
             // Bare runs of 35 (past four words) then six covered, shifted a pixel each row.
             return uint8_t((x + y) % 41 >= 35 ? 200 : 0);
         }},
        {"bare stretches past five words", [](int x, int y, std::mt19937&) {
             // Bare runs of 52 then nine covered, moved three pixels each row.
             return uint8_t((x + 3 * y) % 61 >= 52 ? 255 : 0);
         }},
        {"all covered", [](int, int, std::mt19937&) { return uint8_t(255); }},
        {"bare", [](int, int, std::mt19937&) { return uint8_t(0); }},
    };
    constexpr int kW = 67, kH = 19;
    std::mt19937 rng(42);
    DibCanvas canvas(kW, kH);
    auto dc = pd::gdi::GetDc(canvas.dc);
    ASSERT_TRUE(dc);
    pd::gdi::Paint hatched;
    hatched.none = false;
    hatched.solid = false;
    hatched.width = hatched.height = 8;
    hatched.org_x = 3;
    hatched.org_y = 5;
    for (int i = 0; i < 64; ++i)
        hatched.pixels.push_back(rng() & 0xFFFFFF);
    const pd::gdi::Paint solid = pd::gdi::SolidPaint(0x123456);
    for (const MaskCase& m : kMasks) {
        pd::gdi::Coverage c;
        c.x0 = 3;
        c.y0 = 1;
        c.width = 61;
        c.height = 17;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                c.mask.push_back(m.cover(x, y, rng));
        for (const pd::gdi::Paint* paint : {&solid, static_cast<const pd::gdi::Paint*>(&hatched)})
            for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        canvas.At(x, y) = rng() & 0xFFFFFF;
                std::vector<uint32_t> was(size_t(kW) * kH);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        was[size_t(y) * kW + x] = canvas.At(x, y);
                {
                    pd::gdi::Canvas target(*dc);
                    pd::gdi::PaintCoverage(target, c, *paint, rop2);
                }
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const uint32_t before = was[size_t(y) * kW + x];
                        const uint32_t p = paint->At(x, y);
                        const uint32_t want =
                            c.At(x, y) ? (rop2 == R2_COPYPEN ? p : MixedXor(p, before)) : before;
                        ASSERT_EQ(canvas.Rgb(x, y), want) << m.name << " solid " << paint->solid << " rop " << rop2
                                                          << " at " << x << "," << y;
                    }
            }
    }
}

// Runs of every length kind (vector steps and their tail, string stores of odd and even
// length, streaming stores before, between and after their whole cache lines) set and copy
// exactly their own pixels, from any start, and test their fourth bytes.
TEST(PixelBlocks, PixelRunsSetAndTestExactlyTheirOwnPixels) {
    constexpr uint32_t kAround = 0xA5A5A5A5, kValue = 0x00123456;
    for (const ptrdiff_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 256, 257, 1001, 1728}) {
        for (const ptrdiff_t start : {0, 1, 3, 7, 13}) {
            std::vector<uint32_t> streamed(size_t(start + n + 5), kAround);
            pd::gdi::FillPixelsStreaming(streamed.data() + start, n, kValue);
            pd::gdi::FinishStreamingFills();
            std::vector<uint32_t> row(size_t(start + n + 5), kAround);
            pd::gdi::FillPixels(row.data() + start, n, kValue);
            for (ptrdiff_t i = 0; i < ptrdiff_t(row.size()); ++i) {
                ASSERT_EQ(row[size_t(i)], i >= start && i < start + n ? kValue : kAround)
                    << "run of " << n << " from " << start << " at " << i;
                ASSERT_EQ(streamed[size_t(i)], row[size_t(i)])
                    << "streamed run of " << n << " from " << start << " at " << i;
            }
            EXPECT_FALSE(pd::gdi::AnyFourthByte(row.data() + start, n)) << n;
            std::vector<uint32_t> copy(row.size(), kAround);
            for (ptrdiff_t i = 0; i < n; ++i)
                row[size_t(start + i)] = kValue + uint32_t(i);
            EXPECT_FALSE(pd::gdi::CopyPixelsTestingFourthBytes(copy.data() + start, row.data() + start, n)) << n;
            EXPECT_EQ(copy, row) << "copy of " << n << " from " << start;
            for (ptrdiff_t at : {ptrdiff_t{0}, n / 2, n - 1}) {
                if (n == 0)
                    break;
                row[size_t(start + at)] |= 0x01000000u;
                EXPECT_TRUE(pd::gdi::AnyFourthByte(row.data() + start, n)) << n << " at " << at;
                EXPECT_TRUE(pd::gdi::CopyPixelsTestingFourthBytes(copy.data() + start, row.data() + start, n))
                    << n << " at " << at;
                EXPECT_EQ(copy[size_t(start + at)], row[size_t(start + at)]);
                row[size_t(start + at)] = kValue + uint32_t(at);
            }
        }
    }
}

}  // namespace
