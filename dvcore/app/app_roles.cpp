// Roles and privileges the host hands the application, and switching and closing documents.
#include "../document/document.h"
#include "../model/log.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"
#include "view_base.h"

namespace {
constexpr DWORD kAttendeeImportOn = 0x40000;
constexpr DWORD kAttendeeImportOff = 0x80000;
constexpr int kEventRoleChanged = 10022;
constexpr int kEventBecamePresenter = 10305;
// Host messages to the container: a shared document closed, the active document changed.
constexpr UINT kMessageSharedClosed = 1042;
constexpr UINT kMessageActiveChanged = 1043;
}  // namespace

void CDvApp::ReportState() {
    if (m_activeDocument) {
        CallHost(1, 65, static_cast<DWORD_PTR>(m_activeDocument->GetDocumentId()), 0);
    }
}

void CDvApp::SetPresenter(int presenter) {
    if (PDIsRemotePrinting() && presenter && !m_presenter) {
        RouteEvent(kDvEventCapturePrinter, 0);
    }
    PDDebugInfo("SetPresenter bPresenter=%d", presenter);
    presenter = presenter ? 1 : 0;
    if (presenter == m_presenter) {
        return;
    }
    if (auto* document = dynamic_cast<CPDDocument*>(m_activeDocument)) {
        document->SetPresenter(presenter != 0);
    }
    m_presenter = presenter;
    m_context.m_presenter = presenter;
    if (presenter) {
        if (CDvRemoteView* view = GetRemoteView()) {
            view->OnEvent(kEventBecamePresenter, 0);
        }
    } else {
        m_context.m_event10328Value = 1;
    }
    ReportState();
}

void CDvApp::SetHost(int host) {
    PDDebugInfo("SetHost bHost=%d", host);
    m_host = host ? 1 : 0;
}

void CDvApp::SetPanelist(int panelist) { m_panelist = panelist ? 1 : 0; }

void CDvApp::SetSessionCtrlInfo(DWORD presenterMask, DWORD attendeeMask) {
    PDDebugInfo("SetSessionCtrlInfo, dwPresenter=%x, dwAttendee=%x", static_cast<unsigned>(presenterMask),
                static_cast<unsigned>(attendeeMask));
    if (!m_activeDocument) {
        return;
    }
    if (presenterMask == PDGetPrivilegeMask(1) && attendeeMask == PDGetPrivilegeMask(0)) {
        return;
    }
    for (int presenter : {1, 0}) {
        PDSetPrivilege(presenter, 0xFFFFFFFF, 0);
        PDSetPrivilege(presenter, presenter ? presenterMask : attendeeMask, 1);
    }
    m_activeDocument->NotifyViews(nullptr, kEventRoleChanged, 0);
    m_context.m_event10328Value = 0;
    if (attendeeMask & kAttendeeImportOn) {
        m_attendeeImport = 1;
    } else if (attendeeMask & kAttendeeImportOff) {
        m_attendeeImport = 0;
    }
    ReportState();
}

int CDvApp::SetNodeName(const char* name) {
    PDDebugInfo("Set Node Name:%s", name ? name : "");
    if (!name) {
        return 0;
    }
    m_nodeName.assign(name, strnlen(name, MAX_PATH));
    return 1;
}

void CDvApp::AttachViews(CPDDocBase* document) {
    for (CPDBase* view : GetViews()) {
        static_cast<CDvViewBase*>(view)->m_document = document;
    }
}

bool CDvApp::SwitchToDocument(DWORD id, bool report) {
    CPDDocBase* document = FindDocument(id);
    if (!document) {
        return false;
    }
    if (document != m_activeDocument) {
        m_activeDocument = document;
        AttachViews(document);
        RouteEvent(kDvEventLayout, static_cast<int>(id));
        if (m_hostContainer && IsWindow(m_hostContainer)) {
            SendMessageA(m_hostContainer, kMessageActiveChanged, 0, static_cast<LPARAM>(id));
        }
    }
    if (report && m_context.GetOnlineMode() && !CDvRemoteView::IsSpecialDocument(static_cast<DWORD>(document->GetDocumentId()))) {
        CallHost(0, 3, id, 0);
    }
    return true;
}

bool CDvApp::ClearDocument(DWORD id, bool report) {
    CPDDocBase* document = id ? FindDocument(id) : m_activeDocument;
    if (!document || document == m_whiteboard) {
        return false;
    }
    id = static_cast<DWORD>(document->GetDocumentId());
    if (report) {
        document->NotifyViews(nullptr, 10301, static_cast<int>(id));
    }
    std::erase(m_documents, document);
    std::erase_if(m_captureJobs, [&](const auto& job) { return job.second == document; });
    if (document->State().TestShareFlag(false) && m_hostContainer && IsWindow(m_hostContainer)) {
        SendMessageA(m_hostContainer, kMessageSharedClosed, 0, static_cast<LPARAM>(id));
    }
    bool wasActive = document == m_activeDocument;
    for (CPDBase* view : GetViews()) {
        if (static_cast<CDvViewBase*>(view)->m_document == document) {
            static_cast<CDvViewBase*>(view)->m_document = nullptr;
        }
    }
    if (wasActive) {
        m_activeDocument = nullptr;
    }
    // With the last tab gone the whiteboard is shown again.
    if (m_documents.empty() && !m_activeDocument) {
        m_activeDocument = m_whiteboard;
        AttachViews(m_whiteboard);
    }
    CallHost(0, 11, id, 0);
    delete document;
    CallHost(0, 16, static_cast<DWORD_PTR>(GetPresentationCount()), 0);
    return true;
}

int CDvApp::GetPresentationCount() const {
    int count = 0;
    for (CPDDocBase* document : m_documents) {
        auto* file = dynamic_cast<CPDDocument*>(document);
        count += file && file->IsPresentation();
    }
    return count;
}
