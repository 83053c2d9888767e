#include "session_channel.h"

#include "sharing_app.h"
#include "../document/document.h"
#include "../model/archive.h"
#include "remote_view.h"

void CDvSessionChannel::MarkDocuments(IDvSharingApp* app, bool sent, bool published) {
    // The quick-start document is not made by this viewer; the whiteboard and the tab list.
    std::vector<CPDDocBase*> documents{app->GetWhiteboard()};
    documents.insert(documents.end(), app->GetDocuments().begin(), app->GetDocuments().end());
    for (CPDDocBase* base : documents) {
        if (auto* document = dynamic_cast<CPDDocument*>(base)) {
            document->SetAllPagesSent(sent);
            document->SetAllPagesPublished(published);
        }
    }
}

void CDvSessionChannel::Start(int value, CDvRemoteView* view, IDvSharingApp* app) {
    m_channelValue = value;
    m_started = 1;
    m_view = view;
    if (view && app) {
        MarkDocuments(app, false, false);
        if (view->GetSessionState() != 0) {
            SendActiveDocument(0, view, app);
        }
    }
}

void CDvSessionChannel::StopAndPublish(int, CDvRemoteView*, IDvSharingApp* app) {
    if (app) {
        MarkDocuments(app, false, true);
    }
    Stop();
}

void CDvSessionChannel::Stop() {
    m_channelValue = -1;
    m_started = 0;
    m_view = nullptr;
}

bool CDvSessionChannel::SendActiveDocument(int, CDvRemoteView* view, IDvSharingApp* app) {
    if (!m_started || !view || !app) {
        return false;
    }
    CPDDocBase* active = app->GetActiveDocument();
    if (!active || !view->IsPresenting()) {
        return true;
    }
    // The document's header and pages follow with the page publication.
    m_recordedDocument = active->GetDocumentId();
    return true;
}

namespace {
constexpr int kRecordControl = -200;
constexpr uint32_t kRecordMessage = 40;
constexpr uint32_t kRecordSharedData = 128;
}  // namespace

bool CPDShareRecord::Write(CPDArchive& ar) {
    int start = ar.GetPosition();
    auto put = [&ar](const void* data, int size) { return ar.Write(data, size) == size; };
    DWORD textLength = static_cast<DWORD>(m_text.size());
    DWORD size = static_cast<DWORD>(m_size < 0 ? 0 : m_size);
    bool ok = m_size >= 0 && put(&m_length, 4) && put(&m_kind, 1) && put(&textLength, 4) &&
              (textLength == 0 || put(m_text.data(), static_cast<int>(textLength))) && put(&m_code, 1) &&
              put(&m_flags, 1) && put(m_values, sizeof m_values) && put(&size, 4) &&
              (size == 0 || put(m_data, static_cast<int>(size)));
    if (!ok) {
        ar.Seek(kPDSeekBegin, start);
        return false;
    }
    int end = ar.GetPosition();
    m_length = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    put(&m_length, 4);
    ar.Seek(kPDSeekBegin, end);
    return true;
}

bool CDvSessionChannel::SendRecord(CPDShareRecord& record, int priority) {
    CPDMemArchive ar;
    if (!record.Write(ar) || !m_view || !m_view->GetNodeController()) {
        return false;
    }
    IArmNodeController* controller = m_view->GetNodeController();
    uint32_t handle = m_view->GetEnrollParams().sessionHandle;
    uint32_t pair[2] = {handle, kRecordMessage};
    controller->Control(kRecordControl, pair);
    return controller->SendData(handle, m_view->GetEnrollParams().defaultDestination, static_cast<uint32_t>(priority),
                                ar.GetData(), static_cast<uint32_t>(ar.GetLength()), 0) == 0;
}

bool CDvSessionChannel::MarkSharedDataRecorded() {
    if (m_view && m_view->GetNodeController()) {
        uint32_t pair[2] = {m_view->GetEnrollParams().sessionHandle, kRecordSharedData};
        m_view->GetNodeController()->Control(kRecordControl, pair);
    }
    return true;
}
