// A host that shows a quick-start page in the viewer it loaded: the pointer over an image
// button swaps its pictures on the page window at once and calls the host back, and the
// host's property calls reach the button.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../objects/composite_object.h"
#include "../objects/fill_format.h"
#include "../objects/page_resources.h"
#include "../objects/quick_start.h"
#include "../objects/shape_kinds.h"
#include "dv_app.h"
#include "document_services.h"
#include "headless_driver.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

constexpr int kQsViewWidth = 200;
constexpr int kQsViewHeight = 150;
constexpr COLORREF kQsRed = RGB(255, 0, 0);
constexpr COLORREF kQsBlue = RGB(0, 0, 255);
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
        CPDMod::SetGlobalCallback(QsHostCallback);
        g_qsHostCalls.clear();
        m_app = PDGetDvApp();
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        m_window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, kQsViewWidth, kQsViewHeight, m_parent,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        m_view->m_hWnd = m_window;
        m_document = m_app->CreateNamedDocument("", false, "start", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        CPDPage* built = m_document->NewPage();
        ASSERT_NE(built, nullptr);
        // Twips: 15 to a pixel of the window.
        m_button = BuildImageButton(built, {300, 300, 1500, 1200});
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

    DWORD AddTo(CPDPage* page, CPDObject* object, int kind) {
        object->SetDocument(m_document);
        return static_cast<DWORD>(page->AddObject(object, kind, false));
    }
    DWORD AddString(CPDPage* page, const std::string& text) {
        auto* string = new CPDStringObject();
        string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
        return AddTo(page, string, kPDKindResource);
    }
    DWORD AddRectangle(CPDPage* page, RECT r, COLORREF colour) {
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
        return AddTo(page, shape, 2);
    }
    // A composite of a red picture under a blue one hosting an image button: the blue one
    // shows until the pointer comes over it.
    DWORD BuildImageButton(CPDPage* page, RECT r) {
        auto* placeholder = new CPDQsPlaceholder();
        auto* item = new CPDQsItem(placeholder);
        item->SetDocument(m_document);
        const std::string params = std::string(kPDQsRunBegin) + "goIMG2" + kPDQsRunSeparator + "Go" +
                                   kPDQsRunSeparator + "start" + kPDQsRunEnd;
        item->SetKeys(AddString(page, "Orvane QS Image Button"), AddString(page, params));
        EXPECT_TRUE(placeholder->AddItem(item));
        placeholder->SetStoredCount(1);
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
        for (COLORREF colour : {kQsRed, kQsBlue}) {
            const DWORD key = AddRectangle(page, r, colour);
            CPDCompositeChild child{p.x, p.y, page->GetObjectByKey(static_cast<int>(key)), key};
            composite->AddChild(&child);
        }
        composite->SetStoredChildCount(2);
        return AddTo(page, composite, 4);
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
