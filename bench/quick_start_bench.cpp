// One hover of a quick-start button on a page shown 1,728 pixels wide: the button's pictures
// swapped and the button redrawn on the page window at once, among forty other objects. The
// viewer runs inside a host window as a meeting client creates it.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>
#include <string>

#include "bench_viewer_host.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/app/views.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/objects/composite_object.h"
#include "../dvcore/objects/fill_format.h"
#include "../dvcore/objects/page_resources.h"
#include "../dvcore/objects/quick_start.h"
#include "../dvcore/objects/quick_start_controls.h"
#include "../dvcore/objects/shape_kinds.h"

namespace {

// At 15 twips to a pixel the page is 25,920 by 19,440 twips, and both fit a SHORT, whose limit is
// 32,767. A page wider than 2,184 pixels would not.
constexpr int kQsBenchPixels = 1728;
// 15 twips to a pixel at zoom 1.
constexpr SHORT kQsBenchWidth = kQsBenchPixels * 15;
constexpr SHORT kQsBenchHeight = 1296 * 15;

// The constructor builds the page, saves and reloads it, finds the button and paints once. It
// returns early when a step fails, and button then stays null, which is the one thing the
// benchmark has to check.
struct QsBenchViewer : BenchViewerHost {
    QsBenchViewer() : BenchViewerHost("QsBenchHost") {
        if (!app) {
            return;
        }
        // The cast gives null when the page view is of another type, and the test below then ends
        // the setup.
        view = dynamic_cast<CDvWbView*>(app->GetPageView());
        window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, kQsBenchPixels, 1296, host, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (!view || !window) {
            return;
        }
        // The view draws on this child window from here on. The window still belongs to this
        // struct, which destroys it.
        view->m_hWnd = window;
        doc = app->CreateNamedDocument("", false, "start", nullptr, true, 0, true);
        CPDPage* page = doc ? doc->NewPage() : nullptr;
        if (!page) {
            return;
        }
        page->SetSize(kQsBenchWidth, kQsBenchHeight);
        // Eight columns by five rows. The last object, i = 39, starts at 21,600 by 15,000 and ends
        // at 24,000 by 18,000, inside the page. The sort keys run from 2 to 41.
        for (int i = 0; i < 40; ++i) {
            const SHORT x = SHORT(600 + (i % 8) * 3000);
            const SHORT y = SHORT(600 + (i / 8) * 3600);
            AddComposite(page, {x, y, SHORT(x + 2400), SHORT(y + 3000)}, WORD(i + 2), nullptr);
        }
        // The button's sort key is above those of the forty, and its rectangle overlaps some of
        // the bottom row, which spans 15,000 to 18,000 down.
        AddComposite(page, {9000, 16000, 16000, 19000}, 100, "Orvane QS Image Button");
        // The page is saved and loaded again before use, so the page pointer is fetched anew below
        // and the button is looked up among the loaded objects.
        if (!doc->SaveWorkingPage() || !doc->LoadPage(0, false)) {
            doc = nullptr;
            return;
        }
        doc->SetDocumentId(kPDQuickStartDocId);
        page = doc->GetCurrentPage();
        // Only the composite added with a class name was given a placeholder key, so having a
        // placeholder is what tells the button from the forty others.
        for (CPDCompositeObject* c : page->GetObjectList()) {
            if (c->GetControlPlaceholder()) {
                button = c;
            }
        }
        // One full paint happens here, so the page's first drawing is not part of the timed
        // hovers.
        HDC dc = GetDC(window);
        view->PaintView(dc);
        ReleaseDC(window, dc);
    }
    // The view lets go of the handle before the window is destroyed, so it is not left holding a
    // dead one.
    ~QsBenchViewer() {
        if (view) {
            view->m_hWnd = nullptr;
        }
        if (window) {
            DestroyWindow(window);
        }
    }

    // Gives the object its document before the page takes it. The returned key is how other
    // objects refer to this one.
    DWORD Add(CPDPage* page, CPDObject* object, int kind) {
        object->SetDocument(doc);
        return static_cast<DWORD>(page->AddObject(object, kind, false));
    }
    DWORD AddString(CPDPage* page, const std::string& text) {
        auto* string = new CPDStringObject();
        string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
        return Add(page, string, kPDKindResource);
    }
    // A composite of two rectangles in two colours; with a class, hosting that control.
    void AddComposite(CPDPage* page, RECT r, WORD sortKey, const char* className) {
        CPDCompositePlacement p;
        p.x = SHORT(r.left);
        p.y = SHORT(r.top);
        p.width = SHORT(r.right - r.left);
        p.height = SHORT(r.bottom - r.top);
        p.sortKey = sortKey;
        // No placeholder unless a class name is given below.
        p.placeholderKey = kPDNoKey;
        if (className) {
            auto* placeholder = new CPDQsPlaceholder();
            auto* item = new CPDQsItem(placeholder);
            item->SetDocument(doc);
            const std::string params = std::string(kPDQsRunBegin) + "goIMG2" + kPDQsRunSeparator + "Go" +
                                       kPDQsRunSeparator + "start" + kPDQsRunEnd;
            // The two strings may be added in either order, since C++ does not fix the order of
            // arguments, but each key still reaches its own parameter.
            item->SetKeys(AddString(page, className), AddString(page, params));
            placeholder->AddItem(item);
            // The stored count matches the single item added above.
            placeholder->SetStoredCount(1);
            p.placeholderKey = Add(page, placeholder, 2);
        }
        auto* composite = new CPDCompositeObject();
        composite->SetDocument(doc);
        composite->SetPlacement(p);
        for (BYTE shade : {BYTE(40), BYTE(200)}) {
            auto* fill = new CPDFillFormat();
            // The sort key varies one colour byte: objects 2 to 41 get 10 to 205, and the button's
            // 500 wraps to 244 in a BYTE.
            BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, shade, BYTE(sortKey * 5), BYTE(255 - shade), 0};
            fill->SetRecord(record);
            auto* shape = new CPDPlainAutoShape();
            BYTE type = 1;
            shape->SetShapeType(&type);
            // Width goes in the low 16 bits and height in the high ones: 2,400 by 3,000 packs to
            // 0x0BB80960. The WORD casts keep a sign from spreading into the other half.
            shape->SetSize(DWORD(WORD(p.width)) | (DWORD(WORD(p.height)) << 16));
            shape->SetFillKey(Add(page, fill, kPDKindResource));
            shape->SetLineKey(kPDNoKey);
            const DWORD key = Add(page, shape, 2);
            // Both shapes start at the composite's corner and have its full size, so they lie
            // exactly on each other. The child carries both the pointer and the key, so the shape
            // must already be on the page.
            CPDCompositeChild child{p.x, p.y, page->GetObjectByKey(static_cast<int>(key)), key};
            composite->AddChild(&child);
        }
        // Must equal the number of shades in the loop above.
        composite->SetStoredChildCount(2);
        Add(page, composite, 4);
    }

    HWND window = nullptr;
    CPDDocument* doc = nullptr;
    CDvWbView* view = nullptr;
    CPDCompositeObject* button = nullptr;
};

void QuickStartHover(benchmark::State& state) {
    QsBenchViewer viewer;
    if (!viewer.button) {
        state.SkipWithError("the quick-start page could not be shown");
        return;
    }
    CPDPage* page = viewer.doc->GetCurrentPage();
    // Flips between 0 and 1, so successive passes alternate between the pointer arriving and
    // leaving, and no pass repeats the state of the one before.
    DWORD_PTR leaving = 0;
    for (auto _ : state) {
        // The hover picture's notification: event 2 and the redraw of the button.
        page->OnControlEvent(viewer.button, kPDQsNotifyHoverPicture, leaving, 0);
        leaving ^= 1;
        // GDI may batch drawing calls. Flushing makes each pass pay for its own drawing.
        GdiFlush();
    }
}
BENCHMARK(QuickStartHover)->Unit(benchmark::kMicrosecond);

}  // namespace
