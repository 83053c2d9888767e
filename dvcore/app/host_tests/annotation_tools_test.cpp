/*
 * Drives the viewer's drawing, erasing, pointer and text tools and checks the annotation objects,
 * pixels and events that come out. A test selects a tool in the app's tool set, then either calls
 * the tool's own drag operations or sends it messages, and the tool hands its results to a
 * recording site placed over the page view. Two tests step outside that path: one injects mouse
 * input so that the view routes it with its own site, the other puts back the page mapping. The
 * text tool tests reuse the same fixture with an edit already begun. Fixture order matters: the
 * document must be current before a tool is used, and the tool must be dropped before the site
 * goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_header.h"
#include "../objects/annotation_objects.h"
#include "annotation_tools.h"
#include "text_tool.h"
#include "color_set.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// Sets the injected state of a key and pumps the queue at once, so the change has arrived before
// the next drag or message. The key stays down until it is released with `down` false, which the
// fixture's TearDown does for Shift and Ctrl.
void ToolsTestHold(int key, bool down) {
    pd::user::injectKey(key, down);
    pd::user::pumpMessages();
}

// A tool site over the page view whose drawing mapping is one logical unit per pixel and
// which keeps what the tools hand it.
class ToolsTestSite : public CDvViewToolSite {
public:
    using CDvViewToolSite::CDvViewToolSite;
    ~ToolsTestSite() override = default;
    // Doing nothing leaves the device context in its default mapping, so a click at client (10,
    // 20) is recorded as (10, 20) whatever the document's zoom and scroll position.
    void SetDrawMapping(HDC) override {}
    // The site becomes the owner of the object. Clearing `added` deletes it, so pointers taken
    // from the list must not be used after that.
    void AddAnnotation(CPDObject* object) override { added.emplace_back(object); }
    // The erase record can be looked up only while the event is being routed, so it is copied
    // here. Events that carry no such record still go into `events`. Returning true tells the tool
    // that the event was taken.
    bool RouteEvent(int code, int param) override {
        events.push_back(code);
        if (const CDvEraseRecord* record = CDvGetEraseRecord(param)) {
            erased.push_back(*record);
        }
        return true;
    }
    // A null area is kept as an empty rectangle, then the call goes on to the base class so that
    // the repaint itself still takes place.
    void RepaintNow(const RECT* area, bool erase) override {
        repaints.push_back({area ? *area : RECT{}, erase});
        CDvViewToolSite::RepaintNow(area, erase);
    }
    std::vector<std::unique_ptr<CPDObject>> added;
    std::vector<std::pair<RECT, bool>> repaints;
    std::vector<int> events;
    std::vector<CDvEraseRecord> erased;
};

// Gives each test a one-page document shown in the host's page view, and the recording site over
// that view. The view and the document are plain pointers to what the app made; only the site
// belongs to the fixture.
class AnnotationTools : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        // An empty document is made, given a page, and that page is saved and loaded back as page
        // 0, so GetCurrentPage has a page to return in the steps below.
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        m_document->NewPage();
        m_document->SaveWorkingPage();
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        // Both links are set by hand: the app must see this document as the active one, and the
        // view must show the same one, or tools and view would work on different pages.
        m_app->m_activeDocument = m_document;
        m_view->m_document = m_document;
        m_document->GetCurrentPage()->SetSize(12240, 15840);
        m_document->SetZoom(1.0);
        m_site = std::make_unique<ToolsTestSite>(m_view);
        pd::user::pumpMessages();
    }
    void TearDown() override {
        // Released here and not in the tests, so that a test which stops at a failed assertion
        // with Shift or Ctrl down doesn't pass the key on to the next one.
        for (int key : {VK_SHIFT, VK_CONTROL}) {
            ToolsTestHold(key, false);
        }
        // The current tool is dropped while the site it may be dragging over still exists; the
        // site in turn goes before the base class takes down the view it was built on.
        m_app->GetToolSet().SelectNone();
        m_site.reset();
        ViewerAppHost::TearDown();
    }
    // Selects the tool and returns it as a drag tool. The cast gives null for a tool of another
    // kind, and the callers use the result unchecked, so this is for the types that derive from
    // CDvTrackTool.
    CDvTrackTool* Track(int type) {
        CDvToolSet& set = m_app->GetToolSet();
        EXPECT_TRUE(set.SelectTool(type));
        return dynamic_cast<CDvTrackTool*>(set.GetCurrentTool());
    }
    // Drags the tool from one logical point to another through its own operations.
    void Drag(CDvTrackTool* tool, POINT from, POINT to) {
        tool->BeginDrag(m_site.get(), from.x, from.y);
        tool->DragTo(m_site.get(), to.x, to.y);
        tool->EndDrag(m_site.get());
    }
    // Sends a message to the current tool with the cursor at a client point.
    BOOL Send(UINT message, POINT client, WPARAM wParam = 0) {
        // The message's position parameter is passed as 0, so the tool can learn the place only
        // from the cursor. That is why the cursor is moved to the screen position of the client
        // point before the call.
        POINT screen = client;
        ClientToScreen(m_view->m_hWnd, &screen);
        SetCursorPos(screen.x, screen.y);
        BOOL handled = FALSE;
        m_app->GetToolSet().GetCurrentTool()->OnToolMessage(m_site.get(), message, wParam, 0, &handled);
        return handled;
    }
    // Null when the index is past the end or the object isn't a shape, so one check in the caller
    // covers both. The record lives inside the object and goes with it when `added` is cleared.
    const PDAnnoShapeRecord* Shape(size_t index) {
        auto* shape = index < m_site->added.size() ? dynamic_cast<CPDAnnoBase*>(m_site->added[index].get()) : nullptr;
        return shape ? &shape->GetRecord() : nullptr;
    }

    CDvWbView* m_view = nullptr;
    CPDDocument* m_document = nullptr;
    std::unique_ptr<ToolsTestSite> m_site;
};

// One drag and the record it should leave. For a drag that makes nothing the record is left at its
// defaults and isn't looked at.
struct ShapeDragCase {
    int tool;
    POINT from;
    POINT to;
    WORD type;  // 0: nothing is made
    PDAnnoShapeRecord record;
};

TEST_F(AnnotationTools, DragsMakeTheShapeRecordsOfTheirTools) {
    // Builds an expected record, with the int arguments narrowed to the record's 16-bit fields.
    // Only the red byte of the colour is set, which RGB() turns into the 0x0000FF compared below.
    auto rec = [](BYTE mode, int x1, int y1, int x2, int y2, int pen) {
        PDAnnoShapeRecord r;
        r.mode = mode;
        r.x1 = static_cast<SHORT>(x1);
        r.y1 = static_cast<SHORT>(y1);
        r.x2 = static_cast<SHORT>(x2);
        r.y2 = static_cast<SHORT>(y2);
        r.penWidth = static_cast<SHORT>(pen);
        r.color[0] = 0xFF;
        return r;
    };
    // Lines, rectangles and ellipses keep the drag's own direction, so a rectangle from (900, 50)
    // to (100, 700) isn't reordered, while marks are. A clicked check mark stands on the point: at
    // (500, 1000) it spans x 500 - 108 to 500 + 108 and y 638 to 1000. A clicked cross is centred
    // on it, by 72 across and 126 up and down. A move of (30, 40) is 50 units long and counts as a
    // click; (40, 45) is about 60 and counts as a drag.
    const ShapeDragCase cases[] = {
        {4, {100, 200}, {1000, 2000}, kPDTypeAnnoArrowLine, rec(0, 100, 200, 1000, 2000, 28)},
        {5, {100, 200}, {1000, 2000}, kPDTypeAnnoArrowLine, rec(1, 100, 200, 1000, 2000, 11)},
        {6, {1000, 2000}, {100, 200}, kPDTypeAnnoArrowLine, rec(2, 1000, 2000, 100, 200, 11)},
        {7, {900, 50}, {100, 700}, kPDTypeAnnoRect, rec(1, 900, 50, 100, 700, 28)},
        {8, {100, 200}, {300, 400}, kPDTypeAnnoEllipse, rec(1, 100, 200, 300, 400, 28)},
        // A dragged mark takes the ordered box.
        {9, {900, 800}, {100, 200}, kPDTypeAnnoCheckMark, rec(0, 100, 200, 900, 800, 28)},
        {10, {100, 800}, {900, 200}, kPDTypeAnnoCrossMark, rec(0, 100, 200, 900, 800, 28)},
        // A click: nothing for the shapes, a mark of fixed size for the marks.
        {4, {500, 500}, {500, 500}, 0, {}},
        {7, {500, 500}, {500, 500}, 0, {}},
        {8, {500, 500}, {500, 500}, 0, {}},
        {9, {500, 1000}, {500, 1000}, kPDTypeAnnoCheckMark, rec(0, 392, 638, 608, 1000, 28)},
        {10, {500, 1000}, {500, 1000}, kPDTypeAnnoCrossMark, rec(0, 428, 874, 572, 1126, 28)},
        // Shorter than a millimetre is still a click.
        {9, {500, 1000}, {530, 1040}, kPDTypeAnnoCheckMark, rec(0, 392, 638, 608, 1000, 28)},
        {9, {500, 1000}, {540, 1045}, kPDTypeAnnoCheckMark, rec(0, 500, 1000, 540, 1045, 28)},
    };
    for (const ShapeDragCase& item : cases) {
        // Emptied for each case, so the size check counts only what this drag made.
        m_site->added.clear();
        Drag(Track(item.tool), item.from, item.to);
        if (item.type == 0) {
            EXPECT_TRUE(m_site->added.empty()) << item.tool;
            continue;
        }
        ASSERT_EQ(m_site->added.size(), 1u) << item.tool;
        EXPECT_EQ(m_site->added[0]->GetType(), item.type) << item.tool;
        const PDAnnoShapeRecord* got = Shape(0);
        ASSERT_NE(got, nullptr);
        const PDAnnoShapeRecord& want = item.record;
        EXPECT_EQ(got->mode, want.mode) << item.tool;
        EXPECT_EQ(got->x1, want.x1) << item.tool;
        EXPECT_EQ(got->y1, want.y1) << item.tool;
        EXPECT_EQ(got->x2, want.x2) << item.tool;
        EXPECT_EQ(got->y2, want.y2) << item.tool;
        EXPECT_EQ(got->penWidth, want.penWidth) << item.tool;
        EXPECT_EQ(RGB(got->color[0], got->color[1], got->color[2]), 0x0000FFu) << item.tool;
    }
}

// An end outside the range is pulled back along the drag's line, not clipped one axis at a time,
// so the line keeps its slope.
TEST_F(AnnotationTools, DragsStopAtTheRangeOnTheLineOfTheDrag) {
    struct Case {
        int tool;
        POINT to;
        POINT end;
    };
    // Tools 5 and 6 stop at 32700, tool 4 at the limits of a 16-bit coordinate. For (40000, 8000)
    // the slope is one fifth: 32700 / 5 is 6540, and 32767 / 5 is 6553.4, kept as 6553. On the
    // negative side -32768 / 5 is -6553.6, which comes out as -6554.
    const Case cases[] = {
        {5, {40000, 8000}, {32700, 6540}},
        {6, {40000, 8000}, {32700, 6540}},
        {4, {40000, 8000}, {32767, 6553}},
        {4, {8000, 40000}, {6553, 32767}},
        {4, {-40000, -8000}, {-32768, -6554}},
    };
    for (const Case& item : cases) {
        CDvTrackTool* tool = Track(item.tool);
        // The steps are called singly, since the end point is read while the drag is still under
        // way. Deactivate then ends it without making an annotation.
        tool->BeginDrag(m_site.get(), 0, 0);
        ASSERT_TRUE(tool->IsTracking());
        tool->DragTo(m_site.get(), item.to.x, item.to.y);
        EXPECT_EQ(tool->GetEnd().x, item.end.x) << item.tool;
        EXPECT_EQ(tool->GetEnd().y, item.end.y) << item.tool;
        tool->Deactivate();
    }
    // A drag starts only inside the range: the double arrow's is the narrower.
    for (int tool : {4, 6}) {
        CDvTrackTool* track = Track(tool);
        // 32710 lies between the two limits, so tool 4 starts to track from there and tool 6
        // refuses.
        track->BeginDrag(m_site.get(), 32710, 0);
        EXPECT_EQ(track->IsTracking(), tool == 4) << tool;
        track->Deactivate();
    }
}

TEST_F(AnnotationTools, ShiftKeepsLinesHorizontalDiagonalOrVerticalAndShapesSquare) {
    struct Case {
        int tool;
        POINT to;
        POINT end;
    };
    // For lines the angle picks the direction: 577 over 1000 is 30 degrees and becomes horizontal,
    // 1192 over 1000 is 50 degrees and becomes a diagonal with the x distance kept, 2100 over 1000
    // is about 64.5 degrees and becomes vertical. An x distance of zero is vertical too. Shapes
    // take the longer side for both and keep each sign, so (-600, 300) ends at (-600, 600).
    const Case cases[] = {
        {4, {1000, 577}, {1000, 0}},     // 30 degrees
        {4, {1000, 1192}, {1000, 1000}}, // 50 degrees
        {4, {1000, -1192}, {1000, -1000}},
        {4, {1000, 2100}, {0, 2100}},    // steeper than 63 degrees
        {4, {0, 500}, {0, 500}},
        {7, {1000, 300}, {1000, 1000}},
        {8, {-600, 300}, {-600, 600}},
    };
    // Held for the whole table, since Shift has to be down while the tool works out the end point.
    ToolsTestHold(VK_SHIFT, true);
    for (const Case& item : cases) {
        CDvTrackTool* tool = Track(item.tool);
        tool->BeginDrag(m_site.get(), 0, 0);
        tool->DragTo(m_site.get(), item.to.x, item.to.y);
        EXPECT_EQ(tool->GetEnd().x, item.end.x) << item.tool << " " << item.to.y;
        EXPECT_EQ(tool->GetEnd().y, item.end.y) << item.tool << " " << item.to.y;
        tool->Deactivate();
    }
}

// The band drawn during a drag has to be removed from the window by the cancel itself, and a
// button release that comes afterwards must not bring the annotation back.
TEST_F(AnnotationTools, ACancelledDragLeavesThePixelsAndMakesNothing) {
    HDC dc = GetDC(m_view->m_hWnd);
    ASSERT_NE(dc, nullptr);
    // The start, the middle and the end of the line dragged below. The middle one is also used to
    // show that a band was drawn at all; without that, equal pixels at the end would prove
    // nothing.
    const POINT probes[] = {{20, 20}, {40, 30}, {60, 40}};
    std::vector<COLORREF> before;
    for (POINT p : probes) {
        before.push_back(GetPixel(dc, p.x, p.y));
    }
    CDvTrackTool* tool = Track(4);
    tool->BeginDrag(m_site.get(), 20, 20);
    tool->DragTo(m_site.get(), 60, 40);
    EXPECT_NE(GetPixel(dc, 40, 30), before[1]) << "the band is drawn";
    // Choosing no tool cancels the drag.
    m_app->GetToolSet().SelectTool(kDvNoTool);
    EXPECT_EQ(m_app->GetToolSet().GetCurrentTool(), nullptr);
    // The tool can still be asked after it was deselected, because the tool set owns it and keeps
    // it alive.
    EXPECT_FALSE(tool->IsTracking());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(GetPixel(dc, probes[i].x, probes[i].y), before[i]) << i;
    }
    // Ends a drag that no longer exists, as a late button release would. Nothing may reach the
    // site.
    tool->EndDrag(m_site.get());
    EXPECT_TRUE(m_site->added.empty());
    ReleaseDC(m_view->m_hWnd, dc);
}

TEST_F(AnnotationTools, RectangleDragThroughTheViewIsCancelledByNoTool) {
    // The page view routes the mouse to the current tool with its own site.
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(7));
    // Injects the event at a screen position and pumps the queue, so it takes the window's normal
    // route to the tool and not the short cut that Send takes.
    auto mouse = [&](UINT message, int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_view->m_hWnd, &p);
        pd::user::injectMouse(message, p);
        pd::user::pumpMessages();
    };
    mouse(WM_LBUTTONDOWN, 20, 20);
    mouse(WM_MOUSEMOVE, 80, 60);
    auto* tool = dynamic_cast<CDvTrackTool*>(m_app->GetToolSet().GetCurrentTool());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsTracking());
    EXPECT_NE(tool->GetEnd().x, tool->GetStart().x);
    m_app->GetToolSet().SelectTool(kDvNoTool);
    // The button comes up after the tool is gone. The drag has no owner left, so no rectangle may
    // be added.
    mouse(WM_LBUTTONUP, 80, 60);
    EXPECT_FALSE(tool->IsTracking());
    EXPECT_EQ(m_app->GetCurrentToolType(), kDvNoTool);
    // The view's own site puts the annotation on the page and not in the recording list, so the
    // document's undo state shows whether one was added.
    EXPECT_FALSE(m_document->CanUndo());
    // The same drag with the tool kept adds the rectangle to the page.
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(7));
    mouse(WM_LBUTTONDOWN, 20, 20);
    mouse(WM_MOUSEMOVE, 80, 60);
    mouse(WM_LBUTTONUP, 80, 60);
    EXPECT_TRUE(m_document->CanUndo());
}

// Outside a drag the key is left unhandled, so it can go on and undo on the page. During one the
// tool takes it in either letter case, and another letter such as Y still passes. WM_CANCELMODE
// ends the drag, and with it the hold on the key.
TEST_F(AnnotationTools, ToolsSwallowCtrlZOnlyDuringADrag) {
    for (int type : {4, 12}) {
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(type));
        EXPECT_FALSE(Send(kDvMessageHookKey, {10, 10}, 'Z')) << type;
        Send(WM_LBUTTONDOWN, {10, 10});
        EXPECT_TRUE(Send(kDvMessageHookKey, {10, 10}, 'Z')) << type;
        EXPECT_TRUE(Send(kDvMessageHookKey, {10, 10}, 'z')) << type;
        EXPECT_FALSE(Send(kDvMessageHookKey, {10, 10}, 'Y')) << type;
        Send(WM_CANCELMODE, {10, 10});
        EXPECT_FALSE(Send(kDvMessageHookKey, {10, 10}, 'Z')) << type;
    }
}

TEST_F(AnnotationTools, StrokesRecordTheirPointsAndSettings) {
    struct Case {
        int tool;
        int annotate;
        WORD type;
        BYTE mode;
        SHORT width;
    };
    // For the highlighter the record's mode is the reverse of the annotate setting: 0 gives mode 1
    // and 1 gives mode 0. Its width stays 283, while the pen's is 28 here.
    const Case cases[] = {
        {12, 1, kPDTypeAnnoFreehand, 0, 28},
        {11, 0, kPDTypeAnnoHighlighter, 1, 283},
        {11, 1, kPDTypeAnnoHighlighter, 0, 283},
    };
    // The host's colour is the strokes'.
    m_mod->GetApp().SetAnnotationColor(0x00FF00);
    ASSERT_EQ(m_mod->GetApp().GetAnnotationColor(), 0x00FF00u);
    for (const Case& item : cases) {
        m_site->added.clear();
        // Set before the tool is selected and the stroke begins, so that the whole stroke is made
        // under this setting.
        m_mod->GetApp().SetAnnotateMode(item.annotate);
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(item.tool));
        Send(WM_LBUTTONDOWN, {10, 20});
        EXPECT_FALSE(Send(WM_MOUSEMOVE, {30, 25})) << "the view sees the move";
        // The same point again. It isn't recorded, nor is the release at (50, 40), where the last
        // move already was, so four messages after the press leave three points in all.
        Send(WM_MOUSEMOVE, {30, 25});
        Send(WM_MOUSEMOVE, {50, 40});
        Send(WM_LBUTTONUP, {50, 40});
        ASSERT_EQ(m_site->added.size(), 1u) << item.tool;
        auto* stroke = dynamic_cast<CPDAnnoPolyline*>(m_site->added[0].get());
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetType(), item.type);
        const PDStrokeRecord& record = stroke->GetRecord();
        EXPECT_EQ(record.mode, item.mode) << item.tool;
        EXPECT_EQ(record.penWidth, item.width) << item.tool;
        EXPECT_EQ(RGB(record.color[0], record.color[1], record.color[2]), 0x00FF00u);
        EXPECT_EQ(record.count, 3u);
        const std::vector<POINT> want = {{10, 20}, {30, 25}, {50, 40}};
        ASSERT_EQ(stroke->GetPoints().size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(stroke->GetPoints()[i].x, want[i].x) << i;
            EXPECT_EQ(stroke->GetPoints()[i].y, want[i].y) << i;
        }
    }
    // One point makes nothing.
    m_site->added.clear();
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(11));
    Send(WM_LBUTTONDOWN, {10, 20});
    Send(WM_MOUSEMOVE, {10, 20});
    Send(WM_LBUTTONUP, {10, 20});
    EXPECT_TRUE(m_site->added.empty());
}

// The view window's client pixels, read through a DIB.
std::vector<DWORD> ToolsTestCapture(HWND window, int width, int height) {
    // Copies the window into a bitmap whose memory can be read directly, and returns the pixels by
    // value.
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    // The negative height puts the top row first, so pixel (x, y) is at y * width + x.
    // ToolsTestRestore describes its data the same way; the two must agree or the picture would
    // come back upside down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch. The bits are read through a pointer and not
    // through GDI, so the copy has to be forced to finish first.
    GdiFlush();
    // Copied out before the bitmap is deleted, because its pixel memory goes with it.
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
    // A bitmap can't be deleted properly while it is selected into a device context, so the old
    // one is put back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

// Writes a captured picture straight onto the window without asking it to repaint, so each stroke
// starts from exactly the same pixels.
void ToolsTestRestore(HWND window, const std::vector<DWORD>& pixels, int width, int height) {
    HDC dc = GetDC(window);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(window, dc);
}

// While the pointer moves, the window gets the stroke piece by piece. The result is compared pixel
// for pixel with a reference drawn by GDI, in which the points up to each position are drawn as
// one polyline.
TEST_F(AnnotationTools, AStrokeDrawnAsThePointerMovesEqualsTheStrokeRedrawnWholeAtEachPoint) {
    struct Case {
        int tool;
        int width;  // the set's pen width; the highlighter always draws 283
        int annotate;
    };
    const Case cases[] = {{12, 1, 1}, {12, 9, 1}, {12, 28, 1}, {11, 0, 1}, {11, 0, 0}};
    // Sharp turns, a return over itself, steps shorter than the pen and a point repeated:
    // joins, caps and overlaps show. Where a wide pen folds over at the tight turns, the
    // whole stroke decides the outline, so this one is compared once the button is up.
    const std::vector<POINT> tight = {{20, 30},  {60, 35},  {25, 70},  {90, 110}, {90, 110}, {92, 111},
                                      {93, 114}, {40, 100}, {120, 40}, {60, 35},  {62, 33},  {200, 180},
                                      {203, 182}, {210, 60}};
    // Steps of a few pixels along a wave, as a hand moves the pointer: compared while drawn.
    std::vector<POINT> wave;
    for (int i = 0; i < 70; ++i) {
        // The product is divided in whole numbers, so x goes forward by 2 and 3 pixels in turn,
        // from 15 to 187. y swings by up to 50 around 90.
        wave.push_back({15 + i * 5 / 2, 90 + static_cast<int>(std::lround(50 * std::sin(i * 0.1)))});
    }
    RECT client{};
    GetClientRect(m_view->m_hWnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    // The paths reach x 210 and y 182. In a smaller window part of the strokes would be cut off
    // and go uncompared.
    ASSERT_GT(width, 210);
    ASSERT_GT(height, 182);
    // A background of several colours, so that the highlighter's mask mode shows.
    {
        HDC dc = GetDC(m_view->m_hWnd);
        const COLORREF stripes[] = {0xFFFFFF, 0x40C0F0, 0x808080, 0x00FF00};
        for (int i = 0; i < 4; ++i) {
            // Both edges are computed from the full height, so neighbouring bands meet without a
            // gap and the last one ends at the bottom row even if the height isn't a multiple of
            // four.
            RECT band = {0, i * height / 4, width, (i + 1) * height / 4};
            HBRUSH brush = CreateSolidBrush(stripes[i]);
            FillRect(dc, &band, brush);
            DeleteObject(brush);
        }
        ReleaseDC(m_view->m_hWnd, dc);
    }
    // Taken once, after the stripes are painted; both the tool's stroke and the reference start
    // from this picture.
    const std::vector<DWORD> background = ToolsTestCapture(m_view->m_hWnd, width, height);
    auto differing = [](const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            // Only the three colour bytes count. The fourth byte of a 32-bit pixel holds no colour
            // and may differ between two captures.
            n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        }
        return n;
    };
    for (const Case& item : cases) {
        // The list needs elements of one type. `tight` is const and `wave` isn't, so the address
        // of `wave` is cast to a pointer to const.
        for (const std::vector<POINT>* path : {&tight, static_cast<const std::vector<POINT>*>(&wave)}) {
            const bool whileDrawn = path == &wave;
            ToolsTestRestore(m_view->m_hWnd, background, width, height);
            m_mod->GetApp().SetAnnotateMode(item.annotate);
            m_app->GetToolSet().m_penWidth = item.width;
            m_app->GetToolSet().m_color = 0x2060E0;
            ASSERT_TRUE(m_app->GetToolSet().SelectTool(item.tool));
            Send(WM_LBUTTONDOWN, path->front());
            for (size_t i = 1; i < path->size(); ++i) {
                Send(WM_MOUSEMOVE, (*path)[i]);
            }
            // Captured before the button comes up, since the release may draw the stroke once
            // more. `drawn` below is the picture after it.
            const std::vector<DWORD> drawing = ToolsTestCapture(m_view->m_hWnd, width, height);
            Send(WM_LBUTTONUP, path->back());
            const std::vector<DWORD> drawn = ToolsTestCapture(m_view->m_hWnd, width, height);
            // Makes sure that the tool changed the window; two untouched backgrounds would also be
            // equal to each other.
            EXPECT_NE(drawn, background) << item.tool << " draws";

            ToolsTestRestore(m_view->m_hWnd, background, width, height);
            HDC dc = GetDC(m_view->m_hWnd);
            HPEN pen = CreatePen(PS_SOLID, item.tool == 11 ? kDvHighlighterWidth : item.width, 0x2060E0);
            HGDIOBJ old = SelectObject(dc, pen);
            // The highlighter mixes its colour with the background only when annotating; in the
            // other cases the pen covers what is below.
            SetROP2(dc, item.tool == 11 && item.annotate ? R2_MASKPEN : R2_COPYPEN);
            // The stroke drawn whole again at each point.
            for (size_t count = 2; count <= path->size(); ++count) {
                // Drawing the earlier parts again does no harm: masking a pixel twice with the
                // same colour, or copying the same colour twice, gives the same pixel as doing it
                // once.
                Polyline(dc, path->data(), static_cast<int>(count));
            }
            SelectObject(dc, old);
            DeleteObject(pen);
            ReleaseDC(m_view->m_hWnd, dc);
            const std::vector<DWORD> whole = ToolsTestCapture(m_view->m_hWnd, width, height);
            // Both paths must match after the release. The wave must also match before it, which
            // is checked next.
            EXPECT_EQ(differing(whole, drawn), 0u)
                << "tool " << item.tool << " width " << item.width << " annotate " << item.annotate << " wave "
                << whileDrawn;
            if (whileDrawn) {
                EXPECT_EQ(differing(whole, drawing), 0u)
                    << "while drawn: tool " << item.tool << " width " << item.width << " annotate " << item.annotate;
            }
        }
    }
}

// Each press sends one erase event with the cursor's point and the state of Ctrl at that moment.
// The release is taken by the tool but sends nothing, and a move is left to the view, so two
// presses give two records.
TEST_F(AnnotationTools, TheEraserSendsThePointAndCtrl) {
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(13));
    Send(WM_LBUTTONDOWN, {40, 50});
    ToolsTestHold(VK_CONTROL, true);
    Send(WM_LBUTTONDOWN, {41, 52});
    ToolsTestHold(VK_CONTROL, false);
    EXPECT_TRUE(Send(WM_LBUTTONUP, {41, 52}));
    EXPECT_FALSE(Send(WM_MOUSEMOVE, {41, 52}));
    ASSERT_EQ(m_site->erased.size(), 2u);
    EXPECT_EQ(m_site->events, (std::vector<int>{kDvEventEraseAt, kDvEventEraseAt}));
    // The last field is Ctrl: up for the first press, held for the second.
    const CDvEraseRecord want[] = {{40, 50, 0}, {41, 52, 1}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_site->erased[i].x, want[i].x);
        EXPECT_EQ(m_site->erased[i].y, want[i].y);
        EXPECT_EQ(m_site->erased[i].ctrl, want[i].ctrl);
    }
    EXPECT_EQ(CDvGetEraseRecord(1), nullptr) << "only while routed";
}

// The page's rotation goes into the style byte when the pointer is placed: 0 degrees gives 0, 90
// gives 192 and 180 gives 128.
TEST_F(AnnotationTools, PointerAnnotationsCarryThePagesTurn) {
    struct Case {
        int rotation;
        BYTE style;
    };
    for (const Case& item : {Case{0, 0}, Case{90, 192}, Case{180, 128}}) {
        m_document->GetCurrentPage()->GetHeader()->SetRotation(item.rotation);
        m_site->added.clear();
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(1));
        EXPECT_TRUE(Send(WM_LBUTTONDOWN, {30, 40}));
        ASSERT_EQ(m_site->added.size(), 1u) << item.rotation;
        auto* pointer = dynamic_cast<CPDAnnoPointer*>(m_site->added[0].get());
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->GetRecord().style, item.style) << item.rotation;
        // The position is compared only on the unturned page, where it equals the client point. On
        // a turned page it depends on the view's size, which the next test covers.
        if (item.rotation == 0) {
            EXPECT_EQ(pointer->GetRecord().x, 30);
            EXPECT_EQ(pointer->GetRecord().y, 40);
        }
    }
    m_document->GetCurrentPage()->GetHeader()->SetRotation(0);
}

// With the page view's own mapping (page units at the document's zoom), a pointer put at the
// view's top-left corner lands on the page corner that the turn shows there: the view's size
// is taken in the same units as the page.
TEST_F(AnnotationTools, APointerOnATurnedPageLandsWhereTheTurnedViewShowsIt) {
    // Undoes the recording site's empty mapping by going straight to CDvViewToolSite, while the
    // recording of what the tools add stays in place.
    struct PageMappingSite : ToolsTestSite {
        using ToolsTestSite::ToolsTestSite;
        void SetDrawMapping(HDC dc) override { CDvViewToolSite::SetDrawMapping(dc); }
    } site(m_view);
    m_document->SetZoom(0.5);
    const int W = m_document->GetCurrentPage()->GetWidth();
    const int H = m_document->GetCurrentPage()->GetHeight();
    const int ox = m_view->GetDocOffsetX();
    const int oy = m_view->GetDocOffsetY();
    // The view's top-left corner is (ox, oy) on the unturned page. With a 90 degree turn y is
    // measured from the page's bottom, with 180 both are measured from the far edges. With offsets
    // of 0 on a 12240 x 15840 page, that is (0, 0), (0, 15840) and (12240, 15840).
    struct Case {
        int rotation;
        POINT expected;
    } const cases[] = {{0, {ox, oy}}, {90, {ox, H - oy}}, {180, {W - ox, H - oy}}};
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(1));
    for (const Case& c : cases) {
        m_document->GetCurrentPage()->GetHeader()->SetRotation(c.rotation);
        site.added.clear();
        POINT screen{0, 0};
        ClientToScreen(m_view->m_hWnd, &screen);
        SetCursorPos(screen.x, screen.y);
        BOOL handled = FALSE;
        // Called directly because Send passes the fixture's own site, whose mapping ignores the
        // zoom.
        m_app->GetToolSet().GetCurrentTool()->OnToolMessage(&site, WM_LBUTTONDOWN, 0, 0, &handled);
        ASSERT_EQ(site.added.size(), 1u) << c.rotation;
        auto* pointer = dynamic_cast<CPDAnnoPointer*>(site.added[0].get());
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->GetRecord().x, c.expected.x) << c.rotation;
        EXPECT_EQ(pointer->GetRecord().y, c.expected.y) << c.rotation;
    }
    m_document->GetCurrentPage()->GetHeader()->SetRotation(0);
}

TEST_F(AnnotationTools, TheSetOwnsEveryToolOfTheTable) {
    CDvToolSet& set = m_app->GetToolSet();
    // The tool types in the order the set holds them. The types aren't in numeric order, so an
    // index into the set must not be taken for a type.
    const int order[] = {11, 12, 4, 8, 7, 3, 1, 14, 15, 5, 6, 9, 10, 13, 2};
    ASSERT_EQ(set.GetToolCount(), 15);
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(set.GetToolAt(i), nullptr);
        EXPECT_EQ(set.GetToolAt(i)->m_toolType, order[i]) << i;
        EXPECT_EQ(set.GetToolAt(i)->m_toolSet, &set);
    }
    // Adding a tool twice keeps one; a null tool is ignored.
    CDvTool* first = set.GetToolAt(0);
    // AddTool reports 1 in both cases although nothing is added, so its result doesn't tell a new
    // tool from a known one; the count does.
    EXPECT_EQ(set.AddTool(first), 1);
    EXPECT_EQ(set.AddTool(static_cast<CDvTool*>(nullptr)), 1);
    EXPECT_EQ(set.GetToolCount(), 15);
    EXPECT_TRUE(set.SelectTool(15));
    EXPECT_EQ(set.GetCurrentToolType(), 15);
    // An unknown type doesn't leave tool 15 selected: the call fails and the set ends up with no
    // tool.
    EXPECT_FALSE(set.SelectTool(99));
    EXPECT_EQ(set.GetCurrentToolType(), kDvNoTool);

    LOGFONTA font{};
    // The font is copied out, so changing `font` has no effect on the set until it is handed back.
    // Setting a null font is ignored, and the weight of 700 is still there afterwards.
    set.GetTextFont(&font);
    EXPECT_EQ(font.lfHeight, -320);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    font.lfWeight = 700;
    set.SetTextFont(&font);
    set.SetTextFont(nullptr);
    LOGFONTA again{};
    set.GetTextFont(&again);
    EXPECT_EQ(again.lfWeight, 700);
}

// The text tool, started by a click at client (100, 1000) of a one-unit-per-pixel site.
class TextToolTest : public AnnotationTools {
protected:
    // For this tool BeginDrag opens a text edit at the point, and the edit stays open, so each
    // test starts with one empty line and the caret in it.
    void SetUp() override {
        AnnotationTools::SetUp();
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(kDvTextToolType));
        m_text = dynamic_cast<CDvTextTool*>(m_app->GetToolSet().GetCurrentTool());
        ASSERT_NE(m_text, nullptr);
        m_text->BeginDrag(m_site.get(), 100, 1000);
        ASSERT_TRUE(m_text->IsEditing());
    }
    // The code page and the keyboard layout aren't part of the fixture, so they are put back even
    // for tests that didn't change them. Otherwise one test's Japanese settings would reach the
    // tests after it.
    void TearDown() override {
        pd::kernel::setAnsiCodePage(1252);
        pd::kernel::setKeyboardLayoutName(nullptr);
        AnnotationTools::TearDown();
    }
    // Sends the text one byte at a time, as WM_CHAR. The cast to BYTE matters above 0x7F: where
    // char is signed, 0xB1 would otherwise be widened to a huge value and no longer be the
    // character's code.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            BOOL handled = FALSE;
            m_text->OnToolMessage(m_site.get(), WM_CHAR, static_cast<BYTE>(*c), 0, &handled);
        }
    }
    // Sends a message to the text tool and tells whether it took it. It also serves for messages
    // without a key, such as WM_KILLFOCUS.
    BOOL Key(UINT message, WPARAM key) {
        BOOL handled = FALSE;
        m_text->OnToolMessage(m_site.get(), message, key, 0, &handled);
        return handled;
    }
    // The texts of the annotations in the order they were added; objects of other kinds are passed
    // over.
    std::vector<std::u16string> Texts() {
        std::vector<std::u16string> texts;
        for (const auto& object : m_site->added) {
            if (auto* text = dynamic_cast<CPDAnnoText*>(object.get())) {
                texts.push_back(text->GetText());
            }
        }
        return texts;
    }
    CDvTextTool* m_text = nullptr;
};

TEST_F(TextToolTest, LinesBecomeAnnotationsOneLineHeightApart) {
    const int height = m_text->GetLineHeight();
    ASSERT_GT(height, 0);
    EXPECT_EQ(m_text->GetOrigin().y, 1000 - height) << "the click marks the first line's bottom";
    Type("ab");
    Key(WM_KEYDOWN, VK_RETURN);
    Type("c");
    // Losing the focus ends the edit and turns its lines into annotations, one for each line that
    // has text.
    EXPECT_TRUE(Key(WM_KILLFOCUS, 0));
    EXPECT_FALSE(m_text->IsEditing());
    ASSERT_EQ(Texts(), (std::vector<std::u16string>{u"ab", u"c"}));
    auto* first = dynamic_cast<CPDAnnoText*>(m_site->added[0].get());
    auto* second = dynamic_cast<CPDAnnoText*>(m_site->added[1].get());
    EXPECT_EQ(first->GetRecord().x, 100);
    EXPECT_EQ(first->GetRecord().y, 1000 - height);
    // The distance is the tool's own line height, so the finished annotations sit where the lines
    // were while being typed.
    EXPECT_EQ(second->GetRecord().y - first->GetRecord().y, height);
    EXPECT_EQ(first->GetFaceName(), u"Arial");
    EXPECT_EQ(first->GetRecord().fontHeight, -320);
    EXPECT_EQ(RGB(first->GetRecord().color[0], first->GetRecord().color[1], first->GetRecord().color[2]), 0x0000FFu);
}

// Follows one edit through all its keys, so each step depends on where the step before left the
// caret.
TEST_F(TextToolTest, EditingKeysSplitJoinAndMove) {
    struct Step {
        const char* typed;
        UINT key;
    };
    Type("abc");
    Key(WM_KEYDOWN, VK_LEFT);
    Key(WM_KEYDOWN, VK_RETURN);  // "ab" | "c"
    ASSERT_EQ(m_text->GetLineCount(), 2);
    EXPECT_STREQ(m_text->GetLine(0), "ab");
    EXPECT_STREQ(m_text->GetLine(1), "c");
    Key(WM_KEYDOWN, VK_HOME);
    Key(WM_KEYDOWN, VK_BACK);  // joined again, caret between b and c
    ASSERT_EQ(m_text->GetLineCount(), 1);
    EXPECT_STREQ(m_text->GetLine(0), "abc");
    // Shows where the join left the caret: X goes between b and c, not to the start or the end of
    // the line.
    Type("X");
    EXPECT_STREQ(m_text->GetLine(0), "abXc");
    Key(WM_KEYDOWN, VK_HOME);
    Key(WM_KEYDOWN, VK_BACK);  // nothing at the start of the first line
    Key(WM_KEYDOWN, VK_DELETE);
    EXPECT_STREQ(m_text->GetLine(0), "bXc");
    Key(WM_KEYDOWN, VK_END);
    Key(WM_KEYDOWN, VK_TAB);
    Type("d");
    EXPECT_STREQ(m_text->GetLine(0), "bXc\td");
    Key(WM_CHAR, 7);  // control characters are not typed
    EXPECT_STREQ(m_text->GetLine(0), "bXc\td");
    Key(WM_KEYDOWN, VK_RETURN);
    // Return has made an empty second line. Delete can join it only from the end of the first, so
    // Up must have left the caret there; at the start it would have removed the b and left two
    // lines.
    Key(WM_KEYDOWN, VK_UP);
    Key(WM_KEYDOWN, VK_DELETE);  // at the end of a line: the next (empty) one joins
    EXPECT_EQ(m_text->GetLineCount(), 1);
}

// Once something is typed, the key belongs to the edit and throws the text away, leaving one empty
// line. Ending the edit after that makes no annotation.
TEST_F(TextToolTest, CtrlZDiscardsTypedTextAndLeavesAnEmptyEditToThePage) {
    EXPECT_FALSE(Key(kDvMessageHookKey, 'Z')) << "nothing typed: the page undoes";
    Type("ab");
    EXPECT_TRUE(Key(kDvMessageHookKey, 'z'));
    EXPECT_EQ(m_text->GetLineCount(), 1);
    EXPECT_STREQ(m_text->GetLine(0), "");
    Key(WM_KILLFOCUS, 0);
    EXPECT_TRUE(m_site->added.empty());
}

TEST_F(TextToolTest, OnlyEmptyLinesMakeNothing) {
    Key(WM_KEYDOWN, VK_RETURN);
    Key(WM_KEYDOWN, VK_RETURN);
    // Destroying the window ends an edit just as losing the focus does. The empty lines are
    // dropped and the tool is left with a single one.
    Key(WM_DESTROY, 0);
    EXPECT_TRUE(m_site->added.empty());
    EXPECT_FALSE(m_text->IsEditing());
    EXPECT_EQ(m_text->GetLineCount(), 1);
}

TEST_F(TextToolTest, TypingStopsAtTheSixteenBitWidth) {
    // A click within a line height of the limit still starts editing.
    m_text->BeginDrag(m_site.get(), 32000, 32766);
    ASSERT_TRUE(m_text->IsEditing());
    // At the limit itself there is no room for a character to the right, so no edit begins. The
    // next click further left starts one again.
    m_text->BeginDrag(m_site.get(), 32767, 1000);
    ASSERT_FALSE(m_text->IsEditing());
    m_text->BeginDrag(m_site.get(), 30000, 1000);
    ASSERT_TRUE(m_text->IsEditing());
    // From x 30000 there are 2767 units left, far fewer than 400 wide letters need, so the typing
    // must stop partway.
    std::string typed(400, 'W');
    Type(typed.c_str());
    const std::string kept = m_text->GetLine(0);
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), typed.size());
    Type("i");
    EXPECT_EQ(m_text->GetLine(0), kept) << "a narrower character past the limit is refused too";
    HDC dc = GetDC(m_view->m_hWnd);
    LOGFONTA font{};
    m_app->GetToolSet().GetTextFont(&font);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    SIZE size{};
    // Measures the kept text with the set's font at one unit per pixel, the same scale as the
    // site's. It must end below 32767, and with one more W it must reach or pass that limit, so
    // the tool stopped neither late nor early.
    GetTextExtentPoint32A(dc, kept.c_str(), static_cast<int>(kept.size()), &size);
    const std::string more = kept + "W";
    SIZE over{};
    GetTextExtentPoint32A(dc, more.c_str(), static_cast<int>(more.size()), &over);
    SelectObject(dc, old);
    DeleteObject(handle);
    ReleaseDC(m_view->m_hWnd, dc);
    EXPECT_LT(30000 + size.cx, 32767);
    EXPECT_GE(30000 + over.cx, 32767) << "the line is full";
}

// A line's buffer holds its bytes and a terminator: it grows before the byte that would leave
// no room for the terminator, and a join or a split makes room for both lines' bytes.
TEST_F(TextToolTest, LinesGrowAtTheEdgeOfTheirBuffers) {
    std::string typed;
    for (int n = 1; n <= 290; ++n) {
        // The letters take turns (j, l, i, j and so on), so a byte that was lost, doubled or moved
        // while the buffer grew shows up in the comparison.
        const char c = "ijl"[n % 3];  // narrow letters: 290 of them stay well inside the width
        const char one[2] = {c, '\0'};
        Type(one);
        typed += c;
        // The range lies around 256 bytes: 255 letters and the terminator fill that size, and the
        // 256th letter needs a larger buffer. A failure stops the test at the first length that
        // goes wrong.
        if (n >= 254 && n <= 274) {
            ASSERT_EQ(m_text->GetLine(0), typed) << n;
        }
    }
    ASSERT_EQ(m_text->GetLine(0), typed);
    // Split at its start, the whole line moves on to a line of its own, which takes a byte more
    // at its start.
    Key(WM_KEYDOWN, VK_HOME);
    Key(WM_KEYDOWN, VK_RETURN);
    ASSERT_EQ(m_text->GetLineCount(), 2);
    EXPECT_STREQ(m_text->GetLine(0), "");
    EXPECT_EQ(m_text->GetLine(1), typed);
    // The split leaves the caret at the start of the new line, so this byte is put in front and
    // all 290 others have to move up by one.
    Type("i");
    EXPECT_EQ(m_text->GetLine(1), "i" + typed);

    // Two lines that fill a line's 256 bytes exactly once joined, and two one byte more.
    for (const size_t second : {size_t(127), size_t(128)}) {
        SCOPED_TRACE(second);
        m_text->BeginDrag(m_site.get(), 100, 1000);
        const std::string first(128, 'i');
        // 128 + 127 letters and a terminator make exactly 256 bytes; 128 + 128 and a terminator
        // make 257.
        const std::string next(second, 'l');
        Type(first.c_str());
        Key(WM_KEYDOWN, VK_RETURN);
        Type(next.c_str());
        Key(WM_KEYDOWN, VK_UP);
        Key(WM_KEYDOWN, VK_END);
        Key(WM_KEYDOWN, VK_DELETE);
        ASSERT_EQ(m_text->GetLineCount(), 1);
        EXPECT_EQ(m_text->GetLine(0), first + next);
        // The caret stays at the seam of the two lines. One more letter there makes the joined
        // line grow again, with bytes on both sides of it to be kept.
        Type("j");
        EXPECT_EQ(m_text->GetLine(0), first + "j" + next);
    }
}

TEST_F(TextToolTest, HalfWidthKatakanaOnTheJapaneseLayoutSwitchesAndRedrawsAll) {
    // Both settings are needed for the switch: the code page that makes 0xB1 a katakana letter,
    // and the Japanese keyboard layout.
    ASSERT_TRUE(pd::kernel::setAnsiCodePage(932));
    pd::kernel::setKeyboardLayoutName("e0010411");
    Type("ab");
    Key(WM_KEYDOWN, VK_RETURN);
    Type("c");
    EXPECT_FALSE(m_text->UsesSystemCharset());
    // Forgets the repaints from the ordinary typing, so that entry 0 below belongs to the katakana
    // letter.
    m_site->repaints.clear();
    Type("\xB1");
    EXPECT_TRUE(m_text->UsesSystemCharset());
    ASSERT_FALSE(m_site->repaints.empty());
    // Every line is drawn again from the first line's top, erasing.
    EXPECT_EQ(m_site->repaints[0].first.top, m_text->GetOrigin().y);
    EXPECT_TRUE(m_site->repaints[0].second);
    EXPECT_LT(std::strlen(m_text->GetFace()), static_cast<size_t>(kDvTextFaceSize));
    Key(WM_KILLFOCUS, 0);
    // 0xB1 in code page 932 is U+FF71. The lines typed before the switch keep their text.
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"ab", u"c\uFF71"}));
    // On another layout the same byte is an ordinary character.
    pd::kernel::setAnsiCodePage(1252);
    pd::kernel::setKeyboardLayoutName(nullptr);
    m_text->BeginDrag(m_site.get(), 100, 1000);
    // In code page 1252 this byte is the plus-minus sign. A new edit also starts without the
    // system character set that the last one had switched to.
    Type("\xB1");
    EXPECT_FALSE(m_text->UsesSystemCharset());
}

TEST(ToolsColorSet, PicksModuloTwelveAndFindsColours) {
    CDvColorSet colors;
    // The caller does the wrapping, not GetAt: 13 modulo 12 is 1, the second colour.
    EXPECT_EQ(colors.GetAt(13 % kDvSelectableColors), 0x00FF00u);
    // The search goes past the twelve selectable colours and finds one at 15. A colour that isn't
    // in the set gives -1.
    EXPECT_EQ(colors.IndexOf(0xC86D1C), 15);
    EXPECT_EQ(colors.IndexOf(0x123456), -1);
    // GetAt answers 0 for 16 and for -1. As 0 is also the value of black, the result alone doesn't
    // show that an index was out of range.
    EXPECT_EQ(colors.GetAt(16), 0u);
    EXPECT_EQ(colors.GetAt(-1), 0u);
}

}  // namespace
