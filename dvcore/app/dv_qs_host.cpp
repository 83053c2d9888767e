// The application's side of the quick-start controls: the host's callback and the tip
// window for the controls, the page view's part in their redraws, and the host's property
// calls on the controls of a quick-start page.
#include <memory>
#include <new>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../document/page_event_dispatcher.h"
#include "../objects/quick_start_site.h"
#include "doc_view.h"
#include "dv_app.h"
#include "host_callback.h"
#include "page_view.h"
#include "tip_window.h"
#include "view_services.h"

namespace {

// The option whose value is a text the host gives in UTF-16.
constexpr int kQsHostTextOption = 2;

class DvQsTipWindow final : public IPDQsTipWindow {
public:
    bool Create() { return m_tip.Create(nullptr); }
    int SetText(const char* text) override { return m_tip.SetText(text); }
    void StartTimer() override { m_tip.StartTimer(); }
    void Hide() override { m_tip.Hide(); }

private:
    CDvTipWindow m_tip;
};

class DvQsHost final : public IPDQsHost, public IPDPageEventHost {
public:
    void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) override {
        PDCallHost(type, command, value1, value2);
    }

    IPDQsTipWindow* CreateTipWindow() override {
        std::unique_ptr<DvQsTipWindow> tip(new (std::nothrow) DvQsTipWindow());
        return tip && tip->Create() ? tip.release() : nullptr;
    }

    bool GetActiveDocumentId(int* id) override {
        CDvApp* app = PDGetDvApp();
        CPDDocBase* active = app ? app->GetActiveDocument() : nullptr;
        if (!active) {
            return false;
        }
        *id = active->GetDocumentId();
        return true;
    }

    void PreparePageRedraw(CPDDocument* document, CPDPage* page) override {
        CDvApp* app = DvAppOf(document->GetApp());
        CDvViewBase* view = document->GetActiveView();
        if (!app || !page || !dv_view_services::DrawsPage(view) || view->m_viewKind != kDvPageViewKind) {
            return;
        }
        // The page as the view shows it, once: the base of the controls' redraws.
        if (!page->GetAnimationBitmap() && !page->GetObjectList().empty()) {
            page->SetAnimationBitmap(app->GetViewBitmap(view, page));
        }
        // A page whose controls change their look keeps the image the view shows.
        if (!page->GetBackgroundBitmap()) {
            page->CreateBackgroundBitmap(view);
        }
    }
};

DvQsHost g_dvQsHost;

// The page of the document that the host's call names: the page shown when page is
// negative, else that page when it is the one loaded; null otherwise.
CPDPage* QsHostPage(CDvApp& app, long documentId, long page) {
    auto* document = dynamic_cast<CPDDocument*>(app.FindDocument(static_cast<DWORD>(documentId)));
    CPDPage* current = document ? document->GetCurrentPage() : nullptr;
    if (!current || (page >= 0 && current->GetPageNumber() != page)) {
        return nullptr;
    }
    return current;
}

// The ANSI form of a UTF-16 text; false for a text that cannot be converted.
bool QsHostAnsi(const unsigned short* wide, std::string* out) {
    const auto* text = reinterpret_cast<const WCHAR*>(wide);
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return false;
    }
    out->assign(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out->data(), size, nullptr, nullptr) != size) {
        return false;
    }
    out->resize(static_cast<size_t>(size - 1));
    return true;
}

}  // namespace

void DvInstallQsHost() {
    PDSetQsHost(&g_dvQsHost);
    PDSetPageEventHost(&g_dvQsHost);
}

void DvRemoveQsHost() {
    if (PDGetQsHost() == &g_dvQsHost) {
        PDSetQsHost(nullptr);
    }
    if (PDGetPageEventHost() == &g_dvQsHost) {
        PDSetPageEventHost(nullptr);
    }
}

int CDocView::QsSetFrameSize(long document, RECT* rect) {
    auto* target = dynamic_cast<CPDDocument*>(m_app.FindDocument(static_cast<DWORD>(document)));
    if (!rect || !target || target->GetDocumentId() != kPDQuickStartDocId) {
        return 0;
    }
    // A new frame, kept by the quick-start document, lays its page out again.
    if (!target->SetViewportRect(rect)) {
        return 0;
    }
    if (auto* view = dynamic_cast<CDvWbView*>(m_app.GetPageView())) {
        view->RequestQuickStartRefit();
    }
    if (target->GetViewportRecord().presenterReset) {
        m_app.RouteEvent(kDvEventLayout, target->GetDocumentId());
    }
    return 1;
}

int CDocView::QsSetProperty(long document, long page, unsigned short* name, int option, void* data) {
    CPDPage* target = QsHostPage(m_app, document, page);
    std::string id;
    std::string text;
    if (!target || (name && !QsHostAnsi(name, &id))) {
        return 0;
    }
    auto value = reinterpret_cast<DWORD_PTR>(data);
    if (option == kQsHostTextOption && data) {
        if (!QsHostAnsi(static_cast<const unsigned short*>(data), &text)) {
            return 0;
        }
        value = reinterpret_cast<DWORD_PTR>(text.c_str());
    }
    // The document hands it to its page.
    auto* owner = dynamic_cast<CPDDocument*>(m_app.FindDocument(static_cast<DWORD>(document)));
    return owner && owner->SetPageControlProperty(target->GetPageNumber(), name ? id.c_str() : nullptr, option, value)
               ? 1
               : 0;
}

int CDocView::QsGetProperty(long document, long page, unsigned short* name, int option, void** out) {
    CPDPage* target = QsHostPage(m_app, document, page);
    std::string id;
    if (!target || !out || (name && !QsHostAnsi(name, &id))) {
        return 0;
    }
    DWORD_PTR value = 0;
    auto* owner = dynamic_cast<CPDDocument*>(m_app.FindDocument(static_cast<DWORD>(document)));
    if (!owner || !owner->GetPageControlProperty(target->GetPageNumber(), name ? id.c_str() : nullptr, option, &value)) {
        return 0;
    }
    *out = reinterpret_cast<void*>(value);
    return 1;
}
