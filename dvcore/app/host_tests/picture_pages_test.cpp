// Picture and metafile pages as a host makes them: the application's page builders, opened
// picture and metafile files, and pages pasted from the clipboard.
#include "viewer_host_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../import/tests/dib_test_support.h"
#include "../../import/tests/emf_test_support.h"
#include "../../import/tests/wmf_test_support.h"
#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "composite_object.h"
#include "document.h"
#include "dv_app.h"
#include "fake_gdiplus_library.h"
#include "inch_bitmap.h"
#include "object_table.h"
#include "page.h"
#include "png_readback.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "view_base.h"
#include <surface_dc.h>
#include <win32/gdiplus.h>

namespace {

// PpRecordingView keeps only events with this code; their parameter is the index of the added
// page.
constexpr int kPpEventPageAdded = 10014;
// Sent as the wParam of WM_COMMAND, whose low word is the command and whose high word, 0 here, is
// the notification code.
constexpr int kPpEventPaste = 10306;

// An 8 x 8 grey picture as the system's JPEG library writes it (baseline, optimised tables).
const BYTE kPpGreyJpeg[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10, 0x0B, 0x0C, 0x0E, 0x0C, 0x0A, 0x10,
    0x0E, 0x0D, 0x0E, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1A, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1D, 0x28, 0x3A, 0x33, 0x3D, 0x3C, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5C, 0x4E, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6D, 0x51, 0x57, 0x5F, 0x62, 0x67, 0x68, 0x67, 0x3E, 0x4D,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5C, 0x65, 0x67, 0x63, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08,
    0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xFF, 0xC4, 0x00, 0x14,
    0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x1D, 0xFF, 0xD9
};

// A packed DIB of width x height pixels at the bit count, with a full colour table at 8 bits
// and less; the bits are filled with fill.
std::vector<BYTE> PpDib(int width, int height, WORD bits, BYTE fill = 0x7F) {
    // The fields left at zero count: biCompression 0 is BI_RGB, and biClrUsed 0 stands for the
    // full table of 2^bits colours. The positive height makes the rows run from the bottom up.
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    std::vector<BYTE> dib(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            // An even ramp from black to white that ends at exactly 255: 0 and 255 at 1 bit, steps
            // of 17 at 4 bits, and the index itself at 8 bits.
            const BYTE grey = static_cast<BYTE>(i * 255 / ((1 << bits) - 1));
            dib.insert(dib.end(), {grey, grey, grey, 0});
        }
    }
    // Each DIB row is padded to a multiple of 4 bytes. Two pixels at 24 bits are 48 bits, (48 +
    // 31) / 32 = 2 words, so 8 bytes; three pixels at 8 bits are 24 bits, so 4 bytes. The
    // exact-fit and one-byte-short cases below depend on this rounding.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    dib.resize(dib.size() + stride * static_cast<size_t>(height), fill);
    return dib;
}

// Gives the header in place, so a test can make it disagree with the bytes behind it. The block
// must hold at least 40 bytes, and the reference is valid only until the vector reallocates.
BITMAPINFOHEADER& PpHeader(std::vector<BYTE>& dib) { return *reinterpret_cast<BITMAPINFOHEADER*>(dib.data()); }

// A one-inch placeable metafile with a rectangle.
std::vector<BYTE> PpRectangleWmf() {
    // Record 0x041B is a rectangle, and Windows metafiles store its parameters last first: bottom
    // 700, right 900, top 100, left 200. At 1440 units an inch the 1440-unit bounds are one inch
    // each way.
    return TestWmf(RECT{0, 0, 1440, 1440}, 1440).Rec(0x041B, {700, 900, 100, 200}).Finish();
}

void PpWriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A bitmap file: the file header before the packed DIB.
std::vector<BYTE> PpBmpFile(const std::vector<BYTE>& dib) {
    // The block must start with a whole 40-byte header. The table size is worked out from the bit
    // count alone and biClrUsed is not looked at, so this suits blocks with a full table, as PpDib
    // makes them.
    const BITMAPINFOHEADER& h = *reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    const DWORD table = h.biBitCount <= 8 ? (1u << h.biBitCount) * 4 : 0;
    std::vector<BYTE> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    const DWORD total = static_cast<DWORD>(14 + dib.size());
    // The distance from the start of the file to the pixels: 14 + 40 = 54 at 24 bits, and 14 + 40
    // + 1024 = 1078 at 8 bits.
    const DWORD offset = 14 + sizeof(BITMAPINFOHEADER) + table;
    // The file size belongs at byte 2 and the pixel offset at byte 10. Neither is a multiple of 4,
    // so both are copied bytewise instead of written through a DWORD pointer. The reserved bytes
    // between them stay zero.
    std::memcpy(file.data() + 2, &total, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// What one page holds in the table kinds of a picture page.
struct PpPageShape {
    int composites = 0;  // objects of table kind 4
    int shapes = 0;      // objects of table kind 8
    bool linked = false;  // the composite's one child is the kind-8 shape
    // Stays -1 when the page has no composite, which tells that apart from a composite that stores
    // no children.
    int storedChildren = -1;
    int bitmaps = 0;      // bitmap objects drawn by the shape
    int compositeBody = -1;  // bytes of the composite's stored record after its header
};

// Walks every object table of the page once and sums up what the tests compare. A null page gives
// the default shape, so a page that did not load fails the expectations instead of crashing the
// test. With several composites or shapes the last one found is described, so the details mean
// something only together with counts of 1.
PpPageShape PpInspect(CPDPage* page) {
    PpPageShape out;
    if (!page) {
        return out;
    }
    CPDCompositeObject* composite = nullptr;
    CPDTableShape* shape = nullptr;
    DWORD shapeKey = 0;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (table->GetKind() == 4) {
                ++out.composites;
                composite = dynamic_cast<CPDCompositeObject*>(entry->object);
            } else if (table->GetKind() == 8) {
                ++out.shapes;
                shape = dynamic_cast<CPDTableShape*>(entry->object);
                // The key belongs to the table entry, not to the object, so it is noted here for
                // the comparison with the composite's child below.
                shapeKey = entry->key;
            }
        }
    }
    if (composite) {
        // Subtracting the header's own length leaves the bytes that the composite itself stores,
        // whatever the header's size is.
        out.compositeBody = int(composite->Header().m_recordLength) - composite->Header().m_headerLength;
        out.storedChildren = composite->GetStoredChildCount();
        // Decided after the walk, since the tables may come in either order and the composite can
        // be met before its shape.
        out.linked = shape && composite->GetChildCount() == 1 && composite->GetChildAt(0)->key == shapeKey;
    }
    if (shape) {
        for (CPDObject* o : DrawnObjects(*shape)) {
            out.bitmaps += dynamic_cast<CPDBitmapObject*>(o) != nullptr;
        }
    }
    return out;
}

// Hears the document's events as a view of it does.
struct PpRecordingView : CDvViewBase {
    // Page-added events are collected in order of arrival; other codes are ignored. The list is
    // not cleared here, so a test clears it before each step whose events it compares.
    int OnDocumentEvent(int code, int param) override {
        if (code == kPpEventPageAdded) {
            added.push_back(param);
        }
        return 0;
    }
    std::vector<int> added;
};

class PicturePages : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
    }
    void TearDown() override {
        // The application holds a pointer to m_recorder, which dies with this fixture, so its own
        // views go back before the base class tears down.
        if (m_app && m_listening) {
            m_app->SetViewList(m_views);
        }
        // The clipboard outlives a test, so what was pasted is removed here and cannot reach the
        // next test's paste.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        // Some tests have destroyed the window themselves to watch the shutdown, so this can be
        // the second call.
        m_mod->DestroyWindow();
        ViewerAppHost::TearDown();
    }
    // The tests rely on the new document becoming the active one: one builder case passes no
    // document, and the bitmap paste goes to the active document.
    CPDDocument* NewDocument() { return m_app->CreateDocument(0, true); }
    // A recording view beside the application's views, for the document.
    PpRecordingView& Listen(CPDDocument* document) {
        // The views are saved on the first call only. On a later call the application's list could
        // already hold the recorder, and saving that list would make TearDown put the recorder
        // back for good.
        if (!m_listening) {
            m_views = m_app->GetViewList();
            m_listening = true;
        }
        // Built from the saved list each time, so repeated calls never add the recorder twice.
        // There is one recorder, and listening to another document takes it away from the one
        // before.
        std::vector<CDvViewBase*> views = m_views;
        m_recorder.m_document = document;
        views.push_back(&m_recorder);
        m_app->SetViewList(views);
        return m_recorder;
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    PpRecordingView m_recorder;
    // The application's own views, put back after listening.
    std::vector<CDvViewBase*> m_views;
    // Set once m_views has been saved and never cleared, even when a test puts the views back
    // itself; restoring them again in TearDown does no harm.
    bool m_listening = false;
};

// Runs the application's page builders through one table of lambdas. Each case gets a new document
// and adds the same picture twice, then checks the event the views hear and the objects on the
// page.
TEST_F(PicturePages, EachBuilderAddsOnePageWithOneCompositeAndOneShape) {
    const std::string bmp = Path("picture.bmp");
    PpWriteFile(bmp, PpBmpFile(PpDib(4, 3, 24)));
    const std::string jpeg = Path("picture.jpg");
    PpWriteFile(jpeg, std::vector<BYTE>(std::begin(kPpGreyJpeg), std::end(kPpGreyJpeg)));
    // The lambdas capture these blocks and the paths by reference, so they must live as long as
    // the case table.
    const std::vector<BYTE> emf = RedFigureEmf();
    const std::vector<BYTE> wmf = PpRectangleWmf();
    const std::vector<BYTE> dib = PpDib(2, 2, 24);
    struct Case {
        const char* name;
        std::function<bool(CDvApp&, CPDDocument*)> add;
        int bitmaps;
    };
    // The last number is the count of bitmap objects the shape draws: none for the two metafiles,
    // whose records hold only figures, and one for each picture.
    const Case cases[] = {
        {"emf", [&](CDvApp& a, CPDDocument* d) { return a.AddEmfPage(d, emf.data(), DWORD(emf.size()), nullptr); }, 0},
        {"wmf", [&](CDvApp& a, CPDDocument* d) { return a.AddWmfPage(d, wmf.data(), DWORD(wmf.size())); }, 0},
        {"dib", [&](CDvApp& a, CPDDocument* d) { return a.AddDibPage(d, dib.data(), DWORD(dib.size()), nullptr); }, 1},
        {"bmp file", [&](CDvApp& a, CPDDocument* d) { return a.AddBmpFilePage(d, bmp.c_str()); }, 1},
        {"jpeg file", [&](CDvApp& a, CPDDocument* d) { return a.AddPictureFilePage(d, jpeg.c_str()); }, 1},
        // The active document when none is given.
        {"dib, active", [&](CDvApp& a, CPDDocument*) { return a.AddDibPage(nullptr, dib.data(), DWORD(dib.size()), nullptr); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDDocument* document = NewDocument();
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), document);
        PpRecordingView& view = Listen(document);
        // The recorder is shared by all the cases, so each starts from an empty list.
        view.added.clear();
        // The second round shows that a page goes to the end and that the event carries the real
        // index: the list must be {0} after the first page and {1} after the second. One page
        // alone could not tell an index from a constant 0.
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(c.add(*m_app, document));
            ASSERT_EQ(document->GetPageCount(), page + 1);
            // The views hear of the new page by its index.
            EXPECT_EQ(view.added, std::vector<int>(1, page));
            view.added.clear();
            const PpPageShape shape = PpInspect(document->LoadPage(page, false));
            EXPECT_EQ(shape.composites, 1);
            EXPECT_EQ(shape.shapes, 1);
            EXPECT_TRUE(shape.linked);
            EXPECT_EQ(shape.storedChildren, 1);
            // Flags and count (2), the placement (12), three keys (12), the one child (8), the
            // placeholder key (4) and the placement kind (2): no count of further children.
            EXPECT_EQ(shape.compositeBody, 40);
            EXPECT_EQ(shape.bitmaps, c.bitmaps);
        }
        // Put back before the next case creates its document, so the recorder does not hear that
        // creation while still bound to the previous document.
        m_app->SetViewList(m_views);
    }
    // Missing data adds nothing.
    CPDDocument* document = NewDocument();
    // Covers null data, a valid pointer with size 0, a file that does not exist and a null path.
    // The page count of 0 matters as much as the results: AddPictureFilePage, by contrast, leaves
    // an empty page behind when its picture does not load.
    EXPECT_FALSE(m_app->AddEmfPage(document, nullptr, 0, nullptr));
    EXPECT_FALSE(m_app->AddWmfPage(document, wmf.data(), 0));
    EXPECT_FALSE(m_app->AddBmpFilePage(document, Path("missing.bmp").c_str()));
    EXPECT_FALSE(m_app->AddBmpFilePage(document, nullptr));
    EXPECT_EQ(document->GetPageCount(), 0);
}

// Each side of a page is the larger of the picture's size and the frame's, in twips, and stops at
// 32767, the largest signed 16-bit value. The two sides are worked out separately.
TEST_F(PicturePages, FramesGrowThePageAndSizesStopAt32767) {
    const std::vector<BYTE> small = PpDib(2, 2, 24);
    // The page of a 2 x 2 bitmap without a frame.
    CPDDocument* plain = NewDocument();
    ASSERT_TRUE(m_app->AddDibPage(plain, small.data(), DWORD(small.size()), nullptr));
    CPDPage* page = plain->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    const int width = page->GetWidth();
    const int height = page->GetHeight();
    // The frames of 10 x 10 and 10 x 8 below count as smaller only if the plain page exceeds 10
    // each way, so that is made sure of first.
    ASSERT_GT(width, 10);
    ASSERT_GT(height, 10);

    // At 15 twips a pixel, 3000 pixels are 45000 twips, past the limit, while the one row gives
    // the expected height of 15.
    const std::vector<BYTE> wide = PpDib(3000, 1, 24);
    // Metafile frames are in hundredths of a millimetre, 2540 to the inch: 100000 x 80000 is about
    // 56693 x 45354 twips, so both sides pass the limit.
    const std::vector<BYTE> largeEmf = RedFigureEmf({0, 0, 100000, 80000});
    // A frame wider than 32 bits of twips.
    const std::vector<BYTE> widestEmf = RedFigureEmf({INT32_MIN, 0, INT32_MAX, 2540});
    // 30000 x 25000 units at 720 an inch: 60000 x 50000 twips.
    const std::vector<BYTE> largeWmf = TestWmf(RECT{0, 0, 30000, 25000}, 720).Rec(0x041B, {700, 900, 100, 200}).Finish();
    enum Kind { kDib, kEmf, kWmf };
    struct Case {
        const char* name;
        const std::vector<BYTE>* bytes;
        Kind kind;
        RECT frame;
        bool withFrame;
        int width;
        int height;
    };
    // The frame from elsewhere is 10 x 8 although its right edge is 510, so a builder that took
    // edges for sizes would make a page 510 wide. For the height of 70000, cutting to 16 bits
    // would give 4464, not 32767. The widest metafile spans 2^32 - 1 units, which overflows a
    // 32-bit subtraction, while its height of 2540 is one inch, 1440 twips.
    const Case cases[] = {
        {"smaller frame keeps the size", &small, kDib, {0, 0, 10, 10}, true, width, height},
        {"frame from elsewhere", &small, kDib, {500, 500, 510, 508}, true, width, height},
        {"wider frame", &small, kDib, {0, 0, 5000, 10}, true, 5000, height},
        {"frame past 16 bits", &small, kDib, {0, 0, 40000, 70000}, true, 32767, 32767},
        {"bitmap past 16 bits", &wide, kDib, {}, false, 32767, 15},
        {"metafile frame past 16 bits", &largeEmf, kEmf, {}, false, 32767, 32767},
        {"metafile with a frame", &largeEmf, kEmf, {0, 0, 100, 100}, true, 32767, 32767},
        {"metafile frame past 32 bits", &widestEmf, kEmf, {}, false, 32767, 1440},
        {"windows metafile past 16 bits", &largeWmf, kWmf, {}, false, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDDocument* document = NewDocument();
        // A null frame and an empty rectangle are different inputs, so a flag says whether the
        // case passes one.
        const RECT* frame = c.withFrame ? &c.frame : nullptr;
        const DWORD size = static_cast<DWORD>(c.bytes->size());
        ASSERT_TRUE(c.kind == kEmf   ? m_app->AddEmfPage(document, c.bytes->data(), size, frame)
                    : c.kind == kWmf ? m_app->AddWmfPage(document, c.bytes->data(), size)
                                     : m_app->AddDibPage(document, c.bytes->data(), size, frame));
        CPDPage* added = document->LoadPage(0, false);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetWidth(), c.width);
        EXPECT_EQ(added->GetHeight(), c.height);
    }
}

// Takes blocks that fit exactly and breaks one part of each at a time: header, colour table, masks
// or pixels. The exact fits show that the limits are not too strict, the others that one missing
// byte is enough for a refusal.
TEST_F(PicturePages, BitmapsWhosePartsOverrunTheirBlockAddNoPage) {
    struct Case {
        const char* name;
        std::function<std::vector<BYTE>()> make;
        bool placed;
    };
    // The 24-bit block is 40 + 2 * 8 = 56 bytes and the 8-bit one 40 + 1024 + 2 * 4 = 1072.
    // Sixteen colours need 64 bytes where 60 are left, and three masks need 12 where the 1 x 1
    // block has 4. A height of 0x7FFFFFFF times 8 bytes a row is 2^34 - 8, which does not fit in
    // 32 bits.
    const Case cases[] = {
        {"24 bits exactly", [] { return PpDib(2, 2, 24); }, true},
        {"8 bits exactly", [] { return PpDib(3, 2, 8); }, true},
        {"header cut", [] { auto d = PpDib(2, 2, 24); d.resize(39); return d; }, false},
        {"header size past the block",
         [] { auto d = PpDib(2, 2, 24); PpHeader(d).biSize = DWORD(d.size() + 1); return d; }, false},
        {"header size below a header", [] { auto d = PpDib(2, 2, 24); PpHeader(d).biSize = 12; return d; }, false},
        {"colour table cut", [] { auto d = PpDib(1, 1, 8); d.resize(40 + 1023); return d; }, false},
        {"more colours than the bits hold",
         [] { auto d = PpDib(3, 2, 8); PpHeader(d).biClrUsed = 257; return d; }, false},
        {"colours past the block", [] { auto d = PpDib(3, 2, 4); PpHeader(d).biClrUsed = 16; d.resize(40 + 60); return d; }, false},
        {"bits one byte short", [] { auto d = PpDib(2, 2, 24); d.pop_back(); return d; }, false},
        {"8-bit bits one byte short", [] { auto d = PpDib(3, 2, 8); d.pop_back(); return d; }, false},
        {"masks past the block",
         [] { auto d = PpDib(1, 1, 32); PpHeader(d).biCompression = BI_BITFIELDS; return d; }, false},
        {"height past 32 bits of bits",
         [] { auto d = PpDib(2, 2, 24); PpHeader(d).biHeight = 0x7FFFFFFF; return d; }, false},
        {"no width", [] { auto d = PpDib(2, 2, 24); PpHeader(d).biWidth = 0; return d; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDDocument* document = NewDocument();
        const std::vector<BYTE> dib = c.make();
        // A usable frame goes with each block, so a refused bitmap must not leave an empty page of
        // the frame's size either.
        const RECT frame{0, 0, 100, 100};
        EXPECT_EQ(m_app->AddDibPage(document, dib.data(), DWORD(dib.size()), &frame), c.placed);
        EXPECT_EQ(document->GetPageCount(), c.placed ? 1 : 0);
    }
}

// The page drawn at 15 twips a pixel, kept as a PNG and read back by libpng.
std::vector<png_byte> PpDrawnPage(CPDPage* page, const std::string& path) {
    // The checks here are EXPECT, since ASSERT can only be used in functions that return nothing.
    // If the PNG cannot be read, the caller's checks on the sizes stop the comparison.
    InchBitmap drawn;
    drawn.DrawPage(page);
    EXPECT_TRUE(PdSaveDcPng(drawn.dc, path.c_str()));
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    EXPECT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    EXPECT_EQ(width, kInchSide);
    EXPECT_EQ(height, kInchSide);
    return rgb;
}

std::vector<png_byte> PpPlayedMetafile(const std::vector<BYTE>& emf, const std::string& path) {
    // Goes through the same saving and reading as the drawn page, so a difference between the two
    // comes from the drawing and not from the PNG steps.
    InchBitmap played;
    played.PlayMetafile(emf);
    EXPECT_TRUE(PdSaveDcPng(played.dc, path.c_str()));
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    EXPECT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    return rgb;
}

// The page drawn on an inch of pixels is the metafile played there, pixel for pixel, and the
// red figure is there: red inside, not white. Both pictures are kept as PNG files whose
// names start with `stem`.
void PpExpectDrawnAsPlayed(CPDPage* page, const std::vector<BYTE>& emf, const std::string& stem,
                           const char* playedName) {
    const std::vector<png_byte> drawn = PpDrawnPage(page, stem + "page.png");
    const std::vector<png_byte> played = PpPlayedMetafile(emf, stem + playedName);
    // The loop below indexes both pictures with the offsets of one, and the colour check reads a
    // fixed pixel, so equal and non-empty sizes are needed before either.
    ASSERT_EQ(drawn.size(), played.size());
    ASSERT_FALSE(drawn.empty());
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); i += 3) {
        // The counter goes up only where the pixels differ, because && skips its right side
        // otherwise. With 200 differing pixels the first five are reported by position and the
        // final count is still 200.
        if (std::memcmp(&drawn[i], &played[i], 3) != 0 && differing++ < 5) {
            ADD_FAILURE() << "pixel " << (i / 3) % kInchSide << "," << (i / 3) / kInchSide;
        }
    }
    EXPECT_EQ(differing, 0);
    // The first byte of the pixel at x 30, y 25, which is inside the figure. Without this colour
    // check two equally blank pictures would pass.
    const size_t inside = (static_cast<size_t>(25) * kInchSide + 30) * 3;
    EXPECT_EQ(drawn[inside], 255);
    EXPECT_EQ(drawn[inside + 1], 0);
    EXPECT_EQ(drawn[inside + 2], 0);
}

// Puts a metafile and a bitmap on the clipboard and pastes while no document of pages is active.
// The paste must choose the metafile, make a document with that one page, make it active and show
// it.
TEST_F(PicturePages, PastedMetafilePageDrawsAsTheMetafilePlayed) {
    const std::vector<BYTE> emf = RedFigureEmf();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The clipboard takes ownership of the metafile handle, so it is not deleted here.
    // SetEnhMetaFileBits makes its own copy, and the vector stays free for the comparison at the
    // end.
    ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data())), nullptr);
    // A bitmap beside it is not taken: the metafile comes first.
    const std::vector<BYTE> dib = PpDib(2, 2, 24);
    // Clipboard memory must be a movable global block, locked only while it is filled. After
    // SetClipboardData the system owns it, so it is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    SetClipboardData(CF_DIB, block);
    CloseClipboard();

    // Cleared first, so that the 2 expected below must have been set by the paste.
    m_app->SetSnapshotReason(0);
    const size_t before = m_app->GetDocuments().size();
    CPDDocBase* whiteboard = m_app->GetActiveDocument();
    m_mod->GetApp().NewPastePage();
    // Pasting on the whiteboard (or nothing) makes a document of its own.
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    EXPECT_NE(document, whiteboard);
    EXPECT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_EQ(m_app->GetApplicationKind(), 2);
    char name[kPDMessageTextSize] = {};
    PDResource::LoadString(30027, name, sizeof name);
    // The name is the resource module's string when there is one; the buffer starts as zeros, so
    // an empty first character selects the fixed name.
    EXPECT_STREQ(document->GetName(), name[0] ? name : "Untitled");
    EXPECT_NE(document->GetDocumentId() & 0xFFFF, 0);
    ASSERT_EQ(document->GetPageCount(), 1);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
    EXPECT_TRUE(document->IsPageShown(0));
    EXPECT_EQ(m_app->GetSnapshotReason(), 2);

    CPDPage* page = document->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    // The frame is the document's letter page; the metafile is smaller.
    EXPECT_EQ(page->GetWidth(), kPDDefaultPageWidth);
    EXPECT_EQ(page->GetHeight(), kPDDefaultPageHeight);
    const PpPageShape shape = PpInspect(page);
    EXPECT_EQ(shape.composites, 1);
    EXPECT_EQ(shape.shapes, 1);
    // No bitmap object on the page shows that the DIB on the clipboard was passed over.
    EXPECT_EQ(shape.bitmaps, 0);

    PpExpectDrawnAsPlayed(page, emf, ::testing::TempDir() + "/dvcore_app_pasted_", "direct.png");
}

// With a document already active, a paste adds to it instead of making a new one, and the new page
// becomes the current page.
TEST_F(PicturePages, PastedBitmapBecomesTheNextPageOfTheActiveDocument) {
    CPDDocument* document = NewDocument();
    const std::vector<BYTE> first = PpDib(2, 2, 24);
    // Much larger than either bitmap, which is 3 x 2 pixels at most, so the pasted page can reach
    // 9000 x 6000 only by taking the size of the page shown before.
    const RECT big{0, 0, 9000, 6000};
    ASSERT_TRUE(m_app->AddDibPage(document, first.data(), DWORD(first.size()), &big));
    // The paste measures the new page by the page shown, so the first page is made current and
    // loaded beforehand.
    document->SetCurrentPage(0);
    document->LoadPage(0, false);

    const std::vector<BYTE> dib = PpDib(3, 2, 8, 0x01);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
    CloseClipboard();

    const size_t before = m_app->GetDocuments().size();
    // The host window's command reaches the paste as the page view's does.
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kPpEventPaste, 0);
    // SendMessage returns only after the window has handled the command, so the results can be
    // checked at once.
    EXPECT_EQ(m_app->GetDocuments().size(), before);
    ASSERT_EQ(document->GetPageCount(), 2);
    EXPECT_EQ(document->GetCurrentPageNumber(), 1);
    CPDPage* page = document->LoadPage(1, false);
    ASSERT_NE(page, nullptr);
    // At least the size of the page shown before.
    EXPECT_EQ(page->GetWidth(), 9000);
    EXPECT_EQ(page->GetHeight(), 6000);
    EXPECT_EQ(PpInspect(page).bitmaps, 1);

    // A clipboard bitmap that overruns its block adds no page.
    std::vector<BYTE> cut = dib;
    // Only the header changes: 40 rows of 4 bytes need 160 bytes of pixels where the block has 8.
    // The page count must then stay at 2.
    PpHeader(cut).biHeight = 40;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    block = GlobalAlloc(GMEM_MOVEABLE, cut.size());
    std::memcpy(GlobalLock(block), cut.data(), cut.size());
    GlobalUnlock(block);
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
    m_mod->GetApp().NewPastePage();
    EXPECT_EQ(document->GetPageCount(), 2);
}

// A metafile whose drawing lies an inch away from the device's corner, as a printed page's
// can: opened as a page of the inch, it is drawn from the page's corner, as the figure drawn
// at the corner is, and the caller's mapping is left as it was.
TEST_F(PicturePages, AnOpenedMetafileAwayFromTheCornerIsDrawnFromThePagesCorner) {
    // 96 pixels an inch; the frame is the second inch across and down.
    constexpr DWORD kAway = 96;
    // Packs a point as the 16-bit polygon record stores it, x in the low half and y in the high
    // half, moved one inch along both axes. at(10, 12) is x 106 and y 108.
    auto at = [](DWORD x, DWORD y) { return (x + kAway) | ((y + kAway) << 16); };
    // The device is 960 pixels over 254 mm, which is 96 pixels an inch, so the frame from 2540 to
    // 5080 matches the pixels 96 to 191. Colours are stored as 0x00BBGGRR: the brush 0x000000FF is
    // red and the pen 0x00FF0000 blue.
    const std::vector<BYTE> away = TestEmf({2540, 2540, 5080, 5080}, {960, 960}, {254, 254},
                                           {LONG(kAway), LONG(kAway), LONG(2 * kAway - 1), LONG(2 * kAway - 1)})
                                       .Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x000000FF, 0})
                                       .Rec(EMR_SELECTOBJECT, {1})
                                       .Rec(EMR_CREATEPEN, {2, PS_SOLID, 1, 0, 0x00FF0000})
                                       .Rec(EMR_SELECTOBJECT, {2})
                                       .Rec(EMR_POLYGON16, {10 + kAway, 12 + kAway, 60 + kAway, 40 + kAway, 4,
                                                            at(10, 12), at(50, 12), at(60, 40), at(10, 40)})
                                       .Finish();
    const std::string path = Path("away.emf");
    PpWriteFile(path, away);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    CPDPage* page = document->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    // The page takes the frame's extent of one inch, 1440 twips; its far edge would have given
    // 2880.
    EXPECT_EQ(page->GetWidth(), 1440);
    EXPECT_EQ(page->GetHeight(), 1440);

    // An ASSERT inside the helper ends only the helper, so the macro is needed to stop this test
    // as well. The comparison is with the figure at the corner, not with the shifted metafile.
    ASSERT_NO_FATAL_FAILURE(
        PpExpectDrawnAsPlayed(page, RedFigureEmf(), ::testing::TempDir() + "/dvcore_app_away_", "corner.png"));

    // A mapping of 15 units a pixel with an origin other than zero, so a draw that left the origin
    // moved, or reset it to 0, would show. The mode is set first, because the extents have no
    // effect in the default mapping mode.
    InchBitmap again;
    SetMapMode(again.dc, MM_ANISOTROPIC);
    SetWindowExtEx(again.dc, 15, 15, nullptr);
    SetViewportExtEx(again.dc, 1, 1, nullptr);
    SetWindowOrgEx(again.dc, 3, 4, nullptr);
    page->DrawWhole(&again.dc);
    POINT origin{};
    GetWindowOrgEx(again.dc, &origin);
    EXPECT_EQ(origin.x, 3);
    EXPECT_EQ(origin.y, 4);
}

// Opens files by name as the host does. A good file becomes a new document with one page, and the
// broken one leaves the list of documents as it was, with one message box.
TEST_F(PicturePages, OpenedPicturesAndMetafilesBecomeOnePageDocuments) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        bool opened;
        int bitmaps;
    };
    // The capital letters in box.WMF check that the case of the extension does not matter. The
    // .dib file has the same file header as the .bmp, and at 8 bits it brings a colour table too.
    const Case cases[] = {
        {"figure.emf", RedFigureEmf(), true, 0},
        {"box.WMF", PpRectangleWmf(), true, 0},
        {"picture.bmp", PpBmpFile(PpDib(4, 3, 24)), true, 1},
        {"picture.dib", PpBmpFile(PpDib(4, 3, 8)), true, 1},
        {"photo.jpg", std::vector<BYTE>(std::begin(kPpGreyJpeg), std::end(kPpGreyJpeg)), true, 1},
        // The metafile player tells of the bad header itself.
        {"broken.emf", {1, 2, 3, 4, 5, 6, 7, 8}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        PpWriteFile(path, c.bytes);
        const size_t before = m_app->GetDocuments().size();
        // Taking the records empties the list, so the count below belongs to this opening alone.
        pd::user::takeMessageBoxRecords();
        // The result is 1 for the broken file as well, so it does not tell whether a document was
        // made; the message boxes and the document count do.
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), c.opened ? 0u : 1u);
        ASSERT_EQ(m_app->GetDocuments().size(), before + (c.opened ? 1 : 0));
        if (c.opened) {
            auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
            ASSERT_NE(document, nullptr);
            ASSERT_EQ(document->GetPageCount(), 1);
            const PpPageShape shape = PpInspect(document->LoadPage(0, false));
            EXPECT_EQ(shape.composites, 1);
            EXPECT_EQ(shape.shapes, 1);
            EXPECT_EQ(shape.bitmaps, c.bitmaps);
        }
    }
}

// Metafiles opened as pages keep their bitmaps' and pattern brushes' pixels whatever the form
// of the DIB headers: the longer forms (108 and 124 bytes) hold a bit-field bitmap's masks
// among their own fields.
TEST_F(PicturePages, OpenedMetafilesKeepThePixelsOfBitmapsWithLongerHeaders) {
    // Five bits of red, six of green and five of blue, which together fill the 16 bits of a pixel
    // without overlapping.
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    const DibTestForm masked = DibForm(124, 16, BI_BITFIELDS, masks565);
    const DibTestForm table = DibForm(108, 8);
    const std::vector<BYTE> maskedDib = MakeDibTestPicture(masked).Packed();
    const std::vector<BYTE> tableDib = MakeDibTestPicture(table).Packed();

    // The body of a stretch record: the raster operation in 32 bits, the colour usage in 16, then
    // the sizes and places last first, and the DIB. The numbers read as a source 3 wide and 2 high
    // from 0, 0, drawn 300 wide and 200 high at 100, 100.
    std::vector<BYTE> stretch;
    TestWmf::Put32(&stretch, SRCCOPY);
    TestWmf::Put16(&stretch, DIB_RGB_COLORS);
    for (int v : {2, 3, 0, 0, 200, 300, 100, 100}) {
        TestWmf::Put16(&stretch, v);
    }
    stretch.insert(stretch.end(), maskedDib.begin(), maskedDib.end());
    std::vector<BYTE> pattern;
    TestWmf::Put16(&pattern, BS_DIBPATTERN);
    TestWmf::Put16(&pattern, DIB_RGB_COLORS);
    pattern.insert(pattern.end(), tableDib.begin(), tableDib.end());
    // The order of the records matters: the brush is created, selected as object 0, the first free
    // slot, and only then does the rectangle use it.
    const std::vector<BYTE> wmf = TestWmf(RECT{0, 0, 1440, 1440}, 1440)
                                      .Raw(0x0F43, stretch)
                                      .Raw(0x0142, pattern)
                                      .Rec(0x012D, {0})
                                      .Rec(0x041B, {900, 900, 500, 500})
                                      .Finish();

    // Selects object 1 where the Windows metafile selects 0, since index 0 of an enhanced
    // metafile's handle table is the metafile itself. It holds no stretched bitmap, so its case
    // expects no bitmap object.
    const std::vector<BYTE> emf = TestEmf()
                                      .Raw(EMR_CREATEDIBPATTERNBRUSHPT, DibPatternBrushBody(MakeDibTestPicture(masked)))
                                      .Rec(EMR_SELECTOBJECT, {1})
                                      .Rec(EMR_RECTANGLE, {100, 100, 500, 500})
                                      .Finish();
    struct Case {
        const char* name;
        const std::vector<BYTE>* bytes;
        size_t bitmaps;
    } const cases[] = {{"longer_headers.wmf", &wmf, 1}, {"longer_headers.emf", &emf, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        PpWriteFile(path, *c.bytes);
        const size_t before = m_app->GetDocuments().size();
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        CPDPage* page = document->LoadPage(0, false);
        ASSERT_NE(page, nullptr);
        CPDTableShape* shape = nullptr;
        for (WORD t = 0; t < page->GetTableCount(); ++t) {
            CPDObjectTable* objects = page->GetTable(t);
            // The table's kind is part of the loop condition, so tables of other kinds are passed
            // over without reading an entry.
            for (int i = 0; objects->GetKind() == 8 && i < objects->GetObjectCount(); ++i) {
                shape = dynamic_cast<CPDTableShape*>(objects->GetEntry(i)->object);
            }
        }
        ASSERT_NE(shape, nullptr);
        size_t bitmaps = 0, patterns = 0;
        for (CPDObject* o : DrawnObjects(*shape)) {
            // Pixels are reached in two ways, through the bitmap object's own DIB key and through
            // the value in the brush of a filled path. Both must lead to the same test colours.
            if (auto* b = dynamic_cast<CPDBitmapObject*>(o)) {
                ++bitmaps;
                EXPECT_EQ(StoredDibColours(page, b->GetRecord().dibKey), DibTestColours());
            } else if (auto* p = dynamic_cast<CPDPathObject*>(o)) {
                auto* fill = FigureBrush(page, p);
                ASSERT_NE(fill, nullptr);
                ++patterns;
                EXPECT_EQ(StoredDibColours(page, fill->GetRecord().value), DibTestColours());
            }
        }
        // The checks in the loop run only for objects that were found, so the counts are needed to
        // fail a page that lost its bitmap or its brush.
        EXPECT_EQ(bitmaps, c.bitmaps);
        EXPECT_EQ(patterns, 1u);
    }
}

// An enhanced metafile that cannot be played whole tells the user what is wrong with it, in
// the resource module's words: no data, no header, a damaged record.
TEST_F(PicturePages, DamagedMetafilesSayWhatIsWrong) {
    std::vector<BYTE> cut = TestEmf().Rec(EMR_SAVEDC, {}).Finish(false);
    const DWORD moreRecords = 9;  // the data end before the header's count
    // Byte 52 of the enhanced metafile header is its record count. Claiming 9 records makes a
    // player run out of data before it has them all.
    std::memcpy(cut.data() + 52, &moreRecords, 4);
    std::vector<BYTE> damaged = RedFigureEmf();
    const DWORD allOnes = 0xFFFFFFFF;  // the first record after the header
    DWORD headerBytes = 0;
    // The header's own length is at byte 4, and the next record starts right after it with its
    // type, then its size. Overwriting that size with 0xFFFFFFFF keeps the type but makes the
    // record reach far past the data.
    std::memcpy(&headerBytes, damaged.data() + 4, 4);
    std::memcpy(damaged.data() + headerBytes + 4, &allOnes, 4);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        UINT message;
    };
    // The first file is shorter than the 8 bytes that begin a record. The second holds one whole
    // record, but of type 2 where a header has type 1. The last two fail in different ways and
    // share one message.
    const Case cases[] = {
        {"short.emf", {1, 0, 0, 0}, 30000},
        {"notheader.emf", {2, 0, 0, 0, 8, 0, 0, 0}, 30001},
        {"cut.emf", cut, 30002},
        {"damaged.emf", damaged, 30002},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char expected[kPDMessageTextSize] = {};
        // An empty expected text would match an empty message box, so the string must really have
        // been loaded.
        PDResource::LoadString(c.message, expected, sizeof expected);
        ASSERT_NE(expected[0], '\0');
        texts.insert(expected);
        const std::string path = Path(c.name);
        PpWriteFile(path, c.bytes);
        pd::user::takeMessageBoxRecords();
        m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0);
        const std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expected);
        EXPECT_TRUE(boxes[0].flags & MB_ICONEXCLAMATION);
    }
    // Four cases with three messages must give three different texts, which shows that the
    // resource strings can be told apart.
    EXPECT_EQ(texts.size(), 3u);
}

// Both JPEG files and the bitmap get exactly one message box, but with different messages and
// icons. In each case the document begun for the picture is gone afterwards, and the trace names
// the message number.
TEST_F(PicturePages, PicturesThatDoNotLoadSayWhy) {
    char caption[kPDMessageTextSize] = {};
    char message[kPDMessageTextSize] = {};
    ASSERT_GT(PDResource::LoadString(30014, caption, sizeof caption), 0);
    ASSERT_GT(PDResource::LoadString(30013, message, sizeof message), 0);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int message;
        UINT icon;
    };
    const Case cases[] = {
        // A JPEG start and nothing a decoder takes.
        {"bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 3}, 30013, MB_ICONINFORMATION},
        {"bad.jpeg", {0xFF, 0xD8, 0x00}, 30013, MB_ICONINFORMATION},
        {"bad.bmp", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 13586, MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        PpWriteFile(path, c.bytes);
        const size_t before = m_app->GetDocuments().size();
        const std::string trace = "Message " + std::to_string(c.message);
        // The trace grows through the whole test and message 30013 comes up twice, so each case
        // compares with the count just before its own opening.
        const int traced = Count(trace);
        pd::user::takeMessageBoxRecords();
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        const std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Count(trace), traced + 1);
        EXPECT_TRUE(boxes[0].flags & c.icon);
        // Only this message has its text and caption loaded above; for the bitmap the icon and the
        // trace are checked.
        if (c.message == 30013) {
            EXPECT_EQ(boxes[0].text, message);
            EXPECT_EQ(boxes[0].caption, caption);
        }
        // The document that would have held it is gone.
        EXPECT_EQ(m_app->GetDocuments().size(), before);
    }
    // The builder itself tells of a picture that does not load and leaves an empty page.
    CPDDocument* document = NewDocument();
    // This is the file that the first case of the loop wrote, so the part below needs the loop to
    // have run.
    const std::string bad = Path("bad.jpg");
    pd::user::takeMessageBoxRecords();
    EXPECT_FALSE(m_app->AddPictureFilePage(document, bad.c_str()));
    const std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].flags & MB_ICONINFORMATION);
    // Opening a file drops the whole document when the picture fails, but the builder called
    // directly has already added its page and leaves it there without a bitmap.
    ASSERT_EQ(document->GetPageCount(), 1);
    EXPECT_EQ(PpInspect(document->LoadPage(0, false)).bitmaps, 0);
}

// Printed bitmaps come in as the capture driver sends them; one that overruns its block is
// dropped and the job's other pages stay.
TEST_F(PicturePages, PrintedBitmapPagesThatOverrunTheirBlockAreDropped) {
    HWND viewer = m_mod->GetHWnd();
    // The command sits in the top byte of dwData, above the 0x51 that every message here carries:
    // command 14 gives 0x0E000051. WM_COPYDATA has to be sent, not posted, because the payload
    // need only stay valid until the call returns.
    auto send = [&](int command, const std::vector<BYTE>& payload) {
        COPYDATASTRUCT data{};
        data.dwData = (static_cast<ULONG_PTR>(command) << 24) | 0x51;
        data.cbData = static_cast<DWORD>(payload.size());
        data.lpData = payload.empty() ? nullptr : const_cast<BYTE*>(payload.data());
        SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    // A job runs in a fixed order: 10 starts it and makes the document, 14 brings a bitmap page,
    // 12 a metafile page, and 11 ends it.
    send(10, {});
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    std::vector<BYTE> cut = PpDib(3, 2, 8);
    // One byte short of the 1072 that a 3 x 2 bitmap with a full 8-bit table needs.
    cut.resize(cut.size() - 1);
    send(14, cut);
    // Checked while the job is still open. The two pages that follow must then be numbered 0 and
    // 1, with no gap for the dropped one.
    EXPECT_EQ(document->GetPageCount(), 0);
    send(14, PpDib(3, 2, 8));
    send(12, RedFigureEmf());
    send(11, {});
    ASSERT_EQ(document->GetPageCount(), 2);
    const PpPageShape bitmap = PpInspect(document->LoadPage(0, false));
    EXPECT_EQ(bitmap.composites, 1);
    EXPECT_EQ(bitmap.shapes, 1);
    EXPECT_EQ(bitmap.bitmaps, 1);
    const PpPageShape figure = PpInspect(document->LoadPage(1, false));
    EXPECT_EQ(figure.composites, 1);
    EXPECT_EQ(figure.shapes, 1);
}

// A metafile file too large to hold is refused before anything is allocated for it.
TEST_F(PicturePages, MetafileFilesTooLargeToHoldAreNotRead) {
    const std::string path = Path("huge.emf");
    PpWriteFile(path, RedFigureEmf());
    // Grows a valid metafile to one byte over 256 MiB. Its beginning stays readable, so only the
    // size can be the reason for refusing it.
    std::filesystem::resize_file(path, (std::uintmax_t{256} << 20) + 1);
    const size_t before = m_app->GetDocuments().size();
    const int traced = Count("Cannot read the metafile " + path);
    pd::user::takeMessageBoxRecords();
    EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    // Unlike a damaged metafile, this one brings no message box; the trace is the only sign of it.
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    EXPECT_EQ(Count("Cannot read the metafile " + path), traced + 1);
    EXPECT_EQ(m_app->GetDocuments().size(), before);
    std::filesystem::remove(path);
}

// A metafile whose first comment asks for GDI+ loads the converter's GDI+ library when it is
// opened; the library stays for later metafiles and goes when the viewer's window shuts down.
TEST_F(PicturePages, TheConvertersGdiPlusStaysLoadedUntilTheWindowShutsDown) {
    const FakeGdiPlusLibrary fake;
    const std::string& library = fake.Path();
    // The library must not be loaded yet, or finding it later would say nothing about the opening.
    // GetModuleHandle only looks a module up and adds no reference, so these checks do not keep it
    // loaded.
    ASSERT_EQ(GetModuleHandleA(library.c_str()), nullptr);

    // A comment of another kind than "EMF+" or "GDIC" first: the metafile goes through GDI+.
    std::vector<BYTE> comment(16, 0);
    // The record's body is a 4-byte length and 12 bytes of data. The data begin with the four
    // letters that identify the comment, and the other eight bytes stay zero.
    const DWORD dataSize = 12;
    std::memcpy(comment.data(), &dataSize, 4);
    std::memcpy(comment.data() + 4, "ABCD", 4);
    const std::vector<BYTE> emf = TestEmf().Raw(EMR_GDICOMMENT, comment).Rec(EMR_ELLIPSE, {10, 10, 50, 40}).Finish();
    const std::string path = Path("converted.emf");
    PpWriteFile(path, emf);
    EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    HMODULE loaded = GetModuleHandleA(library.c_str());
    ASSERT_NE(loaded, nullptr);
    const auto calls = FakeGdiPlusLibrary::Calls(loaded);
    ASSERT_NE(calls, nullptr);
    // Searching backwards from position 0 can match only at the start, so this asks for the first
    // two calls and their order and lets others follow.
    EXPECT_EQ(std::string(calls()).rfind("GdiplusStartup,GdipRecordMetafileFileName", 0), 0u) << calls();
    // That GDI+ recorded nothing: the metafile itself makes the page.
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPageCount(), 1);

    m_mod->DestroyWindow();
    // The function behind calls lives in the library, so it must not be called after this
    // shutdown.
    EXPECT_EQ(GetModuleHandleA(library.c_str()), nullptr);
}

// The picture codecs the start-up hook loaded go with the viewer's window (the packer stays:
// the compression engine keeps a binding of its own).
TEST_F(PicturePages, ThePictureCodecsGoWithTheWindow) {
    char self[MAX_PATH] = {};
    // Both arguments are evaluated before the string is built, so the buffer is filled by the time
    // it is read, and the returned length sets where the text ends.
    const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    // Keeps the last slash. Without any slash, npos + 1 wraps round to 0 and the folder is empty,
    // leaving bare library names.
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    const auto loaded = [&](const char* name) { return GetModuleHandleA((folder + name).c_str()) != nullptr; };
    // Seen as loaded first, so that their absence after the window is destroyed shows an unloading
    // and not a start-up that never loaded them.
    for (const char* name : {"MBJPEG60.DLL", "MBPNG12.DLL"}) {
        EXPECT_TRUE(loaded(name)) << name;
    }
    m_mod->DestroyWindow();
    for (const char* name : {"MBJPEG60.DLL", "MBPNG12.DLL"}) {
        EXPECT_FALSE(loaded(name)) << name;
    }
}

}  // namespace
