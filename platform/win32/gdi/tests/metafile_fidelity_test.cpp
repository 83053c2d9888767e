// Metafiles as other readers see them: bounds, descriptions and world transforms.
#include "gdi_fixture.h"

#include <cstring>
#include <functional>

namespace {

// Records small drawings into in-memory enhanced metafiles and checks what a reader of the result
// finds: the header's bounds, description and size, the order and fields of the records, and the
// scales stored with text. Tests get a handle from Record, or from their own recording context
// where an object must be deleted midway, then look at it through HeaderOf or EmfRecords. A handle
// exists only once recording is closed, and the test that obtains it deletes it. One test also
// plays the picture onto a canvas, to tie the records to the pixels they give.
ENHMETAHEADER HeaderOf(HENHMETAFILE emf) {
    ENHMETAHEADER h{};
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    return h;
}

// A null file name keeps the metafile in memory, and closing uses up the recording context, so
// draw must not keep it. The caller owns the returned handle and must delete it.
HENHMETAFILE Record(const std::function<void(HDC)>& draw, const char* description = nullptr) {
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, description);
    EXPECT_NE(rec, nullptr);
    draw(rec);
    return CloseEnhMetaFile(rec);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Header bounds are inclusive device pixels; calls without a pen add no pen width.
TEST(MetafileBounds, InclusiveAndWidenedOnlyByPens) {
    struct Case {
        const char* what;
        std::function<void(HDC)> draw;
        // Right and bottom are the last pixels touched: a rectangle given as 10 to 50 ends at 49.
        RECT bounds;
    } cases[] = {
        {"FillRect", [](HDC dc) {
             RECT r{10, 20, 50, 60};
             FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         }, {10, 20, 49, 59}},
        {"Rectangle with a one-pixel pen", [](HDC dc) { Rectangle(dc, 10, 20, 50, 60); }, {10, 20, 49, 59}},
        {"Ellipse with a five-pixel pen", [](HDC dc) {
             // Two pixels of a five-pixel pen lie outside its centre line, so the box 10,20 to
             // 49,59 grows by 2 on each side to 8,18 to 51,61.
             HPEN pen = CreatePen(PS_SOLID, 5, 0);
             HGDIOBJ old = SelectObject(dc, pen);
             Ellipse(dc, 10, 20, 50, 60);
             SelectObject(dc, old);
             DeleteObject(pen);
         }, {8, 18, 51, 61}},
        {"Polyline", [](HDC dc) {
             // These are points, not exclusive edges, so the far end 30,40 stands in the bounds
             // without losing a pixel.
             const POINT pts[] = {{5, 7}, {30, 40}};
             Polyline(dc, pts, 2);
         }, {5, 7, 30, 40}},
        {"StretchDIBits", [](HDC dc) {
             BITMAPINFO bi{};
             bi.bmiHeader.biSize = sizeof bi.bmiHeader;
             bi.bmiHeader.biWidth = 2;
             bi.bmiHeader.biHeight = 2;
             bi.bmiHeader.biPlanes = 1;
             bi.bmiHeader.biBitCount = 32;
             const uint32_t px[4] = {0xFF0000, 0xFF00, 0xFF, 0};
             // Only the destination counts: 3 + 20 - 1 = 22 and 4 + 10 - 1 = 13, whatever the 2 x
             // 2 source.
             StretchDIBits(dc, 3, 4, 20, 10, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);
         }, {3, 4, 22, 13}},
        {"FillRgn", [](HDC dc) {
             HRGN rgn = CreateRectRgn(1, 2, 11, 12);
             FillRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
             DeleteObject(rgn);
         }, {1, 2, 10, 11}},
    };
    for (const Case& c : cases) {
        HENHMETAFILE emf = Record(c.draw);
        ASSERT_NE(emf, nullptr) << c.what;
        ENHMETAHEADER h = HeaderOf(emf);
        EXPECT_TRUE(SameRect(h.rclBounds, c.bounds))
            << c.what << ": " << h.rclBounds.left << "," << h.rclBounds.top << "," << h.rclBounds.right << ","
            << h.rclBounds.bottom;
        DeleteEnhMetaFile(emf);
    }
}

TEST(MetafileDescription, NullDescriptionIsNone) {
    HENHMETAFILE emf = Record([](HDC dc) { Rectangle(dc, 0, 0, 4, 4); });
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h = HeaderOf(emf);
    EXPECT_EQ(h.nDescription, 0u);
    EXPECT_EQ(h.offDescription, 0u);
    // With no buffer the call returns the size needed, which has to agree with the header's own
    // count.
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), h.nBytes);
    DeleteEnhMetaFile(emf);
}

TEST(MetafileRecords, FillRectIsAPatternBlitWithTheBrushSelectedAround) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HENHMETAFILE emf = Record([red](HDC dc) {
        RECT r{50, 60, 10, 20};  // given upside down
        FillRect(dc, &r, red);
    });
    auto recs = EmfRecords(emf);
    // header, create brush, select it, the blit, select the old brush back, end
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[1].type, DWORD(EMR_CREATEBRUSHINDIRECT));
    // The fields start after the record's type and size, so the first is the object's index in the
    // metafile's handle table, which the select record must repeat.
    const uint32_t index = recs[1].fields[0];
    EXPECT_EQ(recs[1].fields[2], 0x0000FFu);  // COLORREF red
    EXPECT_EQ(recs[2].type, DWORD(EMR_SELECTOBJECT));
    EXPECT_EQ(recs[2].fields[0], index);
    ASSERT_EQ(recs[3].type, DWORD(EMR_BITBLT));
    // The first four fields are the record's bounds; the destination follows them. The swapped
    // corners 50,60 and 10,20 must arrive in order, as origin 10,20 and size 40 x 40.
    const auto& b = recs[3].fields;
    EXPECT_EQ(int(b[4]), 10);   // x
    EXPECT_EQ(int(b[5]), 20);   // y
    EXPECT_EQ(int(b[6]), 40);   // width
    EXPECT_EQ(int(b[7]), 40);   // height
    EXPECT_EQ(b[8], DWORD(PATCOPY));
    EXPECT_EQ(b[19], 0u);  // no source bitmap
    EXPECT_EQ(recs[4].type, DWORD(EMR_SELECTOBJECT));
    // Stock objects have no table entry: the high bit marks them and the low bits hold the stock
    // number. White is a new context's default brush.
    EXPECT_EQ(recs[4].fields[0], 0x80000000u | WHITE_BRUSH);
    // Played back it paints the brush.
    DibCanvas c(64, 64);
    c.Fill(0xFFFFFF);
    EXPECT_TRUE(PlayEnhMetaFile(c.dc, emf, nullptr));
    EXPECT_EQ(c.Rgb(30, 40), 0xFF0000u);
    // x = 50 is the first column past the exclusive right edge, so it keeps the white fill.
    EXPECT_EQ(c.Rgb(50, 40), 0xFFFFFFu);
    DeleteEnhMetaFile(emf);
    DeleteObject(red);
}

TEST(MetafileRecords, DeletingARecordedObjectWritesItsDeletion) {
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(rec, pen);
    LineTo(rec, 10, 10);
    SelectObject(rec, old);
    // The pen is deselected first and deleted while recording is still open, which is what puts a
    // deletion record into the metafile.
    ASSERT_TRUE(DeleteObject(pen));
    // A new object, perhaps under the same handle value, is created afresh.
    HPEN other = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(rec, other);
    LineTo(rec, 20, 10);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    // Recording has ended by now, so this deletion leaves no record, and just one is expected
    // below.
    DeleteObject(other);
    auto recs = EmfRecords(emf);
    std::vector<uint32_t> created, deleted;
    for (const EmfRecord& r : recs) {
        if (r.type == EMR_CREATEPEN)
            created.push_back(r.fields[0]);
        if (r.type == EMR_DELETEOBJECT)
            deleted.push_back(r.fields[0]);
    }
    ASSERT_EQ(created.size(), 2u);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], created[0]);
    DeleteEnhMetaFile(emf);
}

TEST(MetafileRecords, TextRecordsCarryTheirScales) {
    HENHMETAFILE emf = Record([](HDC dc) {
        TextOutA(dc, 5, 5, "ab", 2);
        SetMapMode(dc, MM_ANISOTROPIC);
        // Extents take effect only in a scalable mapping mode, so the mode is set first. 200 over
        // 100 then makes each page unit two pixels.
        SetWindowExtEx(dc, 100, 100, nullptr);
        SetViewportExtEx(dc, 200, 200, nullptr);
        TextOutA(dc, 5, 5, "ab", 2);
    });
    std::vector<float> scales;
    for (const EmfRecord& r : EmfRecords(emf))
        if (r.type == EMR_EXTTEXTOUTW) {
            EXPECT_EQ(r.fields[4], DWORD(GM_COMPATIBLE));
            float x, y;
            // The scales are floats stored in 32-bit fields, so their bits are copied, not
            // converted as numbers.
            std::memcpy(&x, &r.fields[5], 4);
            std::memcpy(&y, &r.fields[6], 4);
            scales.push_back(x);
            scales.push_back(y);
        }
    ASSERT_EQ(scales.size(), 4u);
    // Hundredths of a millimetre per page unit: a 96 dpi pixel is 26.46 of them.
    EXPECT_NEAR(scales[0], 2540.0 / 96, 0.01);
    EXPECT_NEAR(scales[1], 2540.0 / 96, 0.1);
    // The second text was written at two pixels per unit, so its scale doubles to about 52.92.
    EXPECT_NEAR(scales[2], 2 * 2540.0 / 96, 0.01);
    DeleteEnhMetaFile(emf);
}

}  // namespace
