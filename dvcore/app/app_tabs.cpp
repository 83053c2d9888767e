// What the host hears of the active document and its page titles, and new pages and
// whiteboard tabs.
#include <cstdio>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"

namespace {
constexpr int kEventPageAdded = 10014;
constexpr UINT kUntitledId = 30026;
constexpr char kUntitled[] = "Untitled";
constexpr int kWhiteboardKind = 3;
constexpr int kSnapshotPages = 2;

// "N" or "N: title" for the page (0-based index).
std::string TitleText(CPDDocument* document, int index) {
    std::string text = std::to_string(index + 1);
    const char* title = document->FindPageTitle(index);
    if (title && *title) {
        text += ": ";
        text += title;
    }
    return text;
}
}  // namespace

void CDvApp::ReportPageTitles(CPDDocBase* document) {
    auto* file = dynamic_cast<CPDDocument*>(document);
    if (!file) {
        return;
    }
    int count = file->GetPageCount();
    std::vector<std::string> texts;
    texts.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int index = 0; index < count; ++index) {
        texts.push_back(TitleText(file, index));
    }
    std::vector<const char*> list;
    list.reserve(texts.size());
    for (const std::string& text : texts) {
        list.push_back(text.c_str());
    }
    CallHost(1, 68, static_cast<DWORD_PTR>(list.size()), reinterpret_cast<DWORD_PTR>(list.data()));
}

void CDvApp::NotifyActiveDocumentState() {
    CallHost(1, 66, 0, 0);
    if (!m_activeDocument || m_activeDocument == m_whiteboard) {
        return;
    }
    ReportPageTitles(m_activeDocument);
    ReportState();
}

void CDvApp::ReportPageTitle(int index) {
    auto* file = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!file || index < 0) {
        return;
    }
    int count = file->GetPageCount();
    // Hosts keep lists of 100 and 1000 entries: the last page of such a list sends it whole.
    if ((count == 100 || count == 1000) && index == count - 1) {
        CallHost(1, 66, 0, 0);
        ReportPageTitles(file);
    } else {
        std::string text = TitleText(file, index);
        CallHost(1, 67, static_cast<DWORD_PTR>(index), reinterpret_cast<DWORD_PTR>(text.c_str()));
    }
    ReportState();
}

CPDDocument* CDvApp::InsertTabItem(const char* title, DWORD id) {
    SetApplicationKind(2);
    CPDDocument* document = CreateDocument(0, false);
    if (!document) {
        return nullptr;
    }
    document->SetDocKind(kWhiteboardKind);
    if (id == 0) {
        CDvRemoteView* view = GetRemoteView();
        DWORD enroll = view ? view->GetEnrollID() : 0;
        do {
            id = ((enroll & 0xFFFF) << 16) | (static_cast<DWORD>(++m_documentCounter) & 0xFFFF);
        } while (id == static_cast<DWORD>(kDvWhiteboardId) || id == static_cast<DWORD>(kDvQuickStartId) ||
                 (id & 0xFFFF) == 0);
    }
    document->SetDocumentId(static_cast<int>(id));
    char name[kPDMessageTextSize] = {};
    if (title && *title) {
        std::snprintf(name, sizeof name, "%s", title);
    } else if (PDResource::LoadString(kUntitledId, name, sizeof name) <= 0) {
        std::snprintf(name, sizeof name, "%s", kUntitled);
    }
    document->SetName(name);
    PDDebugInfo("InsertTabItem: ID_NEW_DOCUMENTBefore dwDocID = %d", static_cast<int>(id));
    SetActiveDocument(document);
    PDDebugInfo("InsertTabItem: ID_NEW_DOCUMENTEnd dwDocID = %d", static_cast<int>(id));
    if (document->NewPage()) {
        document->SaveWorkingPage();
        int last = document->GetPageCount() - 1;
        document->NotifyViews(nullptr, kEventPageAdded, last);
        document->LoadPage(last, false);
    }
    if (CDvFrame* frame = m_mainFrame; frame && frame->HasWindow()) {
        SetFocus(frame->m_hWnd);
    }
    PDDebugInfo("InsertTabItem: ShareWhiteBoard dwDocID = %d", static_cast<int>(id));
    return document;
}

void CDvApp::NewBlankPage() {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!document || m_activeDocument == m_whiteboard ||
        static_cast<DWORD>(document->GetDocumentId()) == static_cast<DWORD>(kDvQuickStartId)) {
        InsertTabItem(nullptr, 0);
        return;
    }
    CPDPage* current = document->GetCurrentPage();
    int width = current ? current->GetWidth() : 0;
    int height = current ? current->GetHeight() : 0;
    CPDPage* page = document->NewPage();
    if (!page) {
        return;
    }
    // A new page of a paged document takes the size of the page shown.
    if (document->GetPageCount() > 1 && width > 1 && height > 1) {
        page->SetSize(width, height);
    }
    document->m_changed = 1;
    document->SaveWorkingPage();
    int last = document->GetPageCount() - 1;
    document->NotifyViews(nullptr, kEventPageAdded, last);
    document->LoadPage(last, false);
    if (CDvFrame* frame = m_mainFrame; frame && frame->HasWindow()) {
        SetFocus(frame->m_hWnd);
    }
    SetSnapshotReason(kSnapshotPages);
}
