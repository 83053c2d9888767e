// A host that shows a quick-start page in the viewer it loaded: the pointer over an image
// button swaps its pictures on the page window at once and calls the host back, the pointer
// over a text button recolours its letters there, and the host's property calls reach the
// button.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../objects/composite_object.h"
#include "../objects/fill_format.h"
#include "../objects/page_resources.h"
#include "../objects/quick_start.h"
#include "../objects/shape_kinds.h"
#include "../objects/shape.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "dv_app.h"
#include "frames.h"
#include "document_services.h"
#include "headless_driver.h"
#include "memory.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

constexpr int kQsViewWidth = 200;
constexpr int kQsViewHeight = 150;
constexpr COLORREF kQsRed = RGB(255, 0, 0);
constexpr COLORREF kQsBlue = RGB(0, 0, 255);
constexpr COLORREF kQsBlack = RGB(0, 0, 0);
constexpr COLORREF kQsGreen = RGB(0, 255, 0);
constexpr COLORREF kQsPaper = RGB(255, 255, 200);
constexpr char16_t kQsButtonId[] = u"goIMG2";

// The client point packed as a mouse message carries it.
LPARAM QsPointParam(POINT at) {
    return static_cast<LPARAM>((DWORD(WORD(at.x))) | (DWORD(WORD(at.y)) << 16));
}

std::vector<std::string> g_qsHostCalls;
int QsHostCallback(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (type == 7) {
        const char* id = reinterpret_cast<const char*>(value1);
        g_qsHostCalls.push_back(std::to_string(command) + ":" + (id ? id : "") + ":" +
                                (command == 163 ? std::to_string(value2) : std::string("action")));
    }
    return 0;
}

class QuickStartHost : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        SetHostCallOut(QsHostCallback);
        g_qsHostCalls.clear();
        m_app = PDGetDvApp();
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        m_window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, kQsViewWidth, kQsViewHeight, m_parent,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        // In front of the viewer's own windows, made before it, as the view's window stands.
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_view->m_hWnd = m_window;
        m_document = m_app->CreateNamedDocument("", false, "start", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        CPDPage* built = m_document->NewPage();
        ASSERT_NE(built, nullptr);
        // Twips: 15 to a pixel of the window.
        m_button = BuildControl(built, {300, 300, 1500, 1200});
        ASSERT_TRUE(m_document->SaveWorkingPage());
        // The page is read back from the document's page file, as a shown page is.
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        m_document->SetDocumentId(kPDQuickStartDocId);
        ASSERT_EQ(m_view->m_document, m_document);
        ASSERT_EQ(m_app->GetActiveDocument(), m_document);
    }
    void TearDown() override {
        m_view->m_hWnd = nullptr;
        DestroyWindow(m_window);
        ViewerHost::TearDown();
    }

    virtual DWORD BuildControl(CPDPage* page, RECT r) { return BuildImageButton(page, r); }

    DWORD AddTo(CPDPage* page, CPDObject* object, int kind) {
        object->SetDocument(m_document);
        return static_cast<DWORD>(page->AddObject(object, kind, false));
    }
    DWORD AddString(CPDPage* page, const std::string& text) {
        auto* string = new CPDStringObject();
        string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
        return AddTo(page, string, kPDKindResource);
    }
    DWORD AddWideString(CPDPage* page, const std::u16string& text) {
        auto* string = new CPDStringObject();
        string->SetHeader(kPDStringWide, DWORD(text.size()));
        string->SetText(text.data(), true, DWORD(text.size()));
        return AddTo(page, string, kPDKindResource);
    }
    CPDPlainAutoShape* AddRectangle(CPDPage* page, RECT r, COLORREF colour, DWORD* key) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
        fill->SetRecord(record);
        const DWORD fillKey = AddTo(page, fill, kPDKindResource);
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetSize(DWORD(WORD(r.right - r.left)) | (DWORD(WORD(r.bottom - r.top)) << 16));
        shape->SetFillKey(fillKey);
        shape->SetLineKey(kPDNoKey);
        *key = AddTo(page, shape, 2);
        return shape;
    }
    struct TextRun {
        std::u16string letters;
        SHORT x, y;
    };
    // The shape's text: one paragraph of the runs, each a text object of its own in
    // "Liberation Sans" of the format's height and weight, black; `frame` says where the
    // paragraph starts.
    void AddText(CPDPage* page, CPDShape* shape, PDTextFormatRecord formatRecord, const std::vector<TextRun>& runs,
                 CPDTextFrameInfo frame) {
        const DWORD faceKey = AddWideString(page, u"Liberation Sans");
        auto* format = new CPDTextFormatObject();
        formatRecord.fontKey = faceKey;
        format->SetRecord(formatRecord);
        format->SetFontObject(page->GetObjectByKey(static_cast<int>(faceKey)));
        const DWORD formatKey = AddTo(page, format, kPDKindResource);
        auto* formatObject = static_cast<CPDTextFormatObject*>(page->GetObjectByKey(static_cast<int>(formatKey)));
        std::vector<PDTextRunRecord> records;
        std::u16string letters;
        for (const TextRun& run : runs) {
            auto* text = new CPDTextObject();
            PDTextRecord textRecord;
            textRecord.x = run.x;
            textRecord.y = run.y;
            textRecord.flags = kPDTextWideChars;
            textRecord.count = DWORD(run.letters.size());
            textRecord.formatKey = formatKey;
            // The letters are a string of their own, as a stored page keeps them.
            textRecord.stringKey = AddWideString(page, run.letters);
            textRecord.alignment = 0x11;
            text->SetRecord(textRecord);
            text->SetFormatObject(formatObject);
            text->SetColor(kQsBlack);
            const DWORD textKey = AddTo(page, text, kPDKindResource);
            records.push_back(PDTextRunRecord{DWORD(letters.size()), DWORD(run.letters.size()), 0, textKey});
            letters += run.letters;
        }
        auto* paragraph = new CPDTextFrame();
        frame.textLength = DWORD(letters.size());
        paragraph->SetFrameInfo(frame);
        auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(letters.size() * 2)));
        std::memcpy(chars, letters.data(), letters.size() * 2);
        paragraph->SetItems(records.data(), WORD(records.size()), chars, DWORD(letters.size() * 2));
        const DWORD frameKey = AddTo(page, paragraph, kPDKindResource);
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        PDSetU16(record, kPDTextBodyCount, 1);
        body->SetRecord(record);
        body->SetItemKeys({frameKey});
        shape->SetTextKey(AddTo(page, body, kPDKindResource));
        body->BindItems(shape, page);
    }
    // A composite at the rectangle whose children are the shapes, hosting one control.
    DWORD AddControl(CPDPage* page, RECT r, const char* className, const std::string& params,
                     const std::vector<DWORD>& childKeys) {
        return AddControls(page, r, {{className, params}}, childKeys);
    }
    // The same hosting several controls, each a class name and its parameters.
    DWORD AddControls(CPDPage* page, RECT r, const std::vector<std::pair<const char*, std::string>>& controls,
                      const std::vector<DWORD>& childKeys) {
        auto* placeholder = new CPDQsPlaceholder();
        for (const auto& [className, params] : controls) {
            auto* item = new CPDQsItem(placeholder);
            item->SetDocument(m_document);
            item->SetKeys(AddString(page, className), AddString(page, params));
            EXPECT_TRUE(placeholder->AddItem(item));
        }
        placeholder->SetStoredCount(static_cast<BYTE>(controls.size()));
        CPDCompositePlacement p;
        p.x = SHORT(r.left);
        p.y = SHORT(r.top);
        p.width = SHORT(r.right - r.left);
        p.height = SHORT(r.bottom - r.top);
        p.sortKey = 1;
        p.placeholderKey = AddTo(page, placeholder, 2);
        auto* composite = new CPDCompositeObject();
        composite->SetDocument(m_document);
        composite->SetPlacement(p);
        for (DWORD key : childKeys) {
            CPDCompositeChild child{p.x, p.y, page->GetObjectByKey(static_cast<int>(key)), key};
            composite->AddChild(&child);
        }
        composite->SetStoredChildCount(static_cast<BYTE>(childKeys.size()));
        return AddTo(page, composite, 4);
    }
    // A composite of a red picture under a blue one hosting an image button: the blue one
    // shows until the pointer comes over it.
    DWORD BuildImageButton(CPDPage* page, RECT r) {
        const std::string params = std::string(kPDQsRunBegin) + "goIMG2" + kPDQsRunSeparator + "Go" +
                                   kPDQsRunSeparator + "start" + kPDQsRunEnd;
        std::vector<DWORD> keys;
        for (COLORREF colour : {kQsRed, kQsBlue}) {
            keys.push_back(0);
            AddRectangle(page, r, colour, &keys.back());
        }
        return AddControl(page, r, "Orvane QS Image Button", params, keys);
    }
    // The device pixel of a page point.
    POINT ToWindow(int x, int y) {
        HDC dc = GetDC(m_window);
        m_view->SetDrawMapping(dc);
        POINT at{x, y};
        LPtoDP(dc, &at, 1);
        ReleaseDC(m_window, dc);
        return at;
    }
    void PaintWindow() {
        HDC dc = GetDC(m_window);
        m_view->PaintView(dc);
        ReleaseDC(m_window, dc);
    }
    void MoveTo(POINT at) {
        bool handled = false;
        m_view->OnMessage(WM_MOUSEMOVE, 0, QsPointParam(at), &handled);
    }

    CDvApp* m_app = nullptr;
    CDvWbView* m_view = nullptr;
    HWND m_window = nullptr;
    CPDDocument* m_document = nullptr;
    DWORD m_button = 0;
};

TEST_F(QuickStartHost, HoveringAButtonSwapsItsPicturesOnTheWindowAndTheHostSetsItsProperties) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetObjectList().size(), 1u);
    auto* composite = page->GetObjectList()[0];
    ASSERT_NE(composite->GetControlPlaceholder(), nullptr);

    PaintWindow();
    const POINT inside = ToWindow(900, 750);
    const POINT outside = ToWindow(150, 150);
    ASSERT_GT(inside.x, outside.x);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);

    // Over the button: the hover picture is drawn at once, and the host hears of the hover.
    MoveTo(inside);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsRed);
    EXPECT_EQ(pd::user::windowPixel(m_window, outside.x, outside.y), window);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1"}));
    EXPECT_TRUE(pd::user::saveWindowPng(m_window, (m_folder + "/hover.png").c_str()));
    // The view painted again shows what the window shows.
    PaintWindow();
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsRed);

    // Off it, back to the plain picture.
    MoveTo(outside);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1", "163:goIMG2:0"}));

    // The host hides the button through the module's entry point and reads the state back.
    auto* id = reinterpret_cast<unsigned short*>(const_cast<char16_t*>(kQsButtonId));
    EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, -1, id, static_cast<PDQsOption>(4), nullptr), 1);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), window);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_mod->QsGetProperty(kPDQuickStartDocId, 0, id, static_cast<PDQsOption>(4), &out), 1);
    EXPECT_EQ(out, nullptr);
    // A hidden button ignores the pointer.
    MoveTo(inside);
    EXPECT_EQ(g_qsHostCalls.size(), 2u);
    // No such control, page or document.
    const char16_t other[] = u"other";
    auto* otherId = reinterpret_cast<unsigned short*>(const_cast<char16_t*>(other));
    EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, -1, otherId, static_cast<PDQsOption>(4), nullptr), 0);
    EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, 3, id, static_cast<PDQsOption>(4), nullptr), 0);
    EXPECT_EQ(m_mod->QsGetProperty(1234, -1, id, static_cast<PDQsOption>(4), &out), 0);
    // Shown again and clicked: the action goes to the host.
    EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, -1, id, static_cast<PDQsOption>(4), reinterpret_cast<void*>(1)),
              1);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);
    g_qsHostCalls.clear();
    bool handled = false;
    m_view->OnMessage(WM_LBUTTONUP, 0, QsPointParam(inside), &handled);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"162:goIMG2:action"}));
}

// The button under the pointer is left when the view loses the focus, and when the view's
// timer finds the pointer gone from its window; each leave is told once.
TEST_F(QuickStartHost, TheHoveredButtonIsLeftWithTheFocusOrWhenThePointerHasGone) {
    PaintWindow();
    const POINT inside = ToWindow(900, 750);
    POINT onScreen = inside;
    ClientToScreen(m_window, &onScreen);
    bool handled = false;

    MoveTo(inside);
    ASSERT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1"}));
    ASSERT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsRed);
    m_view->OnMessage(WM_KILLFOCUS, 0, 0, &handled);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1", "163:goIMG2:0"}));
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);
    m_view->OnMessage(WM_KILLFOCUS, 0, 0, &handled);
    EXPECT_EQ(g_qsHostCalls.size(), 2u);

    // The view's timer: while the pointer is over the window the button stays hovered.
    g_qsHostCalls.clear();
    MoveTo(inside);
    // The window answers the pointer's hit test as the view's own window does.
    SetWindowLongA(m_window, GWL_STYLE, GetWindowLongA(m_window, GWL_STYLE) | SS_NOTIFY);
    ASSERT_TRUE(SetCursorPos(onScreen.x, onScreen.y));
    ASSERT_EQ(WindowFromPoint(onScreen), m_window);
    m_view->OnMessage(WM_TIMER, 1, 0, &handled);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1"}));
    // Gone from the window: the next tick leaves the button, and only once.
    RECT parent{};
    GetWindowRect(m_parent, &parent);
    ASSERT_TRUE(SetCursorPos(parent.right + 50, parent.bottom + 50));
    m_view->OnMessage(WM_TIMER, 1, 0, &handled);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1", "163:goIMG2:0"}));
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);
    m_view->OnMessage(WM_TIMER, 1, 0, &handled);
    EXPECT_EQ(g_qsHostCalls.size(), 2u);
    // The animation timer is the page's own: it does not leave the button.
    MoveTo(inside);
    m_view->OnMessage(WM_TIMER, 200001, 0, &handled);
    EXPECT_EQ(g_qsHostCalls.size(), 3u);
}

// While the quick-start document's pages come in, its views show no scroll bar and want none,
// whatever was asked before. (The page view's bars are carried by the main frame's border,
// which lays the view out anew at once; the show's view carries its own.)
TEST_F(QuickStartHost, APageLoadedHidesTheScrollBarsAndWantsNone) {
    auto* show = dynamic_cast<CDvWbView*>(m_app->GetViewOfKind(kDvFullScreenViewKind));
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->m_document, m_document);
    CDvFrameBase* frame = m_app->GetFullScreenFrame();
    ASSERT_NE(frame, nullptr);
    frame->AttachView(show, false);
    struct Case {
        DWORD document;
        bool left;
    };
    // Another document's pages leave the bars alone.
    for (const Case& c : {Case{kPDQuickStartDocId, false}, Case{0x20000, true}}) {
        SCOPED_TRACE(c.document);
        // The horizontal bar shown and wanted, the vertical one wanted though hidden.
        show->ShowScrollBar(kDvHorizontalBar, true);
        show->ShowScrollBar(kDvVerticalBar, false);
        show->SetWantedScrollBar(kDvHorizontalBar, true);
        show->SetWantedScrollBar(kDvVerticalBar, true);
        m_document->SetDocumentId(c.document);
        // A later page loaded, as the frame's load progress tells the document's views (the
        // first one lays the page out anew).
        m_document->NotifyViews(nullptr, 10014, 1);
        m_document->SetDocumentId(kPDQuickStartDocId);
        EXPECT_EQ(show->IsScrollBarShown(kDvHorizontalBar), c.left);
        EXPECT_FALSE(show->IsScrollBarShown(kDvVerticalBar));
        EXPECT_EQ(show->IsScrollBarWanted(kDvHorizontalBar), c.left);
        EXPECT_EQ(show->IsScrollBarWanted(kDvVerticalBar), c.left);
    }
    show->ShowScrollBar(kDvHorizontalBar, false);
    frame->DetachView(false);
}

// A new size of the window is kept as the quick-start document's viewport and lays its page
// out again through the frames; the same frame again, or another document, sets nothing.
// Becoming presenter clears the viewport's presenter-reset byte; a new frame sets it again.
TEST_F(QuickStartHost, TheHostsFrameOfTheQuickStartPageIsKeptAndLaysItOut) {
    RECT frame = {10, 20, 410, 320};
    CDvFrame* main = m_app->GetMainFrame();
    ASSERT_NE(main, nullptr);
    main->m_lastEvent = 0;
    EXPECT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, &frame), 1);
    const PDViewportRecord& viewport = m_document->GetViewportRecord();
    EXPECT_EQ(viewport.left, 10);
    EXPECT_EQ(viewport.top, 20);
    EXPECT_EQ(viewport.right, 410);
    EXPECT_EQ(viewport.bottom, 320);
    EXPECT_EQ(viewport.presenterReset, 1);
    EXPECT_EQ(main->m_lastEvent, kDvEventLayout);
    main->m_lastEvent = 0;
    EXPECT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, &frame), 0);
    EXPECT_EQ(main->m_lastEvent, 0);
    EXPECT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, nullptr), 0);
    EXPECT_EQ(m_mod->QsSetFrameSize(0x10000, &frame), 0);

    m_mod->GetApp().SetPresenter(1);
    EXPECT_EQ(viewport.presenterReset, 0);
    EXPECT_EQ(viewport.right, 410);
    RECT wider = {10, 20, 610, 320};
    EXPECT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, &wider), 1);
    EXPECT_EQ(viewport.right, 610);
    EXPECT_EQ(viewport.presenterReset, 1);
    EXPECT_EQ(main->m_lastEvent, kDvEventLayout);
    m_mod->GetApp().SetPresenter(0);
}

// The quick-start page is scaled to fit the host's frame whole, the tighter direction deciding.
TEST_F(QuickStartHost, TheQuickStartPageIsScaledIntoTheHostsFrame) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    page->SetSize(14400, 10800);
    HDC screen = GetDC(nullptr);
    const double dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const double dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const struct {
        RECT frame;
        double zoom;
    } cases[] = {
        // Wide: the height decides.
        {{0, 0, 900, 300}, 300 * 1440.0 / dpiY / 10800},
        // Tall: the width decides.
        {{10, 10, 410, 910}, 400 * 1440.0 / dpiX / 14400},
    };
    for (const auto& c : cases) {
        RECT frame = c.frame;
        ASSERT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, &frame), 1);
        CDvWbView* view = m_view;
        EXPECT_DOUBLE_EQ(std::min(view->GetQuickStartScaleX(), view->GetQuickStartScaleY()), c.zoom);
        EXPECT_DOUBLE_EQ(m_document->GetZoom(), std::clamp(c.zoom, 0.25, 4.0));
        // Another layout without a new frame keeps the scales.
        m_document->SetZoom(1.0);
        view->FitPage(kPDQuickStartDocId, 0);
        EXPECT_DOUBLE_EQ(m_document->GetZoom(), std::clamp(c.zoom, 0.25, 4.0));
    }
}

// The quick-start page scrolls as a page of 14400 x 10800 twips whatever its own size: bars
// only when that does not fit, then both, with ranges only where it does not fit.
TEST_F(QuickStartHost, TheQuickStartPageScrollsAsAPageOfItsFixedSize) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    page->SetSize(28800, 21600);
    MoveWindow(m_window, 0, 0, 1000, 600, TRUE);
    const struct {
        double zoom;
        bool shown;
        int horizontalMax;
        int verticalMax;
    } cases[] = {
        {0.5, false, 0, 0},       // 480 x 360 pixels fit
        {0.85, true, 0, 10800},   // 816 x 612: only the height does not fit
        {1.2, true, 14400, 10800},  // 1152 x 864
    };
    for (const auto& c : cases) {
        m_app->GetMainFrame()->RouteEvent(11600, static_cast<int>(c.zoom * 10000));
        ASSERT_DOUBLE_EQ(m_document->GetZoom(), c.zoom);
        EXPECT_EQ(m_view->IsScrollBarShown(kDvHorizontalBar), c.shown) << c.zoom;
        EXPECT_EQ(m_view->IsScrollBarShown(kDvVerticalBar), c.shown) << c.zoom;
        if (!c.shown) {
            continue;
        }
        // A direction that fits has its bar disabled; the others scroll over the fixed size.
        const struct {
            int bar;
            int max;
        } bars[] = {{kDvHorizontalBar, c.horizontalMax}, {kDvVerticalBar, c.verticalMax}};
        for (const auto& b : bars) {
            EXPECT_EQ(m_view->IsScrollBarEnabled(b.bar), b.max != 0) << c.zoom << " bar " << b.bar;
            if (b.max != 0) {
                int min = -1;
                int max = -1;
                m_view->GetScrollRange(b.bar, &min, &max);
                EXPECT_EQ(max, b.max) << c.zoom << " bar " << b.bar;
            }
        }
    }
}

// A quick-start page whose bottom right corner holds a second button (blue until hovered).
class QuickStartCornerHost : public QuickStartHost {
protected:
    static constexpr RECT kCorner = {13500, 10125, 14400, 10800};
    DWORD BuildControl(CPDPage* page, RECT r) override {
        BuildImageButton(page, kCorner);
        return BuildImageButton(page, r);
    }
};

// The host's frame exactly the page's size at half size: the page is drawn whole, its last
// row and column where the view's mapping puts them (100 mm of the page, 5669 twips, on the
// pixels of 100 mm at the zoom, the extent truncated), and no bar is shown or wanted while the
// window holds those pixels; a window one pixel narrower than the page's drawn width gets the
// horizontal bar alone.
TEST_F(QuickStartCornerHost, APageExactlyTheViewsSizeShowsNoBarAndNothingCut) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    page->SetSize(14400, 10800);
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Half of 10 x 7.5 inches.
    ASSERT_EQ(14400 * dpiX % 2880, 0);
    ASSERT_EQ(10800 * dpiY % 2880, 0);
    const int width = 14400 * dpiX / 2880;
    const int height = 10800 * dpiY / 2880;
    // The page's drawn size in pixels: the right and bottom edges rounded.
    const auto drawn = [](int twips, int dpi) {
        const int extent = static_cast<int>(0.5 * dpi * 0.03937007874015748 * 100);
        return static_cast<int>(std::lround(static_cast<double>(twips) * extent / 5669));
    };
    const int pageWidth = drawn(14400, dpiX);
    const int pageHeight = drawn(10800, dpiY);
    ASSERT_LE(pageWidth, width);
    ASSERT_LE(pageHeight, height);
    // The host's window has room for the view.
    MoveWindow(m_parent, 0, 0, width + 100, height + 100, TRUE);
    MoveWindow(m_window, 0, 0, width, height, TRUE);
    RECT frame = {0, 0, width, height};
    ASSERT_EQ(m_mod->QsSetFrameSize(kPDQuickStartDocId, &frame), 1);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 0.5);
    for (const int bar : {kDvHorizontalBar, kDvVerticalBar}) {
        EXPECT_FALSE(m_view->IsScrollBarShown(bar)) << bar;
        EXPECT_FALSE(m_view->IsScrollBarWanted(bar)) << bar;
    }
    PaintWindow();
    // The corner button ends at the page's last pixel; nothing of it lies beyond.
    EXPECT_EQ(pd::user::windowPixel(m_window, pageWidth - 1, pageHeight - 1), kQsBlue);
    EXPECT_EQ(pd::user::windowPixel(m_window, pageWidth - 20, pageHeight - 1), kQsBlue);
    EXPECT_EQ(pd::user::windowPixel(m_window, pageWidth - 1, pageHeight - 15), kQsBlue);
    EXPECT_NE(pd::user::windowPixel(m_window, pageWidth, pageHeight - 1), kQsBlue);
    EXPECT_NE(pd::user::windowPixel(m_window, pageWidth - 1, pageHeight), kQsBlue);

    struct Case {
        int windowWidth;
        bool horizontal;
    };
    for (const Case& c : {Case{pageWidth, false}, Case{pageWidth - 1, true}}) {
        MoveWindow(m_window, 0, 0, c.windowWidth, height, TRUE);
        bool handled = false;
        m_view->OnMessage(WM_SIZE, SIZE_RESTORED, QsPointParam(POINT{c.windowWidth, height}), &handled);
        ASSERT_DOUBLE_EQ(m_document->GetZoom(), 0.5) << c.windowWidth;
        EXPECT_EQ(m_view->IsScrollBarShown(kDvHorizontalBar), c.horizontal) << c.windowWidth;
        EXPECT_EQ(m_view->IsScrollBarWanted(kDvHorizontalBar), c.horizontal) << c.windowWidth;
        EXPECT_FALSE(m_view->IsScrollBarWanted(kDvVerticalBar)) << c.windowWidth;
    }
}

TEST_F(QuickStartHost, ResizingTheWindowLaysOutOnlyTheQuickStartPageAgain) {
    CDvFrame* main = m_app->GetMainFrame();
    ASSERT_NE(main, nullptr);
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    struct Case {
        int documentId;
        int event;
    };
    for (const Case& c : {Case{kPDQuickStartDocId, kDvEventLayout}, Case{kPDQuickStartDocId + 1, 0}}) {
        m_document->SetDocumentId(c.documentId);
        page->SetBackgroundBitmap(CreateBitmap(4, 4, 1, 32, nullptr));
        main->m_lastEvent = 0;
        bool handled = false;
        m_view->OnMessage(WM_SIZE, SIZE_RESTORED, QsPointParam(POINT{kQsViewWidth, kQsViewHeight}), &handled);
        EXPECT_EQ(main->m_lastEvent, c.event) << c.documentId;
        EXPECT_EQ(page->GetBackgroundBitmap(), nullptr) << c.documentId;
    }
    m_document->SetDocumentId(kPDQuickStartDocId);
}

// A text button whose letters, "HH" in a system face, stand black on a pale rectangle and
// turn green (hover colour 65280, read red first) under the pointer.
class QuickStartTextHost : public QuickStartHost {
protected:
    DWORD BuildControl(CPDPage* page, RECT r) override {
        DWORD shapeKey = 0;
        CPDPlainAutoShape* shape = AddRectangle(page, r, kQsPaper, &shapeKey);
        PDTextFormatRecord formatRecord;
        formatRecord.height = 600;  // 40 pixels
        formatRecord.weight = 700;
        AddText(page, shape, formatRecord, {{u"HH", SHORT(r.left + 150), SHORT(r.top + 150)}}, CPDTextFrameInfo{});
        const std::string params = std::string(kPDQsRunBegin) + "goTEXT" + kPDQsRunSeparator + "65280" +
                                   kPDQsRunSeparator + "255" + kPDQsRunEnd;
        return AddControl(page, r, "Orvane QS Text Button", params, {shapeKey});
    }
    // Pixels of the colour inside the button's rectangle on the window.
    int CountInButton(COLORREF colour) {
        const POINT from = ToWindow(300, 300);
        const POINT to = ToWindow(1500, 1200);
        int n = 0;
        for (int y = from.y; y < to.y; ++y) {
            for (int x = from.x; x < to.x; ++x) {
                n += pd::user::windowPixel(m_window, x, y) == colour;
            }
        }
        return n;
    }
};

TEST_F(QuickStartTextHost, HoveringATextButtonRecoloursItsLettersOnTheWindowAndLeavingRestoresThem) {
    PaintWindow();
    const POINT inside = ToWindow(1400, 1100);
    const POINT outside = ToWindow(150, 150);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsPaper);
    const int black = CountInButton(kQsBlack);
    ASSERT_GT(black, 100) << "the letters are drawn";
    EXPECT_EQ(CountInButton(kQsGreen), 0);

    // Over the button: the letters turn green on the window at once, the paper stays.
    MoveTo(inside);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goTEXT:1"}));
    EXPECT_TRUE(pd::user::saveWindowPng(m_window, (m_folder + "/text_hover.png").c_str()));
    EXPECT_EQ(CountInButton(kQsBlack), 0);
    EXPECT_EQ(CountInButton(kQsGreen), black);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsPaper);
    // The view painted again shows what the window shows.
    PaintWindow();
    EXPECT_EQ(CountInButton(kQsGreen), black);

    // Off it, the letters are black again.
    MoveTo(outside);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goTEXT:1", "163:goTEXT:0"}));
    EXPECT_EQ(CountInButton(kQsGreen), 0);
    EXPECT_EQ(CountInButton(kQsBlack), black);
}

TEST_F(QuickStartHost, SharingLayerEnablesAndDisablesEveryControlOfTheQuickStartPage) {
    IDvDocumentServices& services = m_app->GetDocumentServices();
    auto* id = reinterpret_cast<unsigned short*>(const_cast<char16_t*>(kQsButtonId));
    PaintWindow();
    const POINT inside = ToWindow(900, 750);
    const POINT outside = ToWindow(150, 150);

    EXPECT_EQ(services.SendQuickStartControl(0), 1);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_mod->QsGetProperty(kPDQuickStartDocId, 0, id, static_cast<PDQsOption>(1), &out), 1);
    EXPECT_EQ(out, nullptr);
    // A disabled button is greyed at once, keeps that look under the pointer and tells the
    // host nothing.
    const COLORREF greyed = pd::user::windowPixel(m_window, inside.x, inside.y);
    EXPECT_NE(greyed, kQsBlue);
    MoveTo(inside);
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), greyed);
    EXPECT_TRUE(g_qsHostCalls.empty());
    MoveTo(outside);

    EXPECT_EQ(services.SendQuickStartControl(1), 1);
    EXPECT_EQ(m_mod->QsGetProperty(kPDQuickStartDocId, 0, id, static_cast<PDQsOption>(1), &out), 1);
    EXPECT_EQ(out, reinterpret_cast<void*>(1));
    EXPECT_EQ(pd::user::windowPixel(m_window, inside.x, inside.y), kQsBlue);
    MoveTo(inside);
    EXPECT_EQ(g_qsHostCalls, (std::vector<std::string>{"163:goIMG2:1"}));

    // Without a quick-start document nothing is sent.
    MoveTo(outside);
    m_document->SetDocumentId(0x20000);
    EXPECT_EQ(services.SendQuickStartControl(0), 0);
    m_document->SetDocumentId(kPDQuickStartDocId);
    EXPECT_EQ(m_mod->QsGetProperty(kPDQuickStartDocId, 0, id, static_cast<PDQsOption>(1), &out), 1);
    EXPECT_EQ(out, reinterpret_cast<void*>(1));
}

}  // namespace

// A quick-start page narrower than the view, holding a paragraph of two runs: a field, and a
// tail after it.
class QuickStartFieldHost : public QuickStartHost {
protected:
    static constexpr RECT kBox = {300, 300, 2100, 1500};
    static constexpr SHORT kLineY = 400;
    virtual std::u16string FieldText() const { return u"[name]"; }
    DWORD BuildControl(CPDPage* page, RECT r) override {
        DWORD shapeKey = 0;
        CPDPlainAutoShape* shape = AddRectangle(page, kBox, kQsPaper, &shapeKey);
        PDTextFormatRecord formatRecord;
        formatRecord.height = 300;
        const SHORT x = SHORT(kBox.left + 60);
        CPDTextFrameInfo frame;
        frame.x = x;
        frame.y = kLineY;
        AddText(page, shape, formatRecord, {{FieldText(), x, kLineY}, {u" tail", SHORT(x + 900), kLineY}}, frame);

        CPDCompositePlacement p;
        p.x = SHORT(kBox.left);
        p.y = SHORT(kBox.top);
        p.width = SHORT(kBox.right - kBox.left);
        p.height = SHORT(kBox.bottom - kBox.top);
        p.sortKey = 1;
        auto* composite = new CPDCompositeObject();
        composite->SetDocument(m_document);
        composite->SetPlacement(p);
        CPDCompositeChild child{p.x, p.y, shape, shapeKey};
        composite->AddChild(&child);
        composite->SetStoredChildCount(1);
        (void)r;
        return AddTo(page, composite, 4);
    }
    CPDTextFrame* Paragraph() {
        CPDPage* page = m_document->GetCurrentPage();
        auto* shape = dynamic_cast<CPDShape*>(page->GetObjectList()[0]->GetChildAt(0)->object);
        CPDTextBody* body = shape ? shape->GetTextBody(page) : nullptr;
        return body && !body->GetFrames().empty() ? body->GetFrames()[0] : nullptr;
    }
    static std::vector<std::pair<int, int>> Positions(CPDTextFrame* frame) {
        std::vector<std::pair<int, int>> at;
        for (CPDTextObject* text : frame->GetTextObjects()) {
            at.emplace_back(text->GetRecord().x, text->GetRecord().y);
        }
        return at;
    }
};

// The host fills a field after the page was shown centred: the value wraps onto a new line,
// and the repaint keeps the new layout where the field's layout put it, at the centring
// offset, instead of taking the texts back to where the old layout had them.
TEST_F(QuickStartFieldHost, AFieldFilledAfterThePageWasShownKeepsItsNewLayoutOnRepaint) {
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    page->SetSize(2400, 1800);
    PaintWindow();
    const SHORT dx = SHORT(page->GetObjectList()[0]->GetPlacement()->x - kBox.left);
    ASSERT_GT(dx, 0) << "the view is wider than the page";
    CPDTextFrame* frame = Paragraph();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetTextObjects().size(), 2u);
    const SHORT tailX = frame->GetTextObjects()[1]->GetRecord().x;
    EXPECT_EQ(tailX, kBox.left + 60 + 900 + dx);

    CPDApp& host = m_mod->GetApp();
    ASSERT_EQ(host.DvSetTag(1, "[name]", "Wwwwwwww Wwwwwwww Wwwwwwww Wwwwwwww"), 1);
    ASSERT_EQ(host.DvApplyTags(1, static_cast<long>(kPDQuickStartDocId)), 1);
    frame = Paragraph();
    ASSERT_NE(frame, nullptr);
    const std::vector<std::pair<int, int>> laidOut = Positions(frame);
    // The value broke into lines: the texts stand on more than one line now.
    ASSERT_GE(laidOut.size(), 3u);
    EXPECT_GT(laidOut.back().second, kLineY);

    for (int paint = 0; paint < 2; ++paint) {
        SCOPED_TRACE(paint);
        PaintWindow();
        EXPECT_EQ(page->GetObjectList()[0]->GetPlacement()->x, kBox.left + dx);
        EXPECT_EQ(Positions(Paragraph()), laidOut);
    }
}

// The field paragraph after a text effect of the page cut it into words (2) or letters (1), as
// the effect does when it is prepared: the host's fill still finds the whole field among the
// paragraph's own texts, and the paragraph shows the value once, with its tail.
class QuickStartCutFieldHost : public QuickStartFieldHost, public ::testing::WithParamInterface<int> {
protected:
    std::u16string FieldText() const override { return u"[full name]"; }
    static std::u16string Shown(CPDTextFrame* frame) {
        std::u16string shown;
        for (CPDTextObject* text : frame->GetTextObjects()) {
            text->GetStringObject(nullptr);
            const auto* chars = static_cast<const char16_t*>(text->GetText());
            if (chars) {
                shown.append(chars, text->GetRecord().count);
            }
        }
        return shown;
    }
};

TEST_P(QuickStartCutFieldHost, TheHostFillsAFieldThatATextEffectCutUp) {
    PaintWindow();
    CPDTextFrame* frame = Paragraph();
    ASSERT_NE(frame, nullptr);
    CPDPage* page = m_document->GetCurrentPage();
    page->GetObjectList()[0]->SplitTextItems(0, GetParam());
    ASSERT_GE(frame->GetItems().size(), 2u) << "the effect's pieces";

    CPDApp& host = m_mod->GetApp();
    ASSERT_EQ(host.DvSetTag(1, "[full name]", "Ann Lee"), 1);
    ASSERT_EQ(host.DvApplyTags(1, static_cast<long>(kPDQuickStartDocId)), 1);
    frame = Paragraph();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Shown(frame), u"Ann Lee tail");
    PaintWindow();
    EXPECT_EQ(Shown(Paragraph()), u"Ann Lee tail");
}

INSTANTIATE_TEST_SUITE_P(WordsAndLetters, QuickStartCutFieldHost, ::testing::Values(2, 1));

// A button and a checkbox hosted by one composite.
class QuickStartPairHost : public QuickStartHost {
protected:
    DWORD BuildControl(CPDPage* page, RECT r) override {
        const std::string button = std::string(kPDQsRunBegin) + "goIMG2" + kPDQsRunSeparator + "Go" +
                                   kPDQsRunSeparator + "start" + kPDQsRunEnd;
        const std::string checkbox =
            std::string(kPDQsRunBegin) + "agreeCHK" + kPDQsRunSeparator + "CHECKED" + kPDQsRunEnd;
        std::vector<DWORD> keys;
        for (COLORREF colour : {kQsRed, kQsBlue}) {
            keys.push_back(0);
            AddRectangle(page, r, colour, &keys.back());
        }
        return AddControls(page, r, {{"Orvane QS Image Button", button}, {"Orvane QS Checkbox", checkbox}}, keys);
    }
    // The enabled state the host reads back for the control.
    int Enabled(const char16_t* id) {
        void* out = reinterpret_cast<void*>(7);
        const long read = m_mod->QsGetProperty(kPDQuickStartDocId, 0, reinterpret_cast<unsigned short*>(const_cast<char16_t*>(id)),
                                               static_cast<PDQsOption>(1), &out);
        return read == 1 ? static_cast<int>(reinterpret_cast<DWORD_PTR>(out)) : -1;
    }
};

// The host enables or disables with no control named: every control the page's composite
// hosts takes it, not only the first; other options need a name.
TEST_F(QuickStartPairHost, EnablingWithNoNameReachesEveryControlOfTheComposite) {
    PaintWindow();
    ASSERT_EQ(Enabled(u"goIMG2"), 1);
    ASSERT_EQ(Enabled(u"agreeCHK"), 1);
    const struct {
        int option;
        void* value;
        long answer;
        int enabled;
    } cases[] = {
        {1, nullptr, 1, 0},
        // Showing or hiding needs a name: nothing changes.
        {4, nullptr, 0, 0},
        {1, reinterpret_cast<void*>(1), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, -1, nullptr, static_cast<PDQsOption>(c.option), c.value),
                  c.answer);
        EXPECT_EQ(Enabled(u"goIMG2"), c.enabled);
        EXPECT_EQ(Enabled(u"agreeCHK"), c.enabled);
    }
    // A named control alone.
    auto* id = reinterpret_cast<unsigned short*>(const_cast<char16_t*>(u"agreeCHK"));
    EXPECT_EQ(m_mod->QsSetProperty(kPDQuickStartDocId, -1, id, static_cast<PDQsOption>(1), nullptr), 1);
    EXPECT_EQ(Enabled(u"goIMG2"), 1);
    EXPECT_EQ(Enabled(u"agreeCHK"), 0);
}
