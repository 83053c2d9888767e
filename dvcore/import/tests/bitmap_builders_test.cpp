// Bitmap page objects: the enhanced-metafile player's blit and DIB records through the
// bitmap builders (raster operations, cropping, mirroring, blending), and the loaders of
// bitmap files, JPEG files and DIBs in memory.
#include "bitmap_builders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <win32/resource_counts.h>

#include "../../document/tests/document_fixture.h"
#include "emf_player.h"
#include "emf_test_support.h"
#include "image.h"
#include "image_module.h"
#include "page_resources.h"
#include "picture_page.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

// The byte in bits 16 to 23 is the operation's truth table, which the tests below compare with the
// stored rop: 0x00 here, 0xF0 for kBbPatCopy and 0xCC for SRCCOPY.
constexpr DWORD kBbBlackness = 0x00000042;
constexpr DWORD kBbPatCopy = 0x00F00021;

// A bottom-up DIB of w x h at bpp (8 or 4) with a grey colour table of 2^bpp entries;
// pixel(x, top-down row y) gives each index.
struct BbDib {
    // The 40-byte info header with the colour table straight after it, as a metafile record or a
    // packed DIB carries them.
    std::vector<BYTE> head;
    // Rows padded to four bytes, the picture's bottom row first.
    std::vector<BYTE> bits;
};

// The callback is asked with rows counted from the top, while the rows are stored from the bottom,
// so a test can state its picture the way BbStored::At reads it back.
template <typename Pixel>
BbDib MakeBbDib(int w, int h, int bpp, Pixel pixel) {
    BbDib d;
    BITMAPINFOHEADER b{};
    b.biSize = sizeof(b);
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = static_cast<WORD>(bpp);
    const int colours = bpp <= 8 ? 1 << bpp : 0;  // true-colour pictures carry no table
    d.head.assign(reinterpret_cast<BYTE*>(&b), reinterpret_cast<BYTE*>(&b) + sizeof(b));
    for (int i = 0; i < colours; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        // Entry i is the grey (i, i, i), so the colour read back from a stored bitmap tells which
        // index the pixel had. At 4 bits the greys run from 0 to 15.
        d.head.insert(d.head.end(), {v, v, v, 0});
    }
    // Rows are rounded up to whole 32-bit words: 4 pixels at 8 bits take 4 bytes, and 100 pixels
    // at 4 bits are 400 bits, rounded to 13 words or 52 bytes.
    const int stride = ((bpp * w + 31) / 32) * 4;
    d.bits.assign(static_cast<size_t>(stride) * h, 0);
    for (int row = 0; row < h; ++row) {
        BYTE* line = d.bits.data() + static_cast<size_t>(h - 1 - row) * stride;  // bottom up
        for (int x = 0; x < w; ++x) {
            const int v = pixel(x, row);
            if (bpp == 8) {
                line[x] = static_cast<BYTE>(v);
            } else {
                // The even pixel goes in the high half of the byte. The OR relies on the zero fill
                // above, and an index must stay below 16, or an odd pixel would spill into its
                // neighbour.
                line[x / 2] |= static_cast<BYTE>((x % 2 ? v : v << 4) & 0xFF);
            }
        }
    }
    return d;
}

// Head and body of a blit record (EMR_BITBLT, EMR_STRETCHBLT or EMR_ALPHABLEND) after its
// 8-byte head.
std::vector<BYTE> BlitBody(DWORD type, RECT dest, DWORD rop, POINT src, SIZE srcSize, const BbDib* dib,
                           DWORD usage = DIB_RGB_COLORS) {
    // Both sizes count the 8-byte head that the caller's Raw record supplies, hence the 8 taken
    // off here and in put. The longer form has room for a source width and height at 100 and 104.
    const DWORD fixed = type == EMR_BITBLT ? 100 : 108;
    std::vector<BYTE> r(fixed - 8, 0);
    // Offsets are given from the start of the whole record, as the Windows structures count them,
    // and moved back by 8 to index this body.
    auto put = [&](DWORD at, DWORD v) { std::memcpy(r.data() + at - 8, &v, 4); };
    put(24, static_cast<DWORD>(dest.left));
    put(28, static_cast<DWORD>(dest.top));
    // The record holds a width and a height here, so the RECT is used as x, y, width, height: {1,
    // 2, 3, 4} is 3 wide and 4 high, and a negative bottom is a negative height.
    put(32, static_cast<DWORD>(dest.right));
    put(36, static_cast<DWORD>(dest.bottom));
    put(40, rop);
    put(44, static_cast<DWORD>(src.x));
    put(48, static_cast<DWORD>(src.y));
    put(80, usage);
    if (type != EMR_BITBLT) {
        put(100, static_cast<DWORD>(srcSize.cx));
        put(104, static_cast<DWORD>(srcSize.cy));
    }
    if (dib) {
        // Header and bits are located by offsets from the start of the record: for EMR_BITBLT the
        // header is at 100 and the bits follow it. Without a DIB the four fields stay zero, which
        // is how a blit without a source is written.
        put(84, fixed);
        put(88, static_cast<DWORD>(dib->head.size()));
        put(92, fixed + static_cast<DWORD>(dib->head.size()));
        put(96, static_cast<DWORD>(dib->bits.size()));
        r.insert(r.end(), dib->head.begin(), dib->head.end());
        r.insert(r.end(), dib->bits.begin(), dib->bits.end());
    }
    return r;
}

// EMR_STRETCHDIBITS (stretch) or EMR_SETDIBITSTODEVICE after the head.
std::vector<BYTE> DibBitsBody(bool stretch, POINT dest, POINT src, SIZE srcSize, SIZE destSize, const BbDib& dib,
                              DWORD bitsBytes) {
    // Counted with the 8-byte head. The stretch form needs 80 bytes because it ends with a
    // destination size; the device form has none.
    const DWORD fixed = stretch ? 80 : 76;
    std::vector<BYTE> r(fixed - 8, 0);
    auto put = [&](DWORD at, DWORD v) { std::memcpy(r.data() + at - 8, &v, 4); };
    put(24, static_cast<DWORD>(dest.x));
    put(28, static_cast<DWORD>(dest.y));
    put(32, static_cast<DWORD>(src.x));
    put(36, static_cast<DWORD>(src.y));
    put(40, static_cast<DWORD>(srcSize.cx));
    put(44, static_cast<DWORD>(srcSize.cy));
    put(48, fixed);
    put(52, static_cast<DWORD>(dib.head.size()));
    put(56, fixed + static_cast<DWORD>(dib.head.size()));
    // The record states exactly the number of bytes appended below, so a small bitsBytes gives a
    // consistent record with too few rows, not a damaged one.
    put(60, bitsBytes);
    if (stretch) {
        put(68, SRCCOPY);
        put(72, static_cast<DWORD>(destSize.cx));
        put(76, static_cast<DWORD>(destSize.cy));
    }
    r.insert(r.end(), dib.head.begin(), dib.head.end());
    // bitsBytes must not exceed the DIB's own bits, since the end of the range is not checked. The
    // rows kept are the first stored, which are the bottom ones.
    r.insert(r.end(), dib.bits.begin(), dib.bits.begin() + bitsBytes);
    return r;
}

// Width, height and the colour at (x, top-down row y) of a stored bitmap.
struct BbStored {
    int width = 0;
    int height = 0;
    // The unpacked info header with its colour table behind it.
    std::vector<uint8_t> info;
    std::vector<uint8_t> pixels;

    // Needs a successful Stored call first, and x and y inside the picture: nothing is checked
    // here.
    COLORREF At(int x, int y) const {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
        const int bpp = h->biBitCount;
        const size_t stride = ((bpp * static_cast<size_t>(width) + 31) / 32) * 4;
        // The unpacked rows are read as bottom-up, so row 0 of the picture is the last one in
        // memory.
        const uint8_t* line = pixels.data() + (height - 1 - y) * stride;
        const uint8_t* bgr = nullptr;
        if (bpp == 8) {
            // The table is found through biSize rather than a fixed 40, and each of its entries
            // takes four bytes.
            bgr = info.data() + h->biSize + line[x] * 4u;
        } else if (bpp == 4) {
            const int v = x % 2 ? line[x / 2] & 0xF : line[x / 2] >> 4;
            bgr = info.data() + h->biSize + v * 4u;
        } else {
            bgr = line + x * (bpp / 8);
        }
        // Table entries and true-colour pixels both lie in memory as blue, green, red, the reverse
        // of RGB's arguments.
        return RGB(bgr[2], bgr[1], bgr[0]);
    }
};

// Gives each test a document with one page and an empty target shape. A test plays a metafile or
// calls a loader, gathers the objects built in the target with Of, and follows their dibKey to the
// page through Stored to look at pixels. The GDI object count taken in SetUp must be the same in
// TearDown.
class BitmapBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The document and application members are already constructed, so what they hold belongs
        // to the baseline; what the page, the target and the test body keep would show as a
        // difference.
        m_gdiObjects = GetGuiResources(nullptr, GR_GDIOBJECTS);
        m_page = m_doc.NewPage();
        // Stored looks the bitmaps up on this page, so it has to be the working page before
        // anything is loaded.
        m_doc.SetWorkingPage(m_page);
        ResetTarget();
    }

    // Drops the old shape, so Of then sees just what is loaded next. Pointers obtained from Of
    // must not be used after this call. The document and its page are kept.
    void ResetTarget() {
        m_target = std::make_unique<CPDTableShape>();
        m_target->SetDocument(&m_doc);
    }

    // Ten twips per pixel.
    void PlayEmf(TestEmf& emf) {
        // Each playing starts from an empty target, so a test can play several metafiles in a loop
        // without counting earlier objects.
        ResetTarget();
        const std::vector<BYTE> bytes = emf.Finish();
        CPDEmfPlayer player(bytes.data(), static_cast<DWORD>(bytes.size()), &m_doc, m_target.get(), RECT{0, 0, 0, 0});
        // A failed ASSERT returns from this helper alone; the test goes on after the call with the
        // failure recorded.
        ASSERT_TRUE(player.Play());
    }
    // The device is 1440 pixels over 254 mm, which is 10 inches, so 144 pixels make an inch. At
    // 1440 twips an inch that is 10 twips a pixel, and expected positions are the record's numbers
    // times ten.
    static TestEmf TenTwips() { return TestEmf({0, 0, 2540, 2540}, {1440, 1440}, {254, 254}, {0, 0, 1439, 1439}); }

    // Keeps the order in which DrawnObjects gives the objects, which lets the tests match results
    // to records by position. The target still owns the objects.
    template <typename T>
    std::vector<T*> Of() {
        std::vector<T*> out;
        for (CPDObject* o : DrawnObjects(*m_target)) {
            if (auto* t = dynamic_cast<T*>(o)) {
                out.push_back(t);
            }
        }
        return out;
    }

    // False when the key names no DIB object on the page or when its data cannot be unpacked. The
    // pixels come out uncompressed whatever packing the object uses, ready for BbStored::At.
    bool Stored(DWORD key, BbStored* out) {
        auto* dib = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
        if (!dib) {
            return false;
        }
        const PDDibHeader& h = dib->GetHeader();
        out->width = h.width;
        out->height = h.height;
        return PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib->GetPalette(), dib->GetPaletteSize(),
                           dib->GetData(), dib->GetDataBytes(), out->info, out->pixels) == 1;
    }

    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // file is complete before the path is returned. Reusing a name overwrites the file.
    std::string TempFile(const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = ::testing::TempDir() + "/i55_" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        m_files.push_back(path);
        return path;
    }
    void TearDown() override {
        // A name used more than once is listed more than once; the later removals fail without
        // effect.
        for (const std::string& f : m_files) {
            std::remove(f.c_str());
        }
        // Loading and playing leave no GDI object behind (the screen's device context above all).
        EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), m_gdiObjects);
    }

    // The count at the start of the test. The target is still alive when TearDown compares it, so
    // handles kept by its objects would show too.
    DWORD m_gdiObjects = 0;
    TestApp m_app;
    // Declared after m_app, whose address it takes, and before m_target, which points to it:
    // members are destroyed in reverse order, so the shape goes before the document.
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    std::unique_ptr<CPDTableShape> m_target;
    std::vector<std::string> m_files;
};

TEST_F(BitmapBuilderTest, RasterOperationsWithoutSourceBuildPatternFills) {
    TestEmf emf = TenTwips();
    // The brush has to be selected before the blits are played, because a pattern fill takes
    // whichever brush is current.
    emf.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00336699, 0}).Rec(EMR_SELECTOBJECT, {1});
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {1, 2, 3, 4}, kBbBlackness, {0, 0}, {}, nullptr));
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {5, 6, 7, 8}, kBbPatCopy, {0, 0}, {}, nullptr));
    PlayEmf(emf);
    auto fills = Of<CPDPatBltObject>();
    ASSERT_EQ(fills.size(), 2u);
    // Blackness ignores the pattern, so the fill names no brush although one is selected.
    EXPECT_EQ(fills[0]->GetRecord().brushKey, kPDNoKey);
    EXPECT_EQ(fills[0]->GetRecord().rop, 0x00);
    EXPECT_EQ(fills[0]->GetRecord().left, 10);
    EXPECT_EQ(fills[0]->GetRecord().width, 30);
    EXPECT_EQ(fills[0]->GetRecord().height, 40);
    // A solid brush is kept as its colour in the key itself, with 0xFE in the top byte: 0x00336699
    // becomes 0xFE336699.
    EXPECT_EQ(fills[1]->GetRecord().brushKey, 0xFE336699u);
    EXPECT_EQ(fills[1]->GetRecord().rop, 0xF0);
    EXPECT_TRUE(Of<CPDBitmapObject>().empty());
}

// A raster operation that uses both the source and a pattern builds a bitmap object that
// refers to the selected brush too; one that uses the source alone refers to no brush.
TEST_F(BitmapBuilderTest, SourceAndPatternOperationsKeepBothResources) {
    // The truth table shows the two inputs: pattern 0xF0 AND source 0xCC is 0xC0, the rop expected
    // below.
    constexpr DWORD kMergeCopy = 0x00C000CA;  // source AND pattern
    const BbDib dib = MakeBbDib(4, 2, 8, [](int x, int) { return x; });
    TestEmf emf = TenTwips();
    emf.Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00336699, 0}).Rec(EMR_SELECTOBJECT, {1});
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {1, 2, 4, 2}, kMergeCopy, {0, 0}, {}, &dib));
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {1, 2, 4, 2}, SRCCOPY, {0, 0}, {}, &dib));
    PlayEmf(emf);
    EXPECT_TRUE(Of<CPDPatBltObject>().empty());
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0]->GetRecord().rop, 0xC0);
    EXPECT_EQ(bitmaps[0]->GetRecord().brushKey, 0xFE336699u);
    EXPECT_NE(bitmaps[0]->GetRecord().dibKey, kPDNoKey);
    EXPECT_EQ(bitmaps[0]->GetRecord().coords.srcWidth, 4);
    EXPECT_EQ(bitmaps[1]->GetRecord().rop, 0xCC);
    EXPECT_EQ(bitmaps[1]->GetRecord().brushKey, kPDNoKey);
    EXPECT_NE(bitmaps[1]->GetRecord().dibKey, kPDNoKey);
}

TEST_F(BitmapBuilderTest, StretchedBlitsCropWhenTheSourceStartsOnAByte) {
    // Top half: each column's own index; bottom half: 200.
    const BbDib eight = MakeBbDib(100, 100, 8, [](int x, int y) { return y < 50 ? x : 200; });
    TestEmf emf = TenTwips();
    // At 8 bits each pixel is a whole byte, so the 50 x 50 part starting at column 8 can be cut
    // out of the rows.
    emf.Raw(EMR_STRETCHBLT, BlitBody(EMR_STRETCHBLT, {0, 0, 10, 10}, SRCCOPY, {8, 0}, {50, 50}, &eight));
    const BbDib four = MakeBbDib(100, 100, 4, [](int x, int) { return x % 16; });
    // At 4 bits column 3 is the low half of the second byte, so the part cannot be cut out on a
    // byte boundary.
    emf.Raw(EMR_STRETCHBLT, BlitBody(EMR_STRETCHBLT, {0, 0, 10, 10}, SRCCOPY, {3, 0}, {50, 50}, &four));
    PlayEmf(emf);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 2u);
    const PDBitmapRecord& cut = bitmaps[0]->GetRecord();
    EXPECT_EQ(cut.coords.srcX, 0);
    EXPECT_EQ(cut.coords.srcY, 0);
    EXPECT_EQ(cut.coords.srcWidth, 50);
    EXPECT_EQ(cut.coords.srcHeight, 50);
    BbStored s;
    ASSERT_TRUE(Stored(cut.dibKey, &s));
    EXPECT_EQ(s.width, 50);
    EXPECT_EQ(s.height, 50);
    // Column 0 of the cut is column 8 of the source, and column 49 is column 57. Rows taken from
    // the wrong end of the picture would give 200.
    EXPECT_EQ(s.At(0, 0), RGB(8, 8, 8));
    EXPECT_EQ(s.At(49, 49), RGB(57, 57, 57));

    const PDBitmapRecord& whole = bitmaps[1]->GetRecord();
    // The whole 100 x 100 picture is stored and the record keeps the source offset instead.
    EXPECT_EQ(whole.coords.srcX, 3);
    EXPECT_EQ(whole.coords.srcY, 0);
    ASSERT_TRUE(Stored(whole.dibKey, &s));
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 100);
}

TEST_F(BitmapBuilderTest, NegativeDestinationHeightMirrorsThePicture) {
    const BbDib dib = MakeBbDib(4, 2, 8, [](int, int y) { return y == 0 ? 10 : 20; });
    TestEmf emf = TenTwips();
    // From y = 10 with height -5 the picture covers pixels 5 to 10. The record must therefore say
    // top 50 and height 50 in twips, with the mirroring moved into the stored pixels.
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {2, 10, 4, -5}, SRCCOPY, {0, 0}, {}, &dib));
    PlayEmf(emf);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    const PDBlitCoords& c = bitmaps[0]->GetRecord().coords;
    EXPECT_EQ(c.destY, 50);
    EXPECT_EQ(c.destHeight, 50);
    EXPECT_EQ(c.destX, 20);
    BbStored s;
    ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s));
    EXPECT_EQ(s.At(0, 0), RGB(20, 20, 20));  // the bottom row on top
    EXPECT_EQ(s.At(0, 1), RGB(10, 10, 10));
}

// A top-down bitmap is turned bottom-up and stored with a positive height: its first row stays
// on top. Mirrored by a negative destination height, its last row comes on top.
TEST_F(BitmapBuilderTest, TopDownBitmapsKeepTheirFirstRowOnTop) {
    BbDib dib = MakeBbDib(4, 3, 8, [](int, int y) { return 10 * (y + 1); });
    // Four 8-bit pixels fill a 32-bit word exactly, so a row has no padding.
    const size_t stride = 4;
    std::vector<BYTE> topDown;
    for (int row = 2; row >= 0; --row) {  // the stored rows in the other order
        topDown.insert(topDown.end(), dib.bits.begin() + row * stride, dib.bits.begin() + (row + 1) * stride);
    }
    dib.bits = topDown;
    // A negative height is how a DIB header marks rows stored from the top; the width and the bits
    // keep their meaning.
    reinterpret_cast<BITMAPINFOHEADER*>(dib.head.data())->biHeight = -3;
    TestEmf emf = TenTwips();
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {0, 0, 4, 3}, SRCCOPY, {0, 0}, {}, &dib));
    // From y = 3 with height -3 this covers the same pixels, 0 to 3, as the first blit, so the two
    // differ in mirroring alone.
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {0, 3, 4, -3}, SRCCOPY, {0, 0}, {}, &dib));
    PlayEmf(emf);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 2u);
    // The grey expected in the top row of each bitmap: source rows are 10, 20 and 30, and the
    // second bitmap is mirrored.
    const BYTE top[2] = {10, 30};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bitmaps[i]->GetRecord().coords.srcHeight, 3) << i;
        EXPECT_EQ(bitmaps[i]->GetRecord().coords.destHeight, 30) << i;
        BbStored s;
        ASSERT_TRUE(Stored(bitmaps[i]->GetRecord().dibKey, &s)) << i;
        EXPECT_EQ(s.height, 3) << i;
        EXPECT_EQ(s.At(0, 0), RGB(top[i], top[i], top[i])) << i;
        EXPECT_EQ(s.At(3, 1), RGB(20, 20, 20)) << i;
        // The bottom row is the other end: 40 - 10 = 30 for the first, 40 - 30 = 10 for the
        // mirrored one. The middle row stays 20 in both.
        EXPECT_EQ(s.At(2, 2), RGB(40 - top[i], 40 - top[i], 40 - top[i])) << i;
    }
}

TEST_F(BitmapBuilderTest, AlphaBlendTakesOnlyPerPixelAlpha) {
    const BbDib dib = MakeBbDib(4, 2, 8, [](int, int) { return 1; });
    TestEmf emf = TenTwips();
    // The blend function is packed in the rop field: a constant alpha of 0x80 in bits 16 to 23 and
    // the per-pixel flag in the top byte. The constant alpha is what makes this record build
    // nothing.
    emf.Raw(EMR_ALPHABLEND, BlitBody(EMR_ALPHABLEND, {0, 0, 4, 2}, 0x00800000 | 0x01000000, {0, 0}, {4, 2}, &dib));
    emf.Raw(EMR_ALPHABLEND, BlitBody(EMR_ALPHABLEND, {1, 1, 4, 2}, kPDAlphaPerPixel, {0, 0}, {4, 2}, &dib));
    PlayEmf(emf);
    auto alpha = Of<CPDAlphaBitmapObject>();
    ASSERT_EQ(alpha.size(), 1u);
    EXPECT_EQ(alpha[0]->GetRecord().blend, kPDAlphaPerPixel);
    // Destination x of 1 pixel, so the object that was built comes from the second record and not
    // from the first, which starts at 0.
    EXPECT_EQ(alpha[0]->GetRecord().coords.destX, 10);
    EXPECT_EQ(alpha[0]->GetRecord().coords.srcWidth, 4);
    EXPECT_NE(alpha[0]->GetRecord().dibKey, kPDNoKey);
    EXPECT_EQ(alpha[0]->GetRecord().brushKey, kPDNoKey);
}

TEST_F(BitmapBuilderTest, DeviceIndependentBitsRecords) {
    const BbDib dib = MakeBbDib(8, 4, 8, [](int x, int) { return x; });
    TestEmf emf = TenTwips();
    // 32 bytes are all four rows of eight. This record has no destination size of its own, so the
    // 80 twips expected below come from the source width of 8 pixels.
    emf.Raw(EMR_SETDIBITSTODEVICE, DibBitsBody(false, {1, 2}, {0, 0}, {8, 4}, {}, dib, 32));
    // Bits for only two of the four source rows: the rest is padded with zeros.
    emf.Raw(EMR_STRETCHDIBITS, DibBitsBody(true, {0, 0}, {0, 0}, {8, 4}, {16, 8}, dib, 16));
    PlayEmf(emf);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 2u);
    const PDBitmapRecord& device = bitmaps[0]->GetRecord();
    EXPECT_EQ(device.rop, 0xCC);
    EXPECT_EQ(device.coords.destX, 10);
    EXPECT_EQ(device.coords.destWidth, 80);
    EXPECT_EQ(device.coords.srcWidth, 0);
    EXPECT_EQ(device.brushKey, kPDNoKey);
    const PDBitmapRecord& stretched = bitmaps[1]->GetRecord();
    EXPECT_EQ(stretched.coords.destWidth, 160);
    BbStored s;
    ASSERT_TRUE(Stored(stretched.dibKey, &s));
    // The 16 bytes carried are the first two stored rows, which are the bottom ones (y = 2 and 3).
    // Rows 0 and 1 are padded with index 0, black in the grey table.
    EXPECT_EQ(s.At(3, 3), RGB(3, 3, 3));  // the rows the record carried
    EXPECT_EQ(s.At(3, 0), RGB(0, 0, 0));  // the padded ones
}

TEST_F(BitmapBuilderTest, BitmapOffsetsAndSizesAreChecked) {
    const BbDib dib = MakeBbDib(4, 2, 8, [](int, int) { return 1; });
    // A fresh, valid body for every case, so that each one differs from a good record in a single
    // field.
    auto body = [&] { return BlitBody(EMR_BITBLT, {0, 0, 4, 2}, SRCCOPY, {0, 0}, {}, &dib); };
    auto put = [](std::vector<BYTE>* b, DWORD at, DWORD v) { std::memcpy(b->data() + at - 8, &v, 4); };
    struct Case {
        const char* what;
        DWORD at;
        DWORD value;
    };
    const Case cases[] = {
        {"header offset past the record", 84, 0xFFFFFFF0},
        {"header size past the record", 88, 0x7FFFFFFF},
        {"bits offset past the record", 92, 0xFFFFFFFF},
        {"bits size past the record", 96, 0x10000},
        {"palette indexes without a palette", 80, DIB_PAL_COLORS},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> b = body();
        put(&b, c.at, c.value);
        TestEmf emf = TenTwips();
        emf.Raw(EMR_BITBLT, b);
        PlayEmf(emf);
        // PlayEmf has already required the playing to succeed: a bad bitmap loses its own record
        // and does not stop the metafile.
        EXPECT_TRUE(DrawnObjects(*m_target).empty()) << c.what;
    }
    // Colour counts above what the bit count can index.
    std::vector<BYTE> b = body();
    // One more than the 256 colours that 8 bits can index.
    const DWORD colours = 257;
    // The DIB header starts at byte 100 of the record, 92 of the body, and biClrUsed is at 32
    // within it.
    std::memcpy(b.data() + 100 - 8 + 32, &colours, 4);
    TestEmf emf = TenTwips();
    emf.Raw(EMR_BITBLT, b);
    PlayEmf(emf);
    EXPECT_TRUE(DrawnObjects(*m_target).empty());
}

TEST_F(BitmapBuilderTest, PaletteIndexedBlitTakesThePaletteColours) {
    BbDib dib = MakeBbDib(2, 1, 8, [](int x, int) { return x; });
    dib.head.resize(40 + 4);  // two 16-bit indexes, padded
    // The indexes are swapped, so colours taken straight from the palette in pixel order would
    // fail the test.
    const WORD indexes[2] = {1, 0};
    std::memcpy(dib.head.data() + 40, indexes, 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.head.data());
    // Zero would mean a full table of 256 entries at 8 bits, far more than the two indexes given.
    h->biClrUsed = 2;
    TestEmf emf = TenTwips();
    // The second value holds version 0x300 and a count of 2. Palette entries start with the red
    // byte, so 0x00302010 is red 0x10, green 0x20, blue 0x30. The palette must be selected before
    // the blit.
    emf.Rec(EMR_CREATEPALETTE, {1, 0x00020300, 0x00000010, 0x00302010});
    emf.Rec(EMR_SELECTPALETTE, {1});
    emf.Raw(EMR_BITBLT, BlitBody(EMR_BITBLT, {0, 0, 2, 1}, SRCCOPY, {0, 0}, {}, &dib, DIB_PAL_COLORS));
    PlayEmf(emf);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    BbStored s;
    ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s));
    // Pixel 0 has index 0, the table maps 0 to palette entry 1, and that entry is (0x10, 0x20,
    // 0x30). Pixel 1 goes through index 1 to entry 0.
    EXPECT_EQ(s.At(0, 0), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(s.At(1, 0), RGB(0x10, 0, 0));
}

// A 32-bit bit-field bitmap, 3 x 2, with the 40-byte header and its masks after it, or with a
// longer header form that holds the masks among its own fields.
BbDib BitFieldDib(DWORD headerBytes) {
    BbDib d;
    // With the 40-byte header the three masks need 12 bytes more; the longer forms have room for
    // them inside.
    d.head.assign(headerBytes == 40 ? 52 : headerBytes, 0);
    BITMAPINFOHEADER b{};
    b.biSize = headerBytes;
    b.biWidth = 3;
    b.biHeight = 2;
    b.biPlanes = 1;
    b.biBitCount = 32;
    b.biCompression = BI_BITFIELDS;
    std::memcpy(d.head.data(), &b, sizeof(b));
    const DWORD masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // Offset 40 serves both forms: it is the end of the short header and the place of the red mask
    // in the long ones.
    std::memcpy(d.head.data() + 40, masks, sizeof(masks));
    for (int row = 1; row >= 0; --row) {  // bottom up
        for (int x = 0; x < 3; ++x) {
            // The masks put blue in the lowest byte, then green, then red. Each channel depends on
            // x or the row, so a shift by a pixel or a row shows.
            d.bits.insert(d.bits.end(), {static_cast<BYTE>(30 + row), static_cast<BYTE>(20 * x), static_cast<BYTE>(10 + x), 0});
        }
    }
    return d;
}

// The longer header forms keep the masks among their own fields: the bitmap is neither
// dropped nor read 12 bytes late, from a metafile record or from a DIB in memory.
TEST_F(BitmapBuilderTest, BitFieldBitmapsWithLongerHeadersKeepTheirPixels) {
    // The plain info header and the version 4 and version 5 headers.
    for (DWORD headerBytes : {40u, 108u, 124u}) {
        SCOPED_TRACE(headerBytes);
        const BbDib dib = BitFieldDib(headerBytes);
        auto check = [&](const char* how) {
            auto bitmaps = Of<CPDBitmapObject>();
            ASSERT_EQ(bitmaps.size(), 1u) << how;
            BbStored s;
            ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s)) << how;
            ASSERT_EQ(s.width, 3) << how;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    // Three 32-bit pixels are 12 bytes, so reading the bits 12 bytes late would be
                    // off by exactly one row; the blue value 30 + y would reveal it.
                    EXPECT_EQ(s.At(x, y), RGB(10 + x, 20 * x, 30 + y)) << how << " " << x << "," << y;
                }
            }
        };
        TestEmf emf = TenTwips();
        emf.Raw(EMR_STRETCHDIBITS, DibBitsBody(true, {0, 0}, {0, 0}, {3, 2}, {3, 2}, dib, 24));
        PlayEmf(emf);
        check("record");

        ResetTarget();
        std::vector<BYTE> packed = dib.head;
        packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
        ASSERT_TRUE(BitmapHandleToObject(packed.data(), static_cast<DWORD>(packed.size()), m_target.get()));
        check("in memory");
        // With one byte missing the overload that returns a key gives 0. The object counted by the
        // check above is still in the target, so just the result is tested.
        EXPECT_EQ(BitmapHandleToObject(packed.data(), static_cast<DWORD>(packed.size() - 1), &m_doc, m_target.get()), 0u);
        EXPECT_TRUE(PDDibFitsBlock(packed.data(), static_cast<DWORD>(packed.size())));
        EXPECT_FALSE(PDDibFitsBlock(packed.data(), static_cast<DWORD>(packed.size() - 1)));
    }
}

// Picture files.

std::vector<BYTE> BmpFile(int w, int h, int bpp, DWORD colours, LONG xRes, LONG yRes, int cutBits = 0) {
    const BbDib dib = MakeBbDib(w, h, bpp, [](int x, int y) { return (x + y) % 4; });
    std::vector<BYTE> head = dib.head;
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    info->biXPelsPerMeter = xRes;
    info->biYPelsPerMeter = yRes;
    info->biClrUsed = colours;
    // Cuts the table to the stated number of entries, or keeps the full one when the count is
    // zero. Pixel values stay below 4, so a 16-entry table still covers them.
    head.resize(40 + (colours ? colours : (bpp <= 8 ? 1u << bpp : 0u)) * 4);
    std::vector<BYTE> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    // Where the pixels start, stored at byte 10 of the file: 14 + 40 + 1024 = 1078 for an 8-bit
    // file with a full table.
    const DWORD offset = 14 + static_cast<DWORD>(head.size());
    std::memcpy(file.data() + 10, &offset, 4);
    file.insert(file.end(), head.begin(), head.end());
    // Bytes are cut from the end, which is the picture's top row. The total written below counts
    // the cut file, so the missing pixels are its one inconsistency.
    file.insert(file.end(), dib.bits.begin(), dib.bits.end() - cutBits);
    const DWORD total = static_cast<DWORD>(file.size());
    std::memcpy(file.data() + 2, &total, 4);
    return file;
}

TEST_F(BitmapBuilderTest, BitmapFilesOpenAtTheirSize) {
    const std::string path = TempFile("forty.bmp", BmpFile(40, 20, 8, 0, 2835, 2835));
    const DWORD key = LoadBmpFileAsObject(path.c_str(), &m_doc, m_target.get(), true);
    ASSERT_NE(key, 0u);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    // At this resolution a pixel takes 9 twips: 40 x 9 = 360 and 20 x 9 = 180. The last argument,
    // true, makes the page take the same size.
    EXPECT_EQ(bitmaps[0]->GetRecord().coords.destWidth, 360);
    EXPECT_EQ(bitmaps[0]->GetRecord().coords.destHeight, 180);
    EXPECT_EQ(m_page->GetWidth(), 360);
    EXPECT_EQ(m_page->GetHeight(), 180);
    BbStored s;
    ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s));
    // The file's pixels are (x + y) % 4, so (3, 0) is 3 and (3, 2) is 5 % 4 = 1; rows in the wrong
    // order would differ.
    EXPECT_EQ(s.At(3, 0), RGB(3, 3, 3));
    EXPECT_EQ(s.At(3, 2), RGB(1, 1, 1));

    // Without resolutions: 17 twips a pixel; without the fit flag: the screen's size.
    ResetTarget();
    const std::string plain = TempFile("plain.bmp", BmpFile(40, 20, 8, 16, 0, 0));
    ASSERT_NE(LoadBmpFileAsObject(plain.c_str(), &m_doc, m_target.get(), true), 0u);
    EXPECT_EQ(Of<CPDBitmapObject>()[0]->GetRecord().coords.destWidth, 680);
    ResetTarget();
    ASSERT_TRUE(LoadBmpFileAsObject(plain.c_str(), m_target.get()));
    POINT screen{40, 20};
    HDC dc = GetDC(nullptr);
    // The expected width comes from the conversion for the screen in use, so the test does not
    // depend on one display's resolution.
    PixelsToScreenTwips(dc, &screen, 1);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(Of<CPDBitmapObject>()[0]->GetRecord().coords.destWidth, screen.x);
}

// A bitmap file with a later, longer info header (124 bytes, as image editors write) keeps
// its colour table after the whole header.
std::vector<BYTE> LongHeaderBmpFile(int w, int h, DWORD headerBytes) {
    std::vector<BYTE> file = BmpFile(w, h, 8, 0, 2835, 2835);
    // As colours the filler would read 0xAB, while the picture uses greys 0 to 3, so a table
    // looked for 40 bytes into the header fails the comparison.
    std::vector<BYTE> more(headerBytes - 40, 0xAB);  // masks, colour space, gamma: not a colour table
    file.insert(file.begin() + 14 + 40, more.begin(), more.end());
    std::memcpy(file.data() + 14, &headerBytes, 4);
    DWORD offset = 0, total = static_cast<DWORD>(file.size());
    std::memcpy(&offset, file.data() + 10, 4);
    // The pixels move by the inserted bytes, so for a 124-byte header the offset grows by 84, from
    // 1078 to 1162.
    offset += headerBytes - 40;
    std::memcpy(file.data() + 10, &offset, 4);
    std::memcpy(file.data() + 2, &total, 4);
    return file;
}

TEST_F(BitmapBuilderTest, LongerInfoHeadersKeepTheirColourTable) {
    const std::string path = TempFile("v5.bmp", LongHeaderBmpFile(8, 4, 124));
    ASSERT_NE(LoadBmpFileAsObject(path.c_str(), &m_doc, m_target.get(), true), 0u);
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0]->GetRecord().coords.destWidth, 72);
    BbStored s;
    ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const BYTE v = static_cast<BYTE>((x + y) % 4);
            EXPECT_EQ(s.At(x, y), RGB(v, v, v)) << x << "," << y;
        }
    }
}

TEST_F(BitmapBuilderTest, BadBitmapFilesLoadNothing) {
    std::vector<BYTE> notBm = BmpFile(4, 4, 8, 0, 0, 0);
    notBm[0] = 'X';
    std::vector<BYTE> shortHeader = BmpFile(4, 4, 8, 0, 0, 0);
    // Leaves the 14-byte file header and 16 of the info header's 40 bytes.
    shortHeader.resize(30);
    std::vector<BYTE> tooManyColours = BmpFile(4, 4, 4, 0, 0, 0);
    const DWORD colours = 17;  // above 2^4
    std::memcpy(tooManyColours.data() + 14 + 32, &colours, 4);
    // Four bytes are one whole row of this 4 x 4 picture.
    std::vector<BYTE> bitsPastEnd = BmpFile(4, 4, 8, 0, 0, 0, 4);
    std::vector<BYTE> offsetPastEnd = BmpFile(4, 4, 8, 0, 0, 0);
    const DWORD far = 0xFFFFFF00;
    std::memcpy(offsetPastEnd.data() + 10, &far, 4);
    std::vector<BYTE> hugeImage = BmpFile(4, 4, 8, 0, 0, 0);
    const DWORD huge = 0x7FFFFFFF;
    // biSizeImage, at 20 in the info header, claims far more than the file holds.
    std::memcpy(hugeImage.data() + 14 + 20, &huge, 4);
    std::vector<BYTE> headerPastEnd = LongHeaderBmpFile(4, 4, 124);
    const DWORD farHeader = 0x7FFFFFF0;
    std::memcpy(headerPastEnd.data() + 14, &farHeader, 4);
    std::vector<BYTE> hugeSize = BmpFile(4, 4, 24, 0, 0, 0);
    const LONG wide = 0x7FFFFFFF;
    // biWidth at 24 bits a pixel: the row's size in bits does not fit in 32 bits, so this case
    // also catches a size calculation that wraps round to something small.
    std::memcpy(hugeSize.data() + 14 + 4, &wide, 4);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"no BM type", notBm},
        {"info header cut short", shortHeader},
        {"more colours than the bit count allows", tooManyColours},
        {"bits cut short", bitsPastEnd},
        {"bits offset past the end", offsetPastEnd},
        {"image size past the end", hugeImage},
        {"rows past the end", hugeSize},
        {"info header past the end", headerPastEnd},
    };
    for (const Case& c : cases) {
        // Gives each bad file an empty target, so an object found below can come from that file
        // alone.
        ResetTarget();
        const std::string path = TempFile("bad.bmp", c.bytes);
        EXPECT_EQ(LoadBmpFileAsObject(path.c_str(), &m_doc, m_target.get(), true), 0u) << c.what;
        EXPECT_TRUE(DrawnObjects(*m_target).empty()) << c.what;
    }
    EXPECT_EQ(LoadBmpFileAsObject("/nonexistent/i55.bmp", &m_doc, m_target.get(), false), 0u);
}

TEST_F(BitmapBuilderTest, JpegFilesAreKeptByteForByte) {
    char self[MAX_PATH] = {};
    // The call fills self and returns its length while the arguments are evaluated, before the
    // string copies the characters.
    const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    // The JPEG module is looked for in the directory of the test program, slash included, and must
    // be loaded before the compression below.
    ASSERT_TRUE(PDLoadJpegModule(exe.substr(0, exe.rfind('/') + 1).c_str()));
    const BbDib dib = MakeBbDib(16, 8, 8, [](int x, int) { return x * 10; });
    std::vector<RGBQUAD> palette(256);
    std::memcpy(palette.data(), dib.head.data() + 40, 256 * 4);
    const std::vector<uint8_t> jpeg = PDJpegCompressDib(16, 8, 8, palette.data(), dib.bits.data(), 80);
    ASSERT_FALSE(jpeg.empty());
    const std::vector<BYTE> bytes(jpeg.begin(), jpeg.end());
    const std::string path = TempFile("picture.jpg", bytes);
    ASSERT_TRUE(LoadPictureFileAsObject(path.c_str(), m_target.get()));
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    // The object is looked up directly and not through Stored, which would unpack the data; here
    // the compressed bytes themselves are compared.
    auto* object = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(bitmaps[0]->GetRecord().dibKey)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHeader().packing, kPDPackingJpeg);
    EXPECT_EQ(object->GetHeader().width, 16);
    EXPECT_EQ(object->GetHeader().height, 8);
    EXPECT_EQ(std::vector<BYTE>(object->GetData(), object->GetData() + object->GetDataBytes()), bytes);
    EXPECT_EQ(bitmaps[0]->GetRecord().rop, 0xCC);

    ResetTarget();
    // Does not begin with the FF D8 marker of a JPEG stream, so the loader must refuse it and
    // leave the target empty.
    const std::vector<BYTE> garbage(64, 0x5A);
    EXPECT_EQ(LoadJpegDataAsObject(garbage.data(), static_cast<DWORD>(garbage.size()), &m_doc, m_target.get()), 0u);
    EXPECT_TRUE(DrawnObjects(*m_target).empty());
}

TEST_F(BitmapBuilderTest, PackedDibsInMemoryAreBoundedByTheirLength) {
    const BbDib dib = MakeBbDib(8, 4, 8, [](int x, int) { return x; });
    std::vector<BYTE> packed = dib.head;
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    // The whole block is 40 + 1024 + 32 = 1096 bytes, and one byte less must be refused rather
    // than read past.
    EXPECT_EQ(BitmapHandleToObject(packed.data(), static_cast<DWORD>(packed.size() - 1), &m_doc, m_target.get()), 0u);
    // One byte short of the info header, so not even the sizes in it may be used.
    EXPECT_EQ(BitmapHandleToObject(packed.data(), 39, &m_doc, m_target.get()), 0u);
    EXPECT_TRUE(DrawnObjects(*m_target).empty());
    ASSERT_TRUE(BitmapHandleToObject(packed.data(), static_cast<DWORD>(packed.size()), m_target.get()));
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    BbStored s;
    ASSERT_TRUE(Stored(bitmaps[0]->GetRecord().dibKey, &s));
    EXPECT_EQ(s.At(5, 1), RGB(5, 5, 5));
}

TEST(PixelTwips, ScreenFactorIsTruncated) {
    HDC dc = GetDC(nullptr);
    const double px = GetDeviceCaps(dc, HORZRES), mm = GetDeviceCaps(dc, HORZSIZE);
    // The negative coordinate tells truncation from rounding down: with a factor of 14.99, -7
    // pixels are -104.93 and must give -104, as 100 pixels give 1499.
    POINT p[2] = {{100, 0}, {-7, 3}};
    PixelsToScreenTwips(dc, p, 2);
    ReleaseDC(nullptr, dc);
    // The factor is narrowed to float before the product is taken in double. Keeping it in double
    // here could move the expected value by a twip.
    const float factor = static_cast<float>(mm * 1440.0 / (px * 25.4));
    EXPECT_EQ(p[0].x, static_cast<LONG>(100 * static_cast<double>(factor)));
    EXPECT_EQ(p[1].x, static_cast<LONG>(-7 * static_cast<double>(factor)));
}

}  // namespace
