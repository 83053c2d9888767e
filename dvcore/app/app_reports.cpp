// What the host hears at the end of a document switch, and the masks it gave last.
#include <cmath>
#include <cstring>
#include <memory>

#include "../document/document.h"
#include "../model/privileges.h"
#include "../share/remote_view.h"
#include "doc_view.h"
#include "dv_app.h"
#include "page_view.h"

namespace {
constexpr int kReportPageChangedType = 0;
constexpr int kReportPageChanged = 15;
// The container window's message of a saved document's path.
constexpr UINT kReportSavedPathMessage = 1041;
constexpr int kReportZoomType = 3;
constexpr int kReportZoom = 102;
constexpr int kReportEditState = 106;
constexpr WORD kReportWhiteboardZoom = 100;
constexpr int kReportSnapshotZoom = 6;
constexpr int kReportSnapshotSwitch = 1;
constexpr int kReportFitPage = 1;
constexpr int kReportFitWidth = 2;

// A show-only presentation ("PPS", the tag's fourth byte the terminator) is not edited.
bool IsShowOnlyTag(const char* tag) {
    return tag && std::memcmp(tag, "PPS", 4) == 0;
}

bool ReportIsSpecial(CPDDocBase* document) {
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    return id == static_cast<DWORD>(kDvWhiteboardId) || id == static_cast<DWORD>(kDvQuickStartId);
}
}  // namespace

bool CDvApp::TakeHostMasks(DWORD presenterMask, DWORD attendeeMask) {
    const bool changed =
        !m_hostMasksGiven || presenterMask != m_hostPresenterMask || attendeeMask != m_hostAttendeeMask;
    m_hostMasksGiven = true;
    m_hostPresenterMask = presenterMask;
    m_hostAttendeeMask = attendeeMask;
    if (!m_twoStagePending) {
        return true;
    }
    // The two-stage open keeps its narrowed masks; the host still hears that new ones came.
    if (changed) {
        ReportState();
    }
    return false;
}

void CDvApp::ApplyHostMasks() {
    if (!m_hostMasksGiven) {
        return;
    }
    PDSetPrivilege(1, kPDPrivilegeAll, 0);
    PDSetPrivilege(1, m_hostPresenterMask, 1);
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    PDSetPrivilege(0, m_hostAttendeeMask, 1);
}

bool CDvApp::CanEditActiveDocument() const {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!document || !document->IsPresenter() || ReportIsSpecial(document) || !document->IsPresentation() ||
        m_twoStagePending || IsShowOnlyTag(document->GetFileTag())) {
        return false;
    }
    return !document->IsCurrentPagePlaceholder();
}

void CDvApp::ReportZoom() {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!document || ReportIsSpecial(document)) {
        return;
    }
    // The values the host sets a fit with (SetZoom): -1 fit width, -2 fit page.
    const int fit = document->m_fitMode == kReportFitWidth ? -1 : document->m_fitMode == kReportFitPage ? -2 : 0;
    const int zoom =
        document->IsCurrentPagePlaceholder() ? 0 : static_cast<int>(std::lround(document->GetZoom() * 10000.0));
    if (fit == m_reportedFit && zoom == m_reportedZoom) {
        return;
    }
    m_reportedFit = fit;
    m_reportedZoom = zoom;
    CallHost(kReportZoomType, kReportZoom, static_cast<DWORD_PTR>(static_cast<LONG>(fit)),
             static_cast<DWORD_PTR>(static_cast<LONG>(zoom)));
    SetSnapshotReason(kReportSnapshotZoom);
}

void CDvApp::ReportPageRecord(const DWORD* record) {
    if (!record || !m_hostWindow) {
        return;
    }
    CDvPageReport report;
    report.documentId = record[0];
    CPDDocBase* document = FindDocument(record[0]);
    report.page = document && document == m_whiteboard ? SHORT{-1} : static_cast<SHORT>(record[1]);
    report.zoom = static_cast<WORD>(record[2]);
    CDvRemoteView* view = GetRemoteView();
    CallHost(kReportPageChangedType, kReportPageChanged, view ? view->GetEnrollID() : 0,
             reinterpret_cast<DWORD_PTR>(&report));
}

void CDvApp::RequestPageDataOf(CPDDocBase* document, int page) {
    CDvRemoteView* view = GetRemoteView();
    if (!document || !view || page < 0 || page > 0xFFFF || m_serverSideRecordingStatus == 1 ||
        m_serverSideRecordingStatus == 2) {
        return;
    }
    view->RequestPageData(static_cast<DWORD>(document->GetDocumentId()), static_cast<WORD>(page));
}

void CDvApp::ReportPageShown(CPDDocBase* document) {
    if (!document) {
        return;
    }
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    PDSlideInfo record = {};
    GetDocumentState(id, &record);
    CallHost(1, 65, static_cast<DWORD_PTR>(id), reinterpret_cast<DWORD_PTR>(&record));
    if (auto* view = dynamic_cast<CDvWbView*>(GetPageView())) {
        view->UpdateScrollBars(0);
    }
    OnEvent(kDvEventFitChanged, static_cast<int>(id));
    CallHost(kReportZoomType, kReportEditState, 0, CanEditActiveDocument() ? 1 : 0);
    ReportDocumentList();
}

void CDvApp::SendSavedPath(const char* path, int documentId) {
    // From a save thread the host window's thread tells the container: a thread of the
    // container's waiting for the save would wait for ever on a message sent across.
    if (m_hostWindow && IsWindow(m_hostWindow) && GetWindowThreadProcessId(m_hostWindow, nullptr) != GetCurrentThreadId()) {
        const size_t length = path ? std::strlen(path) : 0;
        auto copy = std::make_unique<char[]>(length + 1);
        if (path) {
            std::memcpy(copy.get(), path, length + 1);
        }
        if (PostMessageA(m_hostWindow, kDvMessageSavedPath, static_cast<WPARAM>(static_cast<DWORD>(documentId)),
                         reinterpret_cast<LPARAM>(copy.get()))) {
            copy.release();
        }
        return;
    }
    SendContainer(kReportSavedPathMessage, static_cast<WPARAM>(static_cast<DWORD>(documentId)),
                  reinterpret_cast<LPARAM>(path));
}

void CDvApp::ReportSwitchEnd(CPDDocBase* document) {
    const unsigned ended = ++m_switchEnds;
    if (document && m_hostContainer) {
        CDvPageReport record;
        record.documentId = static_cast<DWORD>(document->GetDocumentId());
        const bool whiteboard = document == m_whiteboard;
        record.page = whiteboard ? SHORT{-1} : static_cast<SHORT>(document->GetCurrentPageNumber());
        if (whiteboard) {
            record.zoom = kReportWhiteboardZoom;
        } else if (auto* file = dynamic_cast<CPDDocument*>(document)) {
            // A received page not loaded yet is still the page the document is on.
            if (record.page < 0 && file->GetCurrentPageIndex() >= 0 && file->GetCurrentPageIndex() <= 0x7FFF) {
                record.page = static_cast<SHORT>(file->GetCurrentPageIndex());
            }
            // The page's received quarters, as a percentage.
            const CPDPageEntry* entry = file->FindPageEntry(record.page);
            record.zoom = entry ? static_cast<WORD>(entry->m_progress * 25) : WORD{0};
        }
        CDvRemoteView* view = GetRemoteView();
        CallHost(kReportPageChangedType, kReportPageChanged, view ? view->GetEnrollID() : 0,
                 reinterpret_cast<DWORD_PTR>(&record));
        // A switch the host made from the call-out reported the document it shows: the rest
        // of this report is for a document no longer shown.
        if (m_switchEnds != ended) {
            return;
        }
        // The host may have closed the document from the call-out: the rest tells what is
        // shown now.
        if (FindDocument(record.documentId) != document || m_activeDocument != document) {
            document = m_activeDocument;
        }
    }
    if (auto* file = dynamic_cast<CPDDocument*>(document)) {
        file->ShowProgressWindow(true);
    }
    SendContainer(1043, 0, document ? static_cast<LPARAM>(document->GetDocumentId()) : 0);
    ReportZoom();
    CallHost(kReportZoomType, kReportEditState, 0, CanEditActiveDocument() ? 1 : 0);
    ReportDocumentList();
    SetSnapshotReason(kReportSnapshotSwitch);
    // A received activation that waited for this switch is done with the document shown.
    if (CDvRemoteView* view = GetRemoteView()) {
        view->OnSwitchEnded(m_activeDocument);
    }
}

namespace {

class CDvDocumentHooks final : public IDvDocumentHooks {
public:
    void NotifyPageChanged(CDvApp& app, const DWORD* record) override { app.ReportPageRecord(record); }
    void RequestPageData(CDvApp& app, CPDDocBase* document, int page) override { app.RequestPageDataOf(document, page); }
    void SendHostMessage(CDvApp& app, const char* path, int documentId) override {
        app.SendSavedPath(path, documentId);
    }
    void ReportShownPage(CDvApp& app, CPDDocBase* document) override { app.ReportPageShown(document); }
    void ReportOpenDocuments(CDvApp& app) override { app.ReportDocumentList(); }
    void RaiseAdvanceDelay(CDvApp& app, CPDDocBase* document, int seconds) override {
        app.RaiseAutoAdvanceDelay(document, seconds);
    }
};

}  // namespace

IDvDocumentHooks& PDGetDocumentHooks() {
    static CDvDocumentHooks hooks;
    return hooks;
}
