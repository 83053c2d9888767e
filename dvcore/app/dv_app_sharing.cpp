// The application's side of received sharing messages.
#include "dv_app_sharing.h"

#include <algorithm>

#include "../document/document.h"
#include "../document/page.h"
#include "../share/pdu.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "event_records.h"
#include "page_view.h"

namespace {

// Host call-outs of the timed advance.
constexpr int kSharingAdvanceStarted = 13;
constexpr int kSharingAdvanceStopped = 14;
// The presenter's show ends (its start is the attach event).
constexpr int kSharingShowEnd = 10110;
// Page commands the view performs only for the shown page; these the document records.
enum : BYTE {
    kSharingCmdPending = 9,
    kSharingCmdFromHost = 10,
    kSharingCmdStep = 11,
    kSharingCmdEntryRecord = 12,
    kSharingCmdEntries = 13,
};
constexpr int kSharingEntryFromHost = 5;
constexpr DWORD kSharingNoTarget = 0xFFFFFFFFu;

// The settings the host gets when the timed advance starts.
struct SharingAdvanceRecord {
    DWORD setting2;
    DWORD setting1;
};

}  // namespace

bool CDvAppSharingHost::SwitchToDocument(DWORD id, bool report) { return m_app->SwitchToDocument(id, report); }

bool CDvAppSharingHost::MayFollowPage(CPDDocument* document) {
    return !document || !m_app->GetAdvanceState().running ||
           m_app->GetAdvanceDocument() != static_cast<DWORD>(document->GetDocumentId());
}

void CDvAppSharingHost::RefreshAutoAdvance(CPDDocument* document) { m_app->UpdateAutoAdvance(document, 0, 1); }

bool CDvAppSharingHost::GetViewMove(int param, CDvViewMove* out) {
    const CDvViewportRecord* record = CDvGetViewportRecord(param);
    if (!record || !out) {
        return false;
    }
    out->page = record->page;
    out->kind = record->fitMode;
    out->x = record->offsetX;
    out->y = record->offsetY;
    out->zoom = record->zoom;
    return true;
}

void CDvAppSharingHost::InvalidateMainView() {
    if (CDvViewBase* view = m_app->GetPageView()) {
        view->Invalidate();
    }
}

bool CDvAppSharingHost::IsKnownObject(DWORD id) { return m_app->IsKnownObject(id); }

bool CDvAppSharingHost::ClearDocument(DWORD id) { return m_app->ClearDocument(id, true); }

void CDvAppSharingHost::PrintDocument() { m_app->RouteEvent(kDvEventPrint, 0); }

void CDvAppSharingHost::SetApplicationState(int state) {
    if (CDvAppContext* context = m_app->m_sessionContext) {
        context->SetState(state);
    }
}

CPDDocBase* CDvAppSharingHost::GetActiveDocument() { return m_app->GetActiveDocument(); }

std::vector<CPDDocBase*> CDvAppSharingHost::GetOpenDocuments() {
    std::vector<CPDDocBase*> documents{m_app->GetWhiteboard()};
    documents.insert(documents.end(), m_app->GetDocuments().begin(), m_app->GetDocuments().end());
    return documents;
}

void CDvAppSharingHost::RaiseEvent(int code, int param) { m_app->RouteEvent(code, param); }

void CDvAppSharingHost::ReportDocumentState(DWORD documentId) {
    PDSlideInfo record = {};
    m_app->GetDocumentState(documentId, &record);
    m_app->CallHost(1, 65, static_cast<DWORD_PTR>(documentId), reinterpret_cast<DWORD_PTR>(&record));
}

bool CDvAppSharingHost::MayChangePrivileges() {
    // Asked as the application's event: the answer comes back through the named value.
    int allowed = 1;
    CDvEventRecord answer(CDvRecordKind::Value, &allowed);
    m_app->RouteEvent(kDvEventContextValue, answer.Key());
    return allowed != 0;
}

void CDvAppSharingHost::HandleEvent(int code, int param) {
    if (code == kDvEventAttachView || code == kSharingShowEnd) {
        FollowShow(code == kDvEventAttachView);
        return;
    }
    m_app->OnEvent(code, param);
}

void CDvAppSharingHost::FollowShow(bool start) {
    // The presenter's show starts or ends: the active document's page view runs it with the
    // show's own view, as the user's command there does. Not for the whiteboard, and not
    // while the application holds its show as it is.
    if (m_app->m_fullScreenLock != 0) {
        return;
    }
    CPDDocBase* active = m_app->GetActiveDocument();
    CDvViewBase* page = m_app->GetViewOfKind(kDvPageViewKind);
    CDvViewBase* full = m_app->GetViewOfKind(kDvFullScreenViewKind);
    if (!active || active == m_app->GetWhiteboard() || !page || !full || page->m_document != active) {
        return;
    }
    if (start && m_app->IsFullScreenViewVisible()) {
        return;
    }
    CDvEventRecord view(CDvRecordKind::View, full);
    const int code = start ? kDvEventAttachView : kSharingShowEnd;
    if (!start) {
        m_app->m_showEnded = 0;
    }
    if (!page->RouteEvent(code, view.Key())) {
        m_app->OnEvent(code, view.Key());
    }
    if (!start) {
        m_app->m_showEnded = 1;
    }
}

int CDvAppSharingHost::GetDocumentPosition(CPDDocBase* document) {
    const auto& documents = m_app->GetDocuments();
    auto at = std::find(documents.begin(), documents.end(), document);
    return at == documents.end() ? 0 : static_cast<int>(at - documents.begin()) + 1;
}

CPDDocument* CDvAppSharingHost::CreateDocument(DWORD value, bool awaited) {
    // The document waiting to be activated becomes the active one as it arrives; it is of
    // the kind the meeting shares (the context's state).
    return m_app->CreateDocument(static_cast<int>(value), awaited);
}

void CDvAppSharingHost::DocumentArrived(CPDDocument* document) { m_app->ReportNewVisibility(document); }

void CDvAppSharingHost::ApplyDocumentTitles(const std::vector<DWORD>& documents) {
    // The presenter's order: the tab with the i-th id is swapped into place i, the document
    // list follows it. Ids past the end have no place.
    m_app->ApplyDocumentTitles(documents, false);
    std::vector<CPDDocBase*>& tabs = m_app->m_documents;
    for (size_t i = 0; i < documents.size() && i < tabs.size(); ++i) {
        for (size_t j = 0; j < tabs.size(); ++j) {
            if (static_cast<DWORD>(tabs[j]->GetDocumentId()) == documents[i]) {
                std::swap(tabs[i], tabs[j]);
                break;
            }
        }
    }
}

void CDvAppSharingHost::SetAutoAdvance(DWORD documentId, bool running, WORD setting1, DWORD setting2) {
    CDvAdvanceState& advance = m_app->GetAdvanceState();
    advance.running = running;
    if (running) {
        m_app->SetAdvanceDocument(documentId);
        SharingAdvanceRecord record{setting2, setting1};
        m_app->CallHost(0, kSharingAdvanceStarted, documentId, reinterpret_cast<DWORD_PTR>(&record));
        return;
    }
    m_app->SetAdvanceDocument(0);
    if (CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg()) {
        dialog->SetSeconds(advance.remaining);
    }
    m_app->CallHost(0, kSharingAdvanceStopped, documentId, 0);
}

void CDvAppSharingHost::SyncRemotePointer(DWORD documentId, DWORD page, int x, int y, bool move) {
    auto* view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
    if (!view) {
        return;
    }
    view->SetRemotePointerTarget(static_cast<int>(documentId), static_cast<int>(page));
    view->ShowRemotePointer(x, y, move);
}

void CDvAppSharingHost::OnPageCommand(CPDDocument* document, const CPDPageCommandPdu& message, bool fromHost) {
    const int page = static_cast<int>(message.m_page);
    const BYTE action = message.m_action;
    if (action == kSharingCmdPending) {
        return;
    }
    const bool recorded = action >= kSharingCmdFromHost && action <= kSharingCmdEntries;
    if (page == document->GetCurrentPageNumber() && !recorded) {
        // The shown page performs it in the document's active view.
        CPDPage* shown = document->GetCurrentPage();
        CDvViewBase* view = document->GetActiveView();
        const bool performed = shown && view &&
                               shown->ApplyAction(view, action, static_cast<int>(message.m_a), static_cast<int>(message.m_b));
        document->SetUserEntry(page, message.m_a, message.m_b, action, performed ? 1 : 0, 1);
        return;
    }
    if (action == kSharingCmdFromHost && fromHost) {
        document->SetUserEntry(page, message.m_a, message.m_b, kSharingEntryFromHost, 0, 1);
    } else if (action == kSharingCmdEntryRecord && message.m_a != kSharingNoTarget) {
        PDPageStepEntry entry{};
        entry.kind = message.m_c != kSharingCmdEntryRecord ? 1 : 0;
        entry.applied = 0;
        entry.page = page;
        entry.target = message.m_a;
        entry.step = static_cast<BYTE>(message.m_b);
        entry.type = static_cast<BYTE>(message.m_c);
        document->AddUserEntryRecord(&entry);
    } else if (action == kSharingCmdEntries) {
        if (message.m_c == kSharingCmdEntries) {
            document->ClearUserEntries();
        } else if (!document->MarkUserEntryApplied(page) && page >= 0) {
            // No step of the page was performed here yet: what is noted for it is performed now.
            document->ApplyPageEntries(static_cast<unsigned>(page));
        }
    }
}

void CDvAppSharingHost::OnRemoteObject(CPDDocument* document, const CPDObjectPdu& message, bool fromHost) {
    // What the meeting's host node sends is kept, not played.
    document->OnRemoteObject(static_cast<int>(message.m_a), message.m_action, message.GetObject(),
                             static_cast<int>(message.m_c), fromHost);
}

bool CDvAppSharingHost::OpenLocalCopy(const CPDFileHeader& header, DWORD value) {
    return m_app->FindLocalDocumentFile(header, value);
}

void CDvAppSharingHost::RenameDocument(DWORD id, const char* name) {
    // A document without a tab yet still takes the name.
    if (!m_app->RenameDocument(id, name, false)) {
        if (CPDDocBase* document = m_app->FindDocument(id)) {
            document->SetName(name);
        }
    }
}

bool CDvAppSharingHost::IsImportStagePending() { return m_app->m_twoStagePending != 0; }

void CDvAppSharingHost::NotifyActiveDocumentState() { m_app->NotifyActiveDocumentState(); }

bool CDvAppSharingHost::IsWaitingToBeShown(CPDDocBase* document) { return m_app->IsPendingActive(document); }
