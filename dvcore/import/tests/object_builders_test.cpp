// Page-object builders: path records and point types, the 16-bit point count, pen, brush,
// bitmap and region resources and their reuse on the working page.
#include "object_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "emf_test_support.h"
#include "image.h"
#include "memory.h"
#include "page_resources.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

// Checks the builders that turn GDI-style input into page objects and the resources those objects
// refer to. The fixture sets up a document with a working page and a separate table shape as the
// target. A test passes both to a builder, takes the last object drawn into the target, and
// follows the pen, brush, bitmap or region key in its record back to an object on the page.
// Refused input is expected to give 0 or kPDNoKey. CropDib works on a bare header and bits, so its
// test does without the fixture.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_page = m_doc.NewPage();
        // Tests look resource keys up on m_page, so it has to be the working page before a builder
        // runs.
        m_doc.SetWorkingPage(m_page);
        m_target.SetDocument(&m_doc);
    }

    std::vector<CPDObject*> Drawn() { return DrawnObjects(m_target); }

    // Null when nothing was drawn or when the last object is not a path, so a test that has not
    // just asserted a successful build should check the result.
    CPDPathObject* LastPath() {
        auto drawn = Drawn();
        return drawn.empty() ? nullptr : dynamic_cast<CPDPathObject*>(drawn.back());
    }

    // Sums over all the page's tables, so a resource added to whichever table would change the
    // count.
    int PageObjectCount() {
        int n = 0;
        for (WORD i = 0; i < m_page->GetTableCount(); ++i) {
            n += m_page->GetTable(i)->GetObjectCount();
        }
        return n;
    }

    // Declared before m_doc, which takes its address: members are built in this order and
    // destroyed in reverse, so the application outlives the document.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    CPDTableShape m_target;
};

// A null pen or brush gives kind 0, meaning none. The pointers are stored as they are, so the
// LOGPEN and LOGBRUSH must live until the builder has returned.
PDDrawAttributes SolidAttributes(const LOGPEN* pen, const LOGBRUSH* brush) {
    PDDrawAttributes a;
    a.penKind = pen ? kPDPenKindLog : 0;
    a.pen = pen;
    a.brushKind = brush ? kPDBrushKindLog : 0;
    a.brush = brush;
    a.background = 0x00FFFFFF;
    // A COLORREF holds red in its low byte, so this is red 3, green 2, blue 1, and a path record
    // keeps it as the bytes 3, 2, 1.
    a.text = 0x00010203;
    a.rop = R2_COPYPEN;
    a.backgroundMode = OPAQUE;
    a.fillMode = WINDING;
    return a;
}

TEST_F(BuilderTest, PolyPolygonOfTwoTrianglesClosesEachFigure) {
    const LOGPEN pen{PS_SOLID, {30, 0}, 0x00000000};
    const LOGBRUSH red{BS_SOLID, 0x000000FF, 0};
    const POINT points[6] = {{0, 0}, {100, 0}, {50, 80}, {200, -5}, {300, 0}, {250, 80}};
    const DWORD counts[2] = {3, 3};
    ASSERT_EQ(BuildPolyPolygonPathObject(6, 2, counts, points, SolidAttributes(&pen, &red), &m_doc, &m_target), 1);

    CPDPathObject* path = LastPath();
    ASSERT_NE(path, nullptr);
    const PDPathRecord& r = path->GetRecord();
    EXPECT_EQ(r.operation, 12);
    EXPECT_EQ(r.modes, 0x35);
    EXPECT_EQ(r.pointCount, 6);
    // The solid brush's key is 0xFE000000 with the colour 0x0000FF in its low bytes; no brush
    // object stands behind it.
    EXPECT_EQ(r.brushKey, 0xFE0000FFu);
    EXPECT_EQ(r.mix, R2_COPYPEN);
    EXPECT_EQ(std::vector<BYTE>(r.text, r.text + 3), (std::vector<BYTE>{3, 2, 1}));
    // GDI point types: 6 starts a figure, 2 draws a line, and 3 is a line (2) that also closes the
    // figure (1). Each triangle therefore ends in 3.
    const BYTE want[6] = {6, 2, 3, 6, 2, 3};
    EXPECT_EQ(std::memcmp(path->GetTypes(), want, 6), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(path->GetPoints()[i].x, points[i].x);
        EXPECT_EQ(path->GetPoints()[i].y, points[i].y);
    }
    auto* penObject = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(r.penKey)));
    ASSERT_NE(penObject, nullptr);
    EXPECT_EQ(penObject->GetRecord().width, 30);
}

TEST_F(BuilderTest, FiguresKeepThirtyTwoBitTwipsAndDropLonePoints) {
    const POINT points[5] = {{70000, -70000}, {1, 2}, {3, 4}, {-100000, 5}, {6, 7}};
    // The first figure has a single point and is dropped, which leaves 4 of the 5 points. Source
    // point 3 moves to index 2, and its x of -100000 would not survive being cut to 16 bits.
    const DWORD counts[3] = {1, 2, 2};
    ASSERT_EQ(BuildPolyPolylinePathObject(5, 3, counts, points, SolidAttributes(nullptr, nullptr), &m_doc,
                                          &m_target),
              1);
    CPDPathObject* path = LastPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetRecord().operation, 10);
    EXPECT_EQ(path->GetRecord().pointCount, 4);
    EXPECT_EQ(path->GetRecord().penKey, kPDNoKey);
    EXPECT_EQ(path->GetRecord().brushKey, kPDNoKey);
    const BYTE want[4] = {6, 2, 6, 2};
    EXPECT_EQ(std::memcmp(path->GetTypes(), want, 4), 0);
    EXPECT_EQ(path->GetPoints()[2].x, -100000);
}

TEST_F(BuilderTest, FiguresLongerThanTheSixteenBitCountAreRefusedNotCut) {
    std::vector<POINT> many(70000);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = POINT{static_cast<LONG>(i), static_cast<LONG>(i % 7)};
    }
    PDDrawAttributes a = SolidAttributes(nullptr, nullptr);
    // Cut to 16 bits, 70000 would become 4464 and 65536 would become 0, so a builder that merely
    // truncated would store a wrong path instead of returning 0.
    const DWORD one[1] = {70000};
    EXPECT_EQ(BuildPolyPolygonPathObject(70000, 1, one, many.data(), a, &m_doc, &m_target), 0);
    EXPECT_EQ(BuildPolylinePathObject(65536, many.data(), a, &m_doc, &m_target), 0);
    // Figure counts that claim more points than the total are refused whole.
    const DWORD overrun[2] = {3, 0xFFFFFFFF};
    // Added up in 32 bits, 3 + 0xFFFFFFFF wraps to 2, which looks smaller than the total of 10.
    // The check must not be fooled by that sum.
    EXPECT_EQ(BuildPolyPolylinePathObject(10, 2, overrun, many.data(), a, &m_doc, &m_target), 0);
    EXPECT_TRUE(Drawn().empty());

    // 65535 is the largest count the record can hold, and its last point sits at index 65534.
    ASSERT_EQ(BuildPolylinePathObject(65535, many.data(), a, &m_doc, &m_target), 1);
    CPDPathObject* path = LastPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetRecord().pointCount, 65535);
    EXPECT_EQ(path->GetPoints()[65534].x, 65534);
}

TEST_F(BuilderTest, PolygonStoresShortListsInline) {
    std::vector<POINT> p(10, POINT{5, 6});
    PDDrawAttributes a = SolidAttributes(nullptr, nullptr);
    // Nine points still fit in the path object's own stores; ten is the first count that needs
    // separate ones.
    ASSERT_EQ(BuildPolygonPathObject(9, p.data(), a, &m_doc, &m_target), 1);
    EXPECT_TRUE(LastPath()->UsesInlineStores());
    ASSERT_EQ(BuildPolygonPathObject(10, p.data(), a, &m_doc, &m_target), 1);
    EXPECT_FALSE(LastPath()->UsesInlineStores());
    EXPECT_EQ(LastPath()->GetRecord().operation, 11);
    EXPECT_EQ(LastPath()->GetTypes()[9], 6);
}

TEST_F(BuilderTest, SolidBrushIsCarriedInItsKey) {
    const LOGBRUSH red{BS_SOLID, 0x000000FF, 0};
    // Counted before and after, because a solid brush must yield a key without adding an object to
    // the page.
    int before = PageObjectCount();
    EXPECT_EQ(AddLogBrushResource(&red, &m_doc), 0xFE0000FFu);
    EXPECT_EQ(PageObjectCount(), before);
}

TEST_F(BuilderTest, RectanglesWithOneHatchedBrushShareItsKey) {
    const LOGBRUSH hatch{BS_HATCHED, 0x00102030, HS_CROSS};
    PDDrawAttributes a = SolidAttributes(nullptr, &hatch);
    ASSERT_EQ(BuildRectanglePathObject(0, 0, 100, 100, a, &m_doc, &m_target), 1);
    DWORD first = LastPath()->GetRecord().brushKey;
    // A different rectangle with the same brush contents: the brush must be found again by value,
    // not added a second time.
    ASSERT_EQ(BuildRectanglePathObject(50, 50, 300, 200, a, &m_doc, &m_target), 1);
    EXPECT_EQ(LastPath()->GetRecord().brushKey, first);
    EXPECT_EQ(LastPath()->GetRecord().operation, 5);
    auto* brush = dynamic_cast<CPDBrushObject*>(m_page->GetObjectByKey(static_cast<int>(first)));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetRecord().style, kPDBrushHatched);
    EXPECT_EQ(brush->GetRecord().hatch, HS_CROSS);
    EXPECT_EQ(std::vector<BYTE>(brush->GetRecord().color, brush->GetRecord().color + 3),
              (std::vector<BYTE>{0x30, 0x20, 0x10}));

    // The standard hatch styles run from 0 to 5, so 6 is the first value past them.
    const LOGBRUSH badHatch{BS_HATCHED, 0, 6};
    EXPECT_EQ(AddLogBrushResource(&badHatch, &m_doc), kPDNoKey);
}

TEST_F(BuilderTest, ExtendedPens) {
    // EXTLOGPEN ends in an array of one style entry. The three DWORDs declared right after it
    // supply entries 2 to 4, as a longer pen block would hold them in memory.
    struct UserPen {
        EXTLOGPEN pen;
        DWORD more[3];
    } user{};
    // PS_USERSTYLE is 7, 0x200 is the flat end cap and 0x1000 the bevel join; the record splits
    // them into style and capJoin.
    user.pen.elpPenStyle = PS_USERSTYLE | 0x200 | 0x1000;
    // Only the low 16 bits of the width are expected back: 0x10028 becomes 0x28.
    user.pen.elpWidth = 0x10028;
    user.pen.elpColor = 0x00FF0000;
    user.pen.elpNumEntries = 4;
    user.pen.elpStyleEntry[0] = 10;
    user.more[0] = 20;
    user.more[1] = 30;
    user.more[2] = 40;
    DWORD key = AddExtPenResource(&user.pen, &m_doc);
    auto* pen = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetRecord().style, 7);
    EXPECT_EQ(pen->GetRecord().width, 0x28);
    EXPECT_EQ(pen->GetRecord().capJoin, 0x12);  // flat end (2) low, bevel join (1) high
    EXPECT_EQ(pen->GetRecord().dashCount, 4);
    // The size is in bytes: four dash entries of 4 bytes each.
    ASSERT_EQ(pen->GetStyleArraySize(), 16u);
    EXPECT_EQ(std::vector<DWORD>(pen->GetStyleArray(), pen->GetStyleArray() + 4),
              (std::vector<DWORD>{10, 20, 30, 40}));

    EXTLOGPEN squareCap{};
    // The end-cap bits 0x300 lie past round (0), square (0x100) and flat (0x200), so the pen is
    // refused. The polyline is still built, with no pen key.
    squareCap.elpPenStyle = PS_SOLID | 0x300;
    PDDrawAttributes a = SolidAttributes(nullptr, nullptr);
    a.penKind = kPDPenKindExt;
    a.pen = &squareCap;
    const POINT p[2] = {{0, 0}, {10, 10}};
    ASSERT_EQ(BuildPolylinePathObject(2, p, a, &m_doc, &m_target), 1);
    EXPECT_EQ(LastPath()->GetRecord().penKey, kPDNoKey);

    // A null pen draws nothing, so its width of 99 is stored as 0.
    const LOGPEN nullPen{PS_NULL, {99, 0}, 0};
    auto* stored = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(AddPenResource(&nullPen, &m_doc))));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetRecord().width, 0);
    // Style 7 is the user style, which needs a dash list that LOGPEN has no room for; the extended
    // pen above may use it.
    const LOGPEN badStyle{7, {1, 0}, 0};
    EXPECT_EQ(AddPenResource(&badStyle, &m_doc), kPDNoKey);
}

// The zeroed fields mean uncompressed (BI_RGB), an image size of 0 and a full colour table. A
// positive height stands for bottom-up rows, a negative one for top-down.
BITMAPINFOHEADER InfoHeader(LONG width, LONG height, WORD bitCount) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    return h;
}

// An 8-bit DIB: header, 256-entry colour table, 4 x 2 pixels (rows padded to 4 bytes).
std::vector<BYTE> MakeDib8() {
    BITMAPINFOHEADER h = InfoHeader(4, -2, 8);
    // 40 bytes of header, 1024 of colour table and 8 of pixels make 1072, the size the truncation
    // tests count from.
    std::vector<BYTE> dib(sizeof(h) + 256 * 4 + 8);
    std::memcpy(dib.data(), &h, sizeof(h));
    for (int i = 0; i < 256; ++i) {
        // Table entries are stored blue, green, red, reserved, so entry i has blue i and green 255
        // - i, and no two entries are alike.
        dib[sizeof(h) + i * 4] = static_cast<BYTE>(i);
        dib[sizeof(h) + i * 4 + 1] = static_cast<BYTE>(255 - i);
    }
    for (int i = 0; i < 8; ++i) {
        dib[sizeof(h) + 1024 + i] = static_cast<BYTE>(i * 30);
    }
    return dib;
}

TEST_F(BuilderTest, SameBitmapOnTwoPagesSharesOneKey) {
    std::vector<BYTE> dib = MakeDib8();
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    const BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 1024;
    DWORD first = AddDibResource(header, bits, 8, &m_doc);
    ASSERT_NE(first, kPDNoKey);
    auto* object = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(first)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHeader().width, 4);
    // The top-down height of -2 is stored as 2.
    EXPECT_EQ(object->GetHeader().height, 2);

    CPDPage* second = m_doc.NewPage();
    m_doc.SetWorkingPage(second);
    // The new page is now the working page, yet the same picture must come back under its first
    // key.
    EXPECT_EQ(AddDibResource(header, bits, 8, &m_doc), first);

    // Bits shorter than the header's rows make nothing.
    EXPECT_EQ(AddDibResource(header, bits, 7, &m_doc), kPDNoKey);

    // The same picture stored bottom-up is the same resource.
    std::vector<BYTE> up = dib;
    auto* upHeader = reinterpret_cast<BITMAPINFOHEADER*>(up.data());
    upHeader->biHeight = 2;
    BYTE* upBits = up.data() + sizeof(BITMAPINFOHEADER) + 1024;
    // Bottom-up storage begins with the lowest row, so the two 4-byte rows swap places and the
    // picture stays the same.
    std::memcpy(upBits, bits + 4, 4);
    std::memcpy(upBits + 4, bits, 4);
    EXPECT_EQ(AddDibResource(upHeader, upBits, 8, &m_doc), first);
}

TEST_F(BuilderTest, RunLengthBitmapsAreExpandedFirst) {
    std::vector<BYTE> raw = MakeDib8();
    auto* rawHeader = reinterpret_cast<BITMAPINFOHEADER*>(raw.data());
    rawHeader->biHeight = 2;
    BYTE* rawBits = raw.data() + sizeof(BITMAPINFOHEADER) + 1024;
    // The pixels the runs below should expand to: one row of 5s, then one of 7s, in stored order.
    std::memset(rawBits, 5, 4);
    std::memset(rawBits + 4, 7, 4);
    DWORD rawKey = AddDibResource(rawHeader, rawBits, 8, &m_doc);
    ASSERT_NE(rawKey, kPDNoKey);

    std::vector<BYTE> rle = MakeDib8();
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(rle.data());
    header->biHeight = 2;
    header->biCompression = BI_RLE8;
    // Pairs of count and value: four 5s, end of line (0, 0), four 7s, end of bitmap (0, 1).
    const BYTE runs[8] = {4, 5, 0, 0, 4, 7, 0, 1};
    header->biSizeImage = sizeof(runs);
    // A compressed size beyond the bits given is refused before decoding.
    EXPECT_EQ(AddDibResource(header, runs, sizeof(runs) - 1, &m_doc), kPDNoKey);
    EXPECT_EQ(AddDibResource(header, runs, sizeof(runs), &m_doc), rawKey);
    // The caller's header is rewritten in place once the bits are expanded, so it can't be used
    // with the compressed runs again.
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));

    // Eight bytes of runs cannot fill 60000 x 60000 pixels: refused before anything is expanded.
    std::vector<BYTE> bomb = MakeDib8();
    auto* bombHeader = reinterpret_cast<BITMAPINFOHEADER*>(bomb.data());
    bombHeader->biWidth = 60000;
    bombHeader->biHeight = 60000;
    bombHeader->biCompression = BI_RLE8;
    bombHeader->biSizeImage = sizeof(runs);
    EXPECT_EQ(AddDibResource(bombHeader, runs, sizeof(runs), &m_doc), kPDNoKey);
    // The refusal comes before that rewrite, so the header still says BI_RLE8.
    EXPECT_EQ(bombHeader->biCompression, static_cast<DWORD>(BI_RLE8));
}

TEST_F(BuilderTest, PatternBrushNamesItsBitmap) {
    std::vector<BYTE> dib = MakeDib8();
    DWORD key = AddPatternBrushResource(dib.data(), static_cast<DWORD>(dib.size()), &m_doc);
    auto* brush = dynamic_cast<CPDBrushObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetRecord().style, kPDBrushDibPattern);
    // For a pattern brush, the record's value is the key of the bitmap object, which must be on
    // the same page.
    EXPECT_NE(dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(brush->GetRecord().value))),
              nullptr);
    // One byte short cuts into the last pixel row; 100 bytes hold the header but not the 1024-byte
    // colour table.
    EXPECT_EQ(AddPatternBrushResource(dib.data(), static_cast<DWORD>(dib.size() - 1), &m_doc), kPDNoKey);
    EXPECT_EQ(AddPatternBrushResource(dib.data(), 100, &m_doc), kPDNoKey);
}

// Hostile pattern blocks make no brush and read nothing past the block; a 124-byte header
// and an image size of 0 (rows by stride) are taken.
TEST_F(BuilderTest, PatternBlocksWhoseCountsLieMakeNoBrush) {
    // Returns a fresh bitmap with its header changed and, if asked, bytes cut from its end. The
    // header is copied out and back with memcpy, so the byte buffer is never accessed as a struct.
    auto with = [](const std::function<void(BITMAPINFOHEADER&)>& change, size_t cut = 0) {
        std::vector<BYTE> dib = MakeDib8();
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib.data(), sizeof(h));
        change(h);
        std::memcpy(dib.data(), &h, sizeof(h));
        dib.resize(dib.size() - cut);
        return dib;
    };
    std::vector<BYTE> longer = MakeDib8();
    const DWORD v5 = 124;
    // Puts 84 zero bytes between the 40-byte header and the colour table, then sets the size field
    // to 124 so that the table is looked for after them.
    longer.insert(longer.begin() + 40, v5 - 40, 0);
    std::memcpy(longer.data(), &v5, 4);
    struct Case {
        const char* what;
        std::vector<BYTE> dib;
        bool made;
    } const cases[] = {
        {"as made", MakeDib8(), true},
        {"124-byte header", longer, true},
        {"image size 0", with([](BITMAPINFOHEADER& h) { h.biSizeImage = 0; }), true},
        {"header below 40 bytes", with([](BITMAPINFOHEADER& h) { h.biSize = 39; }), false},
        {"header past the block", with([](BITMAPINFOHEADER& h) { h.biSize = 0x10000; }), false},
        {"more colours than 8 bits index", with([](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }), false},
        {"more colours than 1 bit indexes", with([](BITMAPINFOHEADER& h) { h.biBitCount = 1; h.biClrUsed = 3; }), false},
        {"height of the lowest 32-bit value", with([](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }), false},
        {"rows past the block", with([](BITMAPINFOHEADER& h) { h.biHeight = -1000; }), false},
        {"table past the block", with([](BITMAPINFOHEADER&) {}, 1024), false},
        {"a table for palette devices past the block",
         with([](BITMAPINFOHEADER& h) { h.biBitCount = 32; h.biClrUsed = 0x40000000; }), false},
    };
    // Each false case aims at one calculation. Cutting 1024 bytes leaves 48, too few for the
    // table; a height of -1000 needs 4000 bytes of rows; 0x40000000 colours of 4 bytes wrap to 0
    // in 32 bits; and INT32_MIN has no positive counterpart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD key = AddPatternBrushResource(c.dib.data(), static_cast<DWORD>(c.dib.size()), &m_doc);
        EXPECT_EQ(key != kPDNoKey, c.made);
    }
}

TEST_F(BuilderTest, TopDownBitfieldsPatternKeepsItsMasksInsideTheBlock) {
    // A packed DIB's three colour masks stand between header and bits; the pattern's copy of
    // the header holds them, and turning the rows over reads no further than that copy.
    BITMAPINFOHEADER h = InfoHeader(2, -2, 16);
    h.biCompression = BI_BITFIELDS;
    // Red, green and blue masks of 5, 6 and 5 bits. The little-endian pixels below are red, blue,
    // green and white, and a row of two takes 4 bytes with no padding.
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    const BYTE bits[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0xFF, 0xFF};
    std::vector<BYTE> dib(sizeof(h) + sizeof(masks) + sizeof(bits));
    std::memcpy(dib.data(), &h, sizeof(h));
    std::memcpy(dib.data() + sizeof(h), masks, sizeof(masks));
    std::memcpy(dib.data() + sizeof(h) + sizeof(masks), bits, sizeof(bits));
    DWORD key = AddPatternBrushResource(dib.data(), static_cast<DWORD>(dib.size()), &m_doc);
    auto* brush = dynamic_cast<CPDBrushObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(brush, nullptr);
    EXPECT_NE(dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(brush->GetRecord().value))),
              nullptr);
    // Without room for the masks the block is refused.
    EXPECT_EQ(AddPatternBrushResource(dib.data(), static_cast<DWORD>(sizeof(h) + 8), &m_doc), kPDNoKey);
}

TEST_F(BuilderTest, ThirtyTwoBitBitmapKeepsItsFourthByte) {
    BITMAPINFOHEADER h = InfoHeader(2, 2, 32);
    const BYTE bits[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    DWORD key = AddDibResource(&h, bits, sizeof(bits), &m_doc);
    auto* object = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHeader().bitCount, 32);
    EXPECT_NE(object->GetHeader().packing, kPDPackingJpeg);
    // At 32 bits a pixel holds its own colour, so no palette is stored.
    EXPECT_EQ(object->GetPaletteSize(), 0u);
}

TEST_F(BuilderTest, JpegDataIsKeptAsItIs) {
    BITMAPINFOHEADER h = InfoHeader(3, -4, 24);
    h.biCompression = BI_JPEG;
    h.biSizeImage = 10;
    // Allocated with PDAlloc because the builder takes the buffer over; the test must neither free
    // it nor pass memory from a vector.
    auto* jpeg = static_cast<BYTE*>(PDAlloc(10));
    ASSERT_NE(jpeg, nullptr);
    for (BYTE i = 0; i < 10; ++i) {
        jpeg[i] = static_cast<BYTE>(0xA0 + i);
    }
    DWORD key = AddJpegDibResource(&h, jpeg, &m_doc);
    auto* object = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHeader().width, 3);
    EXPECT_EQ(object->GetHeader().height, 4);
    EXPECT_EQ(object->GetHeader().bitCount, 24);
    EXPECT_EQ(object->GetHeader().packing, kPDPackingJpeg);
    ASSERT_EQ(object->GetDataBytes(), 10u);
    EXPECT_EQ(object->GetData()[9], 0xA9);

    // The data are taken over even when no resource is made (no leak under the sanitizer).
    EXPECT_EQ(AddJpegDibResource(&h, static_cast<BYTE*>(PDAlloc(10)), nullptr), kPDNoKey);
}

// Lays out a header with its rectangles directly behind it, the shape of a RGNDATA block, so a
// pointer to it can be cast to one.
struct Region2 {
    RGNDATAHEADER rdh;
    RECT rects[2];
};

Region2 MakeRegion() {
    Region2 r{};
    r.rdh.dwSize = sizeof(RGNDATAHEADER);
    r.rdh.iType = RDH_RECTANGLES;
    r.rdh.nCount = 2;
    r.rects[0] = RECT{0, 0, 10, 10};
    // A right edge of 70000 shows that region coordinates keep more than 16 bits.
    r.rects[1] = RECT{-20, 5, 70000, 6};
    return r;
}

TEST_F(BuilderTest, RegionFills) {
    Region2 region = MakeRegion();
    const auto* data = reinterpret_cast<const RGNDATA*>(&region);
    const LOGBRUSH hatch{BS_HATCHED, 0, HS_BDIAGONAL};
    PDDrawAttributes a = SolidAttributes(nullptr, &hatch);

    ASSERT_EQ(BuildInvertRgnObject(data, sizeof(region), a, &m_doc, &m_target), 1);
    auto* invert = dynamic_cast<CPDRegionFillObject*>(Drawn().back());
    ASSERT_NE(invert, nullptr);
    EXPECT_EQ(invert->GetRecord().operation, 2);
    // Inverting needs no brush, so none is recorded even though the attributes carry a hatched
    // one.
    EXPECT_EQ(invert->GetRecord().brushKey, kPDNoKey);
    auto* rects = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(invert->GetRecord().regionKey)));
    ASSERT_NE(rects, nullptr);
    ASSERT_EQ(rects->GetCount(), 2);
    EXPECT_EQ(rects->GetRects()[1].right, 70000);

    ASSERT_EQ(BuildFrameRgnObject(data, sizeof(region), 40, 60, a, &m_doc, &m_target), 1);
    auto* frame = dynamic_cast<CPDRegionFillObject*>(Drawn().back());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRecord().operation, 1);
    EXPECT_EQ(frame->GetRecord().frameWidth, 40);
    EXPECT_EQ(frame->GetRecord().frameHeight, 60);
    EXPECT_NE(frame->GetRecord().brushKey, kPDNoKey);

    size_t before = Drawn().size();
    PDDrawAttributes noBrush = SolidAttributes(nullptr, nullptr);
    // Filling does need a brush: without one the builder returns 0 and draws nothing.
    EXPECT_EQ(BuildFillRgnObject(data, sizeof(region), noBrush, &m_doc, &m_target), 0);
    // A rectangle count beyond the block is refused.
    region.rdh.nCount = 3;
    EXPECT_EQ(BuildPaintRgnObject(data, sizeof(region), a, &m_doc, &m_target), 0);
    // The count is put right again so that the type, which is not RDH_RECTANGLES (1), is the one
    // reason left for refusal.
    region.rdh.nCount = 2;
    region.rdh.iType = 2;
    EXPECT_EQ(AddFillRegionData(data, sizeof(region), &m_doc), kPDNoKey);
    EXPECT_EQ(Drawn().size(), before);
}

TEST_F(BuilderTest, ClipPaths) {
    const POINT p[3] = {{0, 0}, {10, 0}, {5, 5}};
    const BYTE t[3] = {6, 2, 3};
    // A clip path of no points is refused and adds nothing to the target.
    EXPECT_EQ(BuildClipPathObject(0, t, p, 2, &m_doc, &m_target), 0);
    ASSERT_EQ(BuildClipPathObject(3, t, p, 2, &m_doc, &m_target), 1);
    const PDPathRecord& r = LastPath()->GetRecord();
    EXPECT_EQ(r.operation, 15);
    EXPECT_EQ(r.modes, 0x44);
    EXPECT_EQ(r.mix, 2);
    EXPECT_EQ(r.penKey, kPDNoKey);
    EXPECT_EQ(r.brushKey, kPDNoKey);
    // The point types are stored as given, where the polygon builders work them out from figure
    // counts.
    EXPECT_EQ(std::memcmp(LastPath()->GetTypes(), t, 3), 0);
}

TEST(CropDib, CutsRowsAndColumnsWithinTheBitmap) {
    BITMAPINFOHEADER h = InfoHeader(6, 3, 8);
    // Rows of 8 bytes (6 pixels padded): value = row * 10 + column.
    std::vector<BYTE> bits(24, 0xEE);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) {
            bits[static_cast<size_t>(r * 8 + c)] = static_cast<BYTE>(r * 10 + c);
        }
    }
    BITMAPINFOHEADER bad = h;
    std::vector<BYTE> keep = bits;
    // The last four arguments are first column, first row, width and height. A refusal must leave
    // header and bits untouched, which the two checks after these calls confirm.
    EXPECT_FALSE(CropDib(&bad, bits.data(), 24, 1, 2, 2, 2));  // rows 2 and 3 of 3
    EXPECT_FALSE(CropDib(&bad, bits.data(), 24, 5, 0, 2, 1));  // columns past the width
    EXPECT_FALSE(CropDib(&bad, bits.data(), 23, 1, 0, 2, 1));  // bits shorter than the rows
    EXPECT_FALSE(CropDib(&bad, bits.data(), 24, 0, 0, 6, 3));  // nothing to cut
    EXPECT_EQ(bits, keep);
    EXPECT_EQ(bad.biWidth, 6);

    ASSERT_TRUE(CropDib(&h, bits.data(), 24, 1, 1, 2, 2));
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biSizeImage, 8u);
    // Rows count in stored order, so rows 1 and 2 move to the front of the buffer. The new stride
    // is 4 for two pixels; 13 and 14, and 23 and 24, are neighbouring source bytes left in the
    // padding.
    EXPECT_EQ(std::vector<BYTE>(bits.begin(), bits.begin() + 8), (std::vector<BYTE>{11, 12, 13, 14, 21, 22, 23, 24}));

    BITMAPINFOHEADER four = h;
    four.biBitCount = 4;
    four.biWidth = 8;
    // Column 3 at 4 bits starts in the middle of a byte, and rows are cut in whole bytes. The bits
    // are long enough here, so the start column alone causes the refusal.
    EXPECT_FALSE(CropDib(&four, bits.data(), 24, 3, 0, 2, 1));  // 12 bits is not a whole byte
}

}  // namespace
