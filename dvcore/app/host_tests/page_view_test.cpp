/*
 * Tests how a page view maps, paints and follows a document, using real GDI output. The fixture
 * borrows the application's own view, gives it a 200 by 150 child window and loads page 0 of a
 * fresh document. The tests then set zoom, offsets or rotation, and check either the mapping left
 * in a device context or the pixels read back from a painted bitmap. Later tests cover which
 * documents a view accepts, the command messages that page moves post to its window, and the
 * drawing of a newly added pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_header.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"
#include "views.h"
#include "../objects/annotation_objects.h"

namespace {

constexpr int kPageViewTestWidth = 200;
constexpr int kPageViewTestHeight = 150;

// The client size the view is attached to and a picture of the view in the window's format.
class PageViewHost : public ViewerAppHost {
protected:
    // The base fixture must run first because it supplies m_app and m_parent. The page is created,
    // saved and loaded here, so each test starts with display page 0 and with the view already
    // showing this document.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        m_window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, kPageViewTestWidth,
                                   kPageViewTestHeight, m_parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        // The handle is stored straight into the view, so the plain STATIC window serves as its
        // client area without the view creating one.
        m_view->m_hWnd = m_window;
        m_document = m_app->CreateNamedDocument("", false, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        m_document->NewPage();
        m_document->SaveWorkingPage();
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        ASSERT_EQ(m_document->GetDisplayPageNumber(), 0);
        ASSERT_EQ(m_view->m_document, m_document);
    }
    // The view is reached through m_app, so it gives up the handle and its offsets before the
    // window is destroyed and before the base fixture is taken down.
    void TearDown() override {
        m_view->m_hWnd = nullptr;
        m_view->SetDocOffsets(0, 0);
        DestroyWindow(m_window);
        ViewerAppHost::TearDown();
    }

    // Paints the view into a bitmap of the window's format and reads back every pixel.
    std::vector<COLORREF> Paint(CDvWbView* view, bool* painted) {
        HDC window = GetDC(m_window);
        // The bitmap is made from the window's DC because a new memory DC holds a monochrome
        // bitmap, and one compatible with that would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(window, kPageViewTestWidth, kPageViewTestHeight);
        HDC memory = CreateCompatibleDC(window);
        ReleaseDC(m_window, window);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        RECT all = {0, 0, kPageViewTestWidth, kPageViewTestHeight};
        // Filling with this near-black first makes any pixel the view leaves untouched show up in
        // the comparisons.
        HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(memory, &all, marker);
        DeleteObject(marker);
        *painted = view->PaintView(memory);
        std::vector<COLORREF> pixels;
        // Pixels are stored row by row, which At relies on: x 98, y 75 is found at 75 * 200 + 98 =
        // 15098.
        for (int y = 0; y < kPageViewTestHeight; ++y) {
            for (int x = 0; x < kPageViewTestWidth; ++x) {
                pixels.push_back(GetPixel(memory, x, y));
            }
        }
        // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
        // first.
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
        return pixels;
    }
    // No bounds are checked here, so x must stay within 0 to 199 and y within 0 to 149.
    static COLORREF At(const std::vector<COLORREF>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y * kPageViewTestWidth + x)];
    }

    CDvWbView* m_view = nullptr;
    HWND m_window = nullptr;
    CPDDocument* m_document = nullptr;
};

struct PageViewZoomCase {
    double zoom;
    // Expected viewport extent in pixels, the same on both axes, for a window extent of 5669
    // logical units.
    int extent;
};

TEST_F(PageViewHost, MappingScalesByTheZoomCutToThreeDecimals) {
    // The extents fit a base of about 377.9 px. Zoom 0.3337 is the telling case: cut to 0.333 it
    // gives 125.8 and so 125, while the uncut value would give 126.1 and so 126.
    const PageViewZoomCase cases[] = {{1.0, 377}, {0.3337, 125}, {1.5, 566}, {0.5, 188}};
    for (const PageViewZoomCase& item : cases) {
        m_document->SetZoom(item.zoom);
        HDC dc = CreateCompatibleDC(nullptr);
        // The expected extents hold only at 96 dots per inch, so another resolution stops the test
        // here.
        ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        m_view->SetDocOffsets(40, 70);
        m_view->SetDrawMapping(dc);
        SIZE window = {}, viewport = {};
        POINT origin = {};
        GetWindowExtEx(dc, &window);
        GetViewportExtEx(dc, &viewport);
        GetWindowOrgEx(dc, &origin);
        EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
        EXPECT_EQ(window.cx, 5669);
        EXPECT_EQ(window.cy, 5669);
        EXPECT_EQ(viewport.cx, item.extent) << item.zoom;
        EXPECT_EQ(viewport.cy, item.extent) << item.zoom;
        EXPECT_EQ(origin.x, 40);
        EXPECT_EQ(origin.y, 70);
        m_view->ResetDrawMapping(dc);
        EXPECT_EQ(GetMapMode(dc), MM_TEXT);
        DeleteDC(dc);
    }
}

TEST_F(PageViewHost, WhiteboardWithoutDisplayPageDrawsAtHalfZoom) {
    CPDDocument* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    ASSERT_EQ(whiteboard->GetDocumentId(), kPDWhiteboardDocId);
    // Page number -1 is the state under test: with no display page the zoom of 1.0 set below is
    // not used, and the extent is 188, as for zoom 0.5 in the mapping test.
    ASSERT_EQ(whiteboard->GetDisplayPageNumber(), -1);
    whiteboard->SetZoom(1.0);
    m_view->m_document = whiteboard;
    HDC dc = CreateCompatibleDC(nullptr);
    m_view->SetDrawMapping(dc);
    SIZE viewport = {};
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(viewport.cx, 188);
    EXPECT_EQ(viewport.cy, 188);
    DeleteDC(dc);
    // Puts back the document the fixture attached, since the view is borrowed from the
    // application.
    m_view->m_document = m_document;
}

TEST_F(PageViewHost, TurnedPageMovesTheWindowOrigin) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetHeader(), nullptr);
    // The rotation lives in the page header, so it is the page that changes and not the view.
    page->GetHeader()->SetRotation(90);
    m_document->SetZoom(1.0);
    m_view->SetDocOffsets(30, 50);
    HDC dc = CreateCompatibleDC(nullptr);
    m_view->SetDrawMapping(dc);
    // The client width in logical units: 200 px at 377 px per 5669 units.
    RECT client = {0, 0, kPageViewTestWidth, kPageViewTestHeight};
    // A second, unturned DC with the zoom 1 extents lets GDI do the conversion with its own
    // rounding. The 200 px width becomes about 200 * 5669 / 377 = 3007 units.
    HDC plain = CreateCompatibleDC(nullptr);
    SetMapMode(plain, MM_ANISOTROPIC);
    SetWindowExtEx(plain, 5669, 5669, nullptr);
    SetViewportExtEx(plain, 377, 377, nullptr);
    DPtoLP(plain, reinterpret_cast<POINT*>(&client), 2);
    DeleteDC(plain);
    POINT origin = {};
    GetWindowOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 30);
    // At 90 degrees the vertical origin counts back from the page height: height minus about 3007
    // minus the offset of 50. The horizontal origin stays at the plain offset of 30.
    EXPECT_EQ(origin.y, page->GetHeight() - (client.right - client.left) - 50);
    DeleteDC(dc);
    page->GetHeader()->SetRotation(0);
}

TEST_F(PageViewHost, AViewThatIsNotTheActiveOneIsAllGrey) {
    CDvWbView other;
    other.m_hWnd = m_window;
    other.m_document = m_document;
    bool painted = true;
    const std::vector<COLORREF> pixels = Paint(&other, &painted);
    EXPECT_FALSE(painted);
    // PaintView reports false here yet still fills the whole client, so no marker pixel may
    // remain.
    for (COLORREF pixel : pixels) {
        ASSERT_EQ(pixel, kDvNoPageGrey);
    }
    // The window belongs to the fixture, so the local view lets go of it before it is destroyed.
    other.m_hWnd = nullptr;
}

TEST_F(PageViewHost, TheActiveViewPaintsThePageInWindowColour) {
    ASSERT_EQ(m_document->GetActiveView(), m_view);
    bool painted = false;
    const std::vector<COLORREF> pixels = Paint(m_view, &painted);
    EXPECT_TRUE(painted);
    // The page is empty, so the system window colour is the only colour expected.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (COLORREF pixel : pixels) {
        ASSERT_EQ(pixel, window);
    }
}

TEST_F(PageViewHost, ATurnedPageCoversTheWholeClient) {
    // Drawn with width and height exchanged and turned back, the image covers the client
    // exactly: no pixel of the marker is left, right or below.
    for (int degrees : {90, 180, 270}) {
        // At 90 and 270 degrees the sides of the 200 by 150 client are exchanged, so a wrong size
        // would leave a strip of marker pixels along an edge.
        m_document->GetCurrentPage()->GetHeader()->SetRotation(degrees);
        bool painted = false;
        const std::vector<COLORREF> pixels = Paint(m_view, &painted);
        EXPECT_TRUE(painted);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        for (int y = 0; y < kPageViewTestHeight; ++y) {
            for (int x = 0; x < kPageViewTestWidth; ++x) {
                ASSERT_EQ(At(pixels, x, y), window) << degrees << " at " << x << "," << y;
            }
        }
    }
    m_document->GetCurrentPage()->GetHeader()->SetRotation(0);
}

TEST_F(PageViewHost, BeyondTheReachOfLogicalUnitsTheViewIsGrey) {
    m_document->SetZoom(1.0);
    // 1503 units are 100 px at zoom 1: logical units end 100 px into the view.
    m_view->SetDocOffsets(32767 - 1503, 0);
    bool painted = false;
    const std::vector<COLORREF> pixels = Paint(m_view, &painted);
    // Reaching the end of the logical range still counts as painting, unlike the case of a view
    // that is not active.
    EXPECT_TRUE(painted);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int y : {0, kPageViewTestHeight / 2, kPageViewTestHeight - 1}) {
        EXPECT_EQ(At(pixels, 0, y), window);
        // The edge lies near x = 100, where 31264 + 1503 reaches 32767. Columns 98 and 101 leave
        // room for rounding: they map to about 32737 and 32783.
        EXPECT_EQ(At(pixels, 98, y), window);
        EXPECT_EQ(At(pixels, 101, y), kDvNoPageGrey);
        EXPECT_EQ(At(pixels, kPageViewTestWidth - 1, y), kDvNoPageGrey);
    }
}

TEST_F(PageViewHost, TheViewBitmapIsWhatThePaintShowsAndNullWhenNothingIsPainted) {
    m_document->SetZoom(1.0);
    // The offset puts the grey edge inside the picture, so the bitmap must match in both colours
    // and a plain fill would fail.
    m_view->SetDocOffsets(32767 - 1503, 0);
    bool painted = false;
    const std::vector<COLORREF> expected = Paint(m_view, &painted);
    ASSERT_TRUE(painted);
    HBITMAP bitmap = m_view->RenderViewBitmap();
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Steps of 7 and 3 keep the slow GetPixel calls few while still sampling both sides of the
    // edge, at x = 99 and x = 102.
    for (int y = 0; y < kPageViewTestHeight; y += 7) {
        for (int x = 0; x < kPageViewTestWidth; x += 3) {
            ASSERT_EQ(GetPixel(memory, x, y), At(expected, x, y)) << x << "," << y;
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    // RenderViewBitmap hands the bitmap to its caller, which has to delete it.
    DeleteObject(bitmap);
    // A view that is not the document's active one paints no page.
    CDvWbView other;
    other.m_hWnd = m_window;
    other.m_document = m_document;
    EXPECT_EQ(other.RenderViewBitmap(), nullptr);
    other.m_hWnd = nullptr;
}

TEST_F(PageViewHost, SetDocumentKeepsTheShownDocumentForNullOrHidden) {
    CDvWbView view;
    view.SetDocument(m_document);
    EXPECT_EQ(view.GetDocument(), m_document);
    view.SetDocument(nullptr);
    EXPECT_EQ(view.GetDocument(), m_document);
    CPDDocument hidden(m_app);
    // Visibility alone decides here: this document is refused, while the one built the same way
    // below, with its state left as constructed, is accepted.
    hidden.State().SetVisible(false);
    view.SetDocument(&hidden);
    EXPECT_EQ(view.GetDocument(), m_document);
    CPDDocument shown(m_app);
    view.SetDocument(&shown);
    EXPECT_EQ(view.GetDocument(), &shown);
}

}  // namespace

namespace {

// Page moves asked of the application arrive as commands at the document's active view.
TEST_F(PageViewHost, PageMovesArePostedToTheActiveView) {
    // Page -1 has a command of its own with value 0, while pages 3 and 0 share command 10151 and
    // carry the page number in lParam.
    const struct {
        int page;  // -2: next, -3: previous
        WPARAM command;
        LPARAM value;
    } cases[] = {{-1, 10108, 0}, {3, 10151, 3}, {0, 10151, 0}, {-2, 10105, 0}, {-3, 10106, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Cleared in each round, so that a reason of 2 left by an earlier move cannot pass for a
        // new one.
        m_app->SetSnapshotReason(0);
        const bool posted = c.page == -2   ? m_app->PostNextPage(m_document)
                            : c.page == -3 ? m_app->PostPreviousPage(m_document)
                                           : m_app->PostGoToPage(m_document, c.page);
        ASSERT_TRUE(posted);
        MSG msg{};
        ASSERT_TRUE(PeekMessageA(&msg, m_window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(msg.wParam, c.command);
        EXPECT_EQ(msg.lParam, c.value);
        // The first peek removed the command, so an empty queue here proves that one move posts
        // exactly one message.
        EXPECT_FALSE(PeekMessageA(&msg, m_window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        // Only the next and previous moves, coded -2 and -3, set the reason to 2. Going to a page,
        // -1 included, leaves it at 0.
        EXPECT_EQ(m_app->GetSnapshotReason(), c.page < -1 ? 2 : 0);
    }
    EXPECT_FALSE(m_app->PostGoToPage(nullptr, -1));
    EXPECT_FALSE(m_app->PostNextPage(nullptr));
    // A view without a window takes nothing.
    m_view->m_hWnd = nullptr;
    EXPECT_FALSE(m_app->PostGoToPage(m_document, 1));
    m_view->m_hWnd = m_window;
}

// A pointer added to the shown page is drawn on the view at once: the view takes the object
// the document names, not the last annotation of the page's tables.
TEST_F(PageViewHost, AnAddedPointerIsDrawnOnTheViewAtOnce) {
    m_app->SwitchToDocument(static_cast<DWORD>(m_document->GetDocumentId()), false);
    ASSERT_EQ(m_document->GetActiveView(), m_view);
    // Counts clearly green pixels read from the window itself, not from a repaint into a bitmap.
    // White fails the test on its red and blue parts.
    auto greenOnWindow = [&] {
        HDC dc = GetDC(m_window);
        int green = 0;
        for (int y = 0; y < kPageViewTestHeight; ++y) {
            for (int x = 0; x < kPageViewTestWidth; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                green += GetGValue(c) > 120 && GetRValue(c) < 90 && GetBValue(c) < 90;
            }
        }
        ReleaseDC(m_window, dc);
        return green;
    };
    HDC dc = GetDC(m_window);
    RECT all = {0, 0, kPageViewTestWidth, kPageViewTestHeight};
    // A known white background makes the starting count zero, so any green found later comes from
    // adding the pointer.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(m_window, dc);
    ASSERT_EQ(greenOnWindow(), 0);
    auto* pointer = new CPDAnnoPointer();
    PDPointerRecord record;
    // 0xC0 is 192, well above the 120 that the count asks of green.
    record.color[1] = 0xC0;
    // At zoom 1 without offsets this is about pixel 100, 66, inside the 200 by 150 client.
    record.x = 1500;
    record.y = 1000;
    pointer->SetRecord(record);
    pointer->SetName(u"Pat");
    pointer->SetOwnerId(m_document->GetLocalUser());
    ASSERT_NE(m_document->AddObjectToCurrentPage(pointer), 0u);
    // No message is pumped and no paint is requested between adding and counting, so the drawing
    // must happen within AddObjectToCurrentPage.
    EXPECT_GT(greenOnWindow(), 0);
}

}  // namespace
