// Print capture through the host window: a printed job's metafile page, sent as the capture
// driver sends it, becomes a document page holding the page's pictures.
#include "viewer_host_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../document/tests/embedded_font_page.h"
#include "../../import/tests/emf_test_support.h"
#include "../../model/memory_block.h"
#include "../../model/page_header.h"
#include "composite_object.h"
#include "document.h"
#include "dv_app.h"
#include "inch_bitmap.h"
#include "object_table.h"
#include "page.h"
#include "shape_kinds.h"
#include <surface_dc.h>
#include "simple_objects.h"

namespace {

constexpr DWORD kPcJob = 0x42;

void SendCapture(HWND viewer, int command, const std::vector<BYTE>& payload) {
    COPYDATASTRUCT data{};
    data.dwData = (static_cast<ULONG_PTR>(command) << 24) | kPcJob;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : const_cast<BYTE*>(payload.data());
    SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// A printed page: one 2 x 2 bitmap drawn 20 x 10 pixels large.
std::vector<BYTE> PrintedPage() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<BYTE> blit(100 - 8, 0);
    auto put = [&](DWORD at, DWORD v) { std::memcpy(blit.data() + at - 8, &v, 4); };
    put(32, 20);
    put(36, 10);
    put(40, SRCCOPY);
    put(84, 100);
    put(88, sizeof(h));
    put(92, 100 + sizeof(h));
    put(96, 16);
    blit.insert(blit.end(), reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
    blit.insert(blit.end(), 16, 0x40);
    return TestEmf({0, 0, 2540, 1270}).Raw(EMR_BITBLT, blit).Finish();
}

TEST_F(ViewerHost, PrintedPagesWithPicturesBecomeDocumentPages) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    HWND viewer = m_mod->GetHWnd();
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    const size_t before = app->GetDocuments().size();

    SendCapture(viewer, 10, {});  // document start
    ASSERT_EQ(app->GetDocuments().size(), before + 1);
    auto* doc = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    SendCapture(viewer, 12, PrintedPage());
    SendCapture(viewer, 11, {});  // document end
    ASSERT_EQ(doc->GetPageCount(), 1);

    CPDPage* page = doc->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetWidth(), 1440);
    std::vector<CPDBitmapObject*> bitmaps;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            auto* composite = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object);
            if (!composite || composite->GetChildCount() != 1) {
                continue;
            }
            auto* shape = dynamic_cast<CPDTableShape*>(
                page->GetObjectByKey(static_cast<int>(composite->GetChildAt(0)->key)));
            ASSERT_NE(shape, nullptr);
            for (CPDObject* o : DrawnObjects(*shape)) {
                if (auto* b = dynamic_cast<CPDBitmapObject*>(o)) {
                    bitmaps.push_back(b);
                }
            }
        }
    }
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_NE(bitmaps[0]->GetRecord().dibKey, kPDNoKey);
    EXPECT_GT(bitmaps[0]->GetRecord().coords.destWidth, 0);
    m_mod->DestroyWindow();
}

}  // namespace

namespace {

// Sends one metafile page as a job, draws the page it became at 15 twips a pixel, and counts
// the pixels that differ from the metafile played straight into a bitmap (both kept as PNG).
// Pixels inside `skip` are compared by the caller.
struct PcDrawnPair {
    std::vector<COLORREF> page, direct;
    COLORREF Page(int x, int y) const { return page[static_cast<size_t>(y) * kInchSide + x]; }
    COLORREF Direct(int x, int y) const { return direct[static_cast<size_t>(y) * kInchSide + x]; }
};

int PcPrintedPageDifference(CPDMod& mod, const std::vector<BYTE>& emf, const char* name, PcDrawnPair* pair = nullptr,
                            const std::vector<RECT>& skip = {}) {
    HWND viewer = mod.GetHWnd();
    CDvApp* app = PDGetDvApp();
    SendCapture(viewer, 10, {});
    auto* doc = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    EXPECT_NE(doc, nullptr);
    if (!doc) {
        return -1;
    }
    SendCapture(viewer, 12, emf);
    SendCapture(viewer, 11, {});
    EXPECT_EQ(doc->GetPageCount(), 1);
    CPDPage* page = doc->LoadPage(0, false);
    EXPECT_NE(page, nullptr);
    if (!page) {
        return -1;
    }
    InchBitmap drawn;
    drawn.DrawPage(page);
    PdSaveDcPng(drawn.dc, (::testing::TempDir() + "/dvcore_app_" + name + "_page.png").c_str());

    InchBitmap played;
    played.PlayMetafile(emf);
    PdSaveDcPng(played.dc, (::testing::TempDir() + "/dvcore_app_" + name + "_direct.png").c_str());

    const std::vector<COLORREF> a = drawn.Pixels(), b = played.Pixels();
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const POINT at{static_cast<LONG>(i % kInchSide), static_cast<LONG>(i / kInchSide)};
        if (std::any_of(skip.begin(), skip.end(), [&](const RECT& r) { return PtInRect(&r, at); })) {
            continue;
        }
        if (a[i] != b[i] && differing++ < 5) {
            ADD_FAILURE() << name << " pixel " << at.x << "," << at.y << ": " << std::hex << a[i] << " vs " << b[i];
        }
    }
    if (pair) {
        pair->page = a;
        pair->direct = b;
    }
    return differing;
}

TEST_F(ViewerHost, PrintedMetafilePageDrawsAsTheMetafileItself) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    PcDrawnPair pair;
    EXPECT_EQ(PcPrintedPageDifference(*m_mod, RedFigureEmf(), "printed", &pair), 0);
    ASSERT_FALSE(pair.page.empty());
    EXPECT_EQ(pair.Page(30, 25), RGB(255, 0, 0));
    m_mod->DestroyWindow();
}

// A page as a program prints it: recorded through a metafile device context with the
// drawing calls a printed page is made of.
std::vector<BYTE> PcRecordedPage() {
    const RECT frame{0, 0, 2540, 2540};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, "printed\0page\0");
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, green);
    HGDIOBJ oldPen = SelectObject(dc, black);
    Rectangle(dc, 4, 4, 44, 30);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 0));
    SelectObject(dc, yellow);
    const POINT triangle[] = {{60, 8}, {90, 8}, {75, 40}};
    Polygon(dc, triangle, 3);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, blue);
    MoveToEx(dc, 6, 60, nullptr);
    LineTo(dc, 90, 60);
    const POINT zigzag[] = {{6, 90}, {30, 70}, {54, 90}, {78, 70}};
    Polyline(dc, zigzag, 4);
    const RECT band{50, 44, 92, 54};
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(dc, &band, red);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    HENHMETAFILE meta = CloseEnhMetaFile(dc);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(green), static_cast<HGDIOBJ>(yellow), static_cast<HGDIOBJ>(red),
                           static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(blue)}) {
        DeleteObject(object);
    }
    std::vector<BYTE> bytes(GetEnhMetaFileBits(meta, 0, nullptr));
    GetEnhMetaFileBits(meta, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(meta);
    return bytes;
}

TEST_F(ViewerHost, PrintedRecordedPageDrawsAsTheMetafileItself) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    const std::vector<BYTE> emf = PcRecordedPage();
    ASSERT_GT(emf.size(), 100u);
    // A rectangle's right and bottom edges are drawn 18 twips further out than the box it was
    // given, which at 15 twips a pixel moves its outline one pixel right and down; every
    // other pixel matches.
    PcDrawnPair pair;
    EXPECT_EQ(PcPrintedPageDifference(*m_mod, emf, "recorded", &pair, {RECT{43, 4, 45, 31}, RECT{4, 29, 45, 31}}), 0);
    ASSERT_FALSE(pair.page.empty());
    EXPECT_EQ(pair.Page(20, 15), RGB(0, 160, 0));
    EXPECT_EQ(pair.Page(80, 20), RGB(255, 220, 0));
    for (int y = 5; y < 29; ++y) {
        EXPECT_EQ(pair.Direct(43, y), RGB(0, 0, 0)) << y;
        EXPECT_EQ(pair.Page(43, y), RGB(0, 160, 0)) << y;
        EXPECT_EQ(pair.Page(44, y), RGB(0, 0, 0)) << y;
    }
    for (int x = 5; x < 43; ++x) {
        EXPECT_EQ(pair.Direct(x, 29), RGB(0, 0, 0)) << x;
        EXPECT_EQ(pair.Page(x, 30), RGB(0, 0, 0)) << x;
    }
    m_mod->DestroyWindow();
}

// A text record of an EMR_EXTTEXTOUTA or EMR_EXTTEXTOUTW body (after the record's head):
// reference point, characters, options and box, with one advance per character.
std::vector<BYTE> PcTextBody(bool wide, const std::u16string& text, DWORD options, const RECT& box) {
    const DWORD unit = wide ? 2 : 1;
    const auto count = static_cast<DWORD>(text.size());
    const DWORD offString = 76;
    const DWORD offDx = offString + ((count * unit + 3) & ~3u);
    std::vector<BYTE> body(offDx + count * 4 - 8, 0);
    auto put = [&](DWORD at, const void* v, size_t n) { std::memcpy(body.data() + at - 8, v, n); };
    const DWORD fields[] = {count, offString, options};
    put(44, fields, sizeof fields);
    put(56, &box, sizeof box);
    put(72, &offDx, 4);
    for (DWORD i = 0; i < count; ++i) {
        if (wide) {
            put(offString + 2 * i, &text[i], 2);
        } else {
            const auto c = static_cast<BYTE>(text[i]);
            put(offString + i, &c, 1);
        }
        const DWORD advance = 8;
        put(offDx + 4 * i, &advance, 4);
    }
    return body;
}

// Every pattern fill the printed page holds, over all its pictures.
std::vector<PDPatBltRecord> PcPatternFills(CPDPage* page) {
    std::vector<PDPatBltRecord> out;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            auto* composite = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object);
            for (int c = 0; composite && c < composite->GetChildCount(); ++c) {
                auto* shape = dynamic_cast<CPDTableShape*>(
                    page->GetObjectByKey(static_cast<int>(composite->GetChildAt(c)->key)));
                for (CPDObject* o : shape ? DrawnObjects(*shape) : std::vector<CPDObject*>{}) {
                    if (auto* fill = dynamic_cast<CPDPatBltObject*>(o)) {
                        out.push_back(fill->GetRecord());
                    }
                }
            }
        }
    }
    return out;
}

// Programs fill a cell or a background by writing no text in an opaque box (MFC's
// FillSolidRect): the printed page holds that box as a fill in the background colour, drawn
// as the metafile draws it. Without ETO_OPAQUE such a record paints nothing.
TEST_F(ViewerHost, PrintedOpaqueBoxesWithoutTextAreFilled) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    const RECT box{10, 20, 50, 40};  // pixels of the one-inch page, 15 twips each
    auto recorded = [&](const char16_t* text, UINT count, UINT options) {
        const RECT frame{0, 0, 2540, 2540};
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        SetBkColor(dc, RGB(255, 0, 0));
        ExtTextOutW(dc, 0, 0, options, &box, reinterpret_cast<LPCWSTR>(text), count, nullptr);
        return CloseAndTakeBits(dc);
    };
    auto built = [&](DWORD type, const std::u16string& text, DWORD options) {
        return TestEmf()
            .Rec(EMR_SETBKCOLOR, {RGB(255, 0, 0)})
            .Rec(EMR_SETBKMODE, {TRANSPARENT})
            .Raw(type, PcTextBody(type == EMR_EXTTEXTOUTW, text, options, box))
            .Finish();
    };
    auto smallText = [&](DWORD options) {
        std::vector<BYTE> body(36 + 16 - 8, 0);
        std::memcpy(body.data() + 20 - 8, &options, 4);  // no characters
        std::memcpy(body.data() + 36 - 8, &box, sizeof box);
        return TestEmf().Rec(EMR_SETBKCOLOR, {RGB(255, 0, 0)}).Raw(EMR_SMALLTEXTOUT, body).Finish();
    };
    // The recorder's reference screen is not exactly 96 pixels an inch: its boxes may land a
    // twip off. The metafile played straight draws a lone U+F020 as a missing glyph at the
    // origin (its font here is no symbol font), and does not draw EMR_SMALLTEXTOUT.
    struct Case {
        const char* name;
        std::vector<BYTE> emf;
        bool filled;
        int slack;
        std::vector<RECT> skip;
    } const cases[] = {
        {"recorded empty wide text", recorded(u"", 0, ETO_OPAQUE), true, 2, {}},
        {"recorded lone wide space", recorded(u" ", 1, ETO_OPAQUE), true, 2, {}},
        {"lone 8-bit space", built(EMR_EXTTEXTOUTA, u" ", ETO_OPAQUE), true, 0, {}},
        {"empty 8-bit text", built(EMR_EXTTEXTOUTA, u"", ETO_OPAQUE), true, 0, {}},
        {"lone symbol-font space", built(EMR_EXTTEXTOUTW, u"\uF020", ETO_OPAQUE), true, 0, {RECT{0, 0, 10, 20}}},
        {"small text without characters", smallText(ETO_OPAQUE), true, 0, {RECT{0, 0, kInchSide, kInchSide}}},
        {"empty text, box not opaque", recorded(u"", 0, ETO_CLIPPED), false, 0, {}},
        {"lone space, box not opaque", built(EMR_EXTTEXTOUTA, u" ", 0), false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcDrawnPair pair;
        EXPECT_EQ(PcPrintedPageDifference(*m_mod, c.emf, "opaque_box", &pair, c.skip), 0);
        ASSERT_FALSE(pair.page.empty());
        const COLORREF inside = c.filled ? RGB(255, 0, 0) : RGB(255, 255, 255);
        for (POINT at : {POINT{30, 30}, POINT{11, 21}, POINT{48, 38}}) {
            EXPECT_EQ(pair.Page(at.x, at.y), inside) << at.x << "," << at.y;
        }
        for (POINT at : {POINT{8, 30}, POINT{52, 30}, POINT{30, 18}, POINT{30, 42}}) {
            EXPECT_EQ(pair.Page(at.x, at.y), RGB(255, 255, 255)) << at.x << "," << at.y;
        }
        auto* doc = dynamic_cast<CPDDocument*>(PDGetDvApp()->GetDocuments().back());
        ASSERT_NE(doc, nullptr);
        const std::vector<PDPatBltRecord> fills = PcPatternFills(doc->LoadPage(0, false));
        ASSERT_EQ(fills.size(), c.filled ? 1u : 0u);
        if (c.filled) {
            EXPECT_NEAR(fills[0].left, 10 * 15, c.slack);
            EXPECT_NEAR(fills[0].top, 20 * 15, c.slack);
            EXPECT_NEAR(fills[0].width, 40 * 15, c.slack);
            EXPECT_NEAR(fills[0].height, 20 * 15, c.slack);
            EXPECT_EQ(RGB(fills[0].background[0], fills[0].background[1], fills[0].background[2]), RGB(255, 0, 0));
        }
    }
    m_mod->DestroyWindow();
}

// A job's document end without pages leaves one empty page; an extended-metafile page adds
// none but still lays out a document that has its first page.
TEST_F(ViewerHost, PrintJobsWithoutImportablePages) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    HWND viewer = m_mod->GetHWnd();
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app->GetMainFrame(), nullptr);

    SendCapture(viewer, 10, {});
    auto* empty = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    ASSERT_NE(empty, nullptr);
    SendCapture(viewer, 11, {});
    EXPECT_EQ(empty->GetPageCount(), 1);
    EXPECT_EQ(app->FindCaptureDocument(kPcJob), nullptr);

    SendCapture(viewer, 10, {});
    auto* doc = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    ASSERT_NE(doc, empty);
    SendCapture(viewer, 15, {1, 2, 3, 4});
    EXPECT_EQ(doc->GetPageCount(), 0);
    SendCapture(viewer, 12, RedFigureEmf());
    ASSERT_EQ(doc->GetPageCount(), 1);
    ASSERT_EQ(app->GetActiveDocument(), doc);
    app->GetMainFrame()->m_lastEvent = 0;
    SendCapture(viewer, 15, {1, 2, 3, 4});
    EXPECT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(app->GetMainFrame()->m_lastEvent, kDvEventFitChanged);
    // A page message without data is dropped.
    SendCapture(viewer, 12, {});
    EXPECT_EQ(doc->GetPageCount(), 1);
    SendCapture(viewer, 11, {});
    EXPECT_EQ(doc->GetPageCount(), 1);
    m_mod->DestroyWindow();
}

}  // namespace

namespace {

// A printed page of one line of text in the face.
std::vector<BYTE> PcTextPage(const char16_t* text, const char* face) {
    const RECT frame{0, 0, 5000, 2000};
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HFONT font = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(recorder, font);
    TextOutW(recorder, 10, 20, reinterpret_cast<LPCWSTR>(text), static_cast<int>(std::char_traits<char16_t>::length(text)));
    SelectObject(recorder, old);
    DeleteObject(font);
    return CloseAndTakeBits(recorder);
}

std::vector<DWORD> PcRender(CPDDocument& document, int page) {
    CPDPage* loaded = document.LoadPage(page, false);
    EfPagePicture picture(loaded ? loaded->GetWidth() : 1, loaded ? loaded->GetHeight() : 1);
    return loaded && picture.Render(*loaded) ? picture.Pixels() : std::vector<DWORD>();
}

// A printed page whose letters an earlier page of the job brought refers to the table of that
// page's font: a participant who is sent only this page gets the font with it and draws the
// page in it, as the printing participant does.
TEST_F(ViewerHost, APrintedPageOfLettersAnEarlierPageBroughtCarriesThatPagesFont) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    HWND viewer = m_mod->GetHWnd();
    CDvApp* app = PDGetDvApp();
    SendCapture(viewer, 10, {});
    auto* doc = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    SendCapture(viewer, 12, PcTextPage(u"Dust", "DejaVu Sans"));
    SendCapture(viewer, 12, PcTextPage(u"tsuD", "DejaVu Sans"));
    SendCapture(viewer, 11, {});
    ASSERT_EQ(doc->GetPageCount(), 2);
    // One font reference, the first page's, holds the letters of both.
    ASSERT_EQ(doc->GetFontKeys().size(), 1u);
    const WORD fontTable = static_cast<WORD>(KeyHighPart(doc->GetFontKeys()[0]));
    std::unique_ptr<CPDPageHeader> header(doc->ReadPageHeader(1));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->HasTableRef(fontTable));

    // The second page goes out alone, with the tables it refers to.
    std::vector<std::unique_ptr<CPDMemBlock>> blocks;
    std::vector<WORD> ids;
    ASSERT_TRUE(doc->BuildPageTableBlocks(blocks, ids, header.get()));
    std::unique_ptr<CPDMemBlock> pageBlock(doc->ReadPageBlock(1));
    ASSERT_NE(pageBlock, nullptr);
    CPDDocument attendee(nullptr);
    attendee.SetPageCount(1);
    constexpr DWORD kPageBlock = 500;
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 0;
    entry->m_blockId = static_cast<int>(kPageBlock);
    entry->m_receivedHeader = doc->ReadPageHeader(1);
    ASSERT_TRUE(attendee.AddPageEntry(entry));
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(attendee.AddPendingTable(new PDPendingTable{ids[i], static_cast<DWORD>(600 + i), 0}));
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(attendee.OnBlockDataReceived(static_cast<int>(600 + i), blocks[i]->GetHandle()), kPDBlockStored);
    }
    EXPECT_EQ(attendee.OnBlockDataReceived(static_cast<int>(kPageBlock), pageBlock->GetHandle()), kPDBlockStored);
    EXPECT_EQ(attendee.GetFontKeys(), doc->GetFontKeys());
    const std::vector<DWORD> drawn = PcRender(attendee, 0);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(EfSamePixels(drawn, PcRender(*doc, 1)));
    m_mod->DestroyWindow();
}

}  // namespace
