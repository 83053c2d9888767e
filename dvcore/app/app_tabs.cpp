// What the host hears of the active document and its page titles, and new pages and
// whiteboard tabs.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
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
// Views other than the page view hear of a new title and of the presenter's tab order.
constexpr int kEventTitleChanged = 10302;
constexpr int kEventTitleOrder = 10303;
// Host call-outs of a new tab: its record and flags, then the number of presentations.
constexpr int kTabInserted = 1;
constexpr int kTabPresentations = 16;
// Flags of (0, 1).
constexpr DWORD kTabFirstShare = 1;
constexpr DWORD kTabSecondShare = 2;
constexpr DWORD kTabWithoutFrame = 4;

// What (0, 1) hands the host of a new tab.
struct TabHostRecord {
    const char* path;
    const char* title;
    DWORD reserved;
    DWORD id;
};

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
    // A document opened with no frame shown keeps its titles from the host.
    if (!file || index < 0 || IsOpenedWithoutFrame()) {
        return;
    }
    int count = file->GetPageCount();
    if (index >= count) {
        return;
    }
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
    ReportNewVisibility(document);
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
    // The host may have closed the tab from a call-out of its switch.
    if (FindDocument(id) != document) {
        return nullptr;
    }
    if (document->NewPage()) {
        document->SaveWorkingPage();
        int last = document->GetPageCount() - 1;
        document->NotifyViews(nullptr, kEventPageAdded, last);
        // Or from a call-out of the views' page notice.
        if (FindDocument(id) != document) {
            return nullptr;
        }
        // An activation received while the switch was under way may show another document in
        // the tab's place: the tab's page is loaded (and reported) when the tab is shown.
        if (m_activeDocument == document) {
            document->LoadPage(last, false);
        } else {
            document->GoToPageEx(static_cast<unsigned>(last));
        }
    }
    FocusActiveFrame();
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
    // A new page of a paged document takes the size of the page shown; beside a placeholder
    // page (1 x 1) it keeps its own, and the view lays out afresh once it shows.
    bool layout = false;
    if (document->GetPageCount() > 1) {
        if (width == 1 && height == 1) {
            layout = true;
        } else if (width > 1 && height > 1) {
            page->SetSize(width, height);
        }
    }
    document->m_changed = 1;
    document->SaveWorkingPage();
    int last = document->GetPageCount() - 1;
    document->NotifyViews(nullptr, kEventPageAdded, last);
    document->LoadPage(last, false);
    if (layout) {
        RouteEvent(kDvEventFitChanged, document->GetDocumentId());
    }
    FocusActiveFrame();
    SetSnapshotReason(kSnapshotPages);
}

DWORD CDvApp::TabInsertFlags(CPDDocBase* document) {
    DWORD flags = 0;
    if (document) {
        flags |= document->State().TestShareFlag(true) ? kTabFirstShare : 0u;
        flags |= document->State().TestShareFlag(false) ? kTabSecondShare : 0u;
    }
    return flags | (IsOpenedWithoutFrame() ? kTabWithoutFrame : 0u);
}

int CDvApp::InsertTabItem(int position, const char* title, DWORD id, int flag) {
    if (CPDDocBase* document = FindDocument(id)) {
        TabHostRecord record{document->m_path, title, 0, id};
        CallHost(0, kTabInserted, reinterpret_cast<DWORD_PTR>(&record), TabInsertFlags(document));
        PDDebugInfo("InsertTabItem: dwDocID = %d", static_cast<int>(id));
        CallHost(0, kTabPresentations, static_cast<DWORD_PTR>(GetPresentationCount()), 0);
        ReportDocumentList();
    }
    if (id == static_cast<DWORD>(kDvWhiteboardId) || id == static_cast<DWORD>(kDvQuickStartId)) {
        return 1;
    }
    CDvDocTabItem item;
    item.titled = title != nullptr;
    item.title = title ? title : "";
    item.id = id;
    item.flag = flag;
    if (position >= 0 && static_cast<size_t>(position) < m_tabItems.size()) {
        m_tabItems.insert(m_tabItems.begin() + position, std::move(item));
    } else {
        m_tabItems.push_back(std::move(item));
    }
    return 1;
}

namespace {
// The views of the active document but its page view hear of the change.
void TabNotifyViews(CDvApp& app, int code, DWORD id) {
    CPDDocBase* active = app.GetActiveDocument();
    if (active) {
        active->NotifyViews(app.GetPageView(), code, static_cast<int>(id));
    }
}
}  // namespace

bool CDvApp::RenameDocument(DWORD id, const char* title, bool notify) {
    bool answer = false;
    for (CDvDocTabItem& item : m_tabItems) {
        if (item.id != id) {
            continue;
        }
        item.titled = title != nullptr;
        item.title = title ? title : "";
        CPDDocBase* document = FindDocument(id);
        answer = document && document->SetName(title);
        break;
    }
    if (notify) {
        TabNotifyViews(*this, kEventTitleChanged, id);
        answer = true;
    }
    return answer;
}

void CDvApp::ApplyDocumentTitles(const std::vector<DWORD>& ids, bool notify) {
    // Positions past the tabs have no place to take a tab to.
    for (size_t i = 0; i < ids.size() && i < m_tabItems.size(); ++i) {
        for (size_t j = 0; j < m_tabItems.size(); ++j) {
            if (m_tabItems[j].id == ids[i]) {
                std::swap(m_tabItems[i], m_tabItems[j]);
                break;
            }
        }
    }
    if (notify) {
        TabNotifyViews(*this, kEventTitleOrder, 0);
    }
}

const char* CDvApp::GetDocumentTitle(DWORD id) const {
    for (const CDvDocTabItem& item : m_tabItems) {
        if (item.id == id) {
            return item.titled ? item.title.c_str() : nullptr;
        }
    }
    return nullptr;
}

bool CDvApp::SetDocTabTitle(DWORD id, const char* title) {
    CPDDocBase* document = FindDocument(id);
    if (!document) {
        return false;
    }
    document->SetName(title);
    for (CDvDocTabItem& item : m_tabItems) {
        if (item.id == id) {
            CDvDocTabItem replacement;
            replacement.titled = title != nullptr;
            replacement.title = title ? title : "";
            replacement.id = id;
            replacement.flag = item.flag;
            item = std::move(replacement);
            break;
        }
    }
    return true;
}

bool CDvApp::IsOpenDocument(const CPDDocBase* document) const {
    return document && std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end();
}

void CDvApp::RemoveTabItem(DWORD id) {
    auto at = std::find_if(m_tabItems.begin(), m_tabItems.end(), [id](const CDvDocTabItem& item) { return item.id == id; });
    if (at != m_tabItems.end()) {
        m_tabItems.erase(at);
    }
}
