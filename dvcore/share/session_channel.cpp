/*
 * Ties a recording channel to a remote view: it resets the documents' sent and published marks,
 * records the active document through the view, and sends serialized share records through the
 * view's node controller. Start stores the view and must come before SendActiveDocument and
 * SendRecord, which otherwise return false. Stop drops the view again, and StopAndPublish marks
 * the documents first. The view is a borrowed pointer, so it has to outlive the time between Start
 * and Stop.
 */
#include "session_channel.h"

#include <algorithm>

#include "sharing_app.h"
#include "../document/document.h"
#include "../model/archive.h"
#include "pdu.h"
#include "remote_view.h"

namespace {
// The channel notice of the active document: its kind, and the sharing-state flags of all
// pages or of the document and its current page.
constexpr DWORD kActiveDocumentNotice = 16;
constexpr WORD kActiveDocumentAllPagesFlags = 0x2002;
constexpr WORD kActiveDocumentPageFlags = 0x0302;
constexpr WORD kActiveDocumentPriority = 2;
}  // namespace

void CDvSessionChannel::MarkDocuments(IDvSharingApp* app, bool sent, bool published) {
    // The whiteboard, the quick-start document when there is one, and the tab list.
    std::vector<CPDDocBase*> documents{app->GetWhiteboard(), app->FindDocument(kPDQuickStartDocId)};
    for (CPDDocBase* listed : app->GetDocuments()) {
        // A whiteboard or quick-start document that is also in the tab list is marked once. Null
        // entries may enter the list, since the cast below turns them into a skip.
        if (std::find(documents.begin(), documents.end(), listed) == documents.end()) {
            documents.push_back(listed);
        }
    }
    for (CPDDocBase* base : documents) {
        if (auto* document = dynamic_cast<CPDDocument*>(base)) {
            document->SetAllPagesSent(sent);
            document->SetAllPagesPublished(published);
        }
    }
}

// m_started must be set before SendActiveDocument, which refuses to run without it. The marks are
// cleared before that first send, so any marks the send makes survive. In session state 0 the
// marks are cleared but nothing is sent.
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

// Leaves pages unsent but published, unlike Start, which clears both marks. Without an app the
// channel still stops.
void CDvSessionChannel::StopAndPublish(int, CDvRemoteView*, IDvSharingApp* app) {
    if (app) {
        MarkDocuments(app, false, true);
    }
    Stop();
}

// Clears the channel value, started state and view but keeps m_recordedDocument and m_flags.
void CDvSessionChannel::Stop() {
    m_channelValue = -1;
    m_started = 0;
    m_view = nullptr;
}

// False means the channel is not started or an argument is null. True also covers having nothing
// to send, such as when this participant is not presenting, so it does not prove that a document
// went out.
bool CDvSessionChannel::SendActiveDocument(int, CDvRemoteView* view, IDvSharingApp* app) {
    if (!m_started || !view || !app) {
        return false;
    }
    CPDDocBase* active = app->GetActiveDocument();
    if (!active || !view->IsPresenting()) {
        return true;
    }
    const DWORD id = static_cast<DWORD>(active->GetDocumentId());
    m_recordedDocument = active->GetDocumentId();
    auto* document = dynamic_cast<CPDDocument*>(active);
    if (!document) {
        return true;
    }
    // Header and activation, then the pages, the page shown and the zoom: what a replay
    // needs to show the document as the presenter does.
    document->SendDocumentHeader(static_cast<int>(id), view, 0);
    view->RecordDocumentActivation(id, false, false);
    // A negative current page is recorded as page 0.
    const int page = std::max(0, document->GetCurrentPageNumber());
    WORD flags = kActiveDocumentPageFlags;
    if (m_flags & kDvChannelAllPages) {
        document->SendAllPages(view, 0);
        flags = kActiveDocumentAllPagesFlags;
    } else {
        document->SendPage(view, page, 0);
    }
    // Recorded in both modes, because sending all pages does not by itself say which one is shown.
    view->RecordPage(id, page, false);
    view->RecordViewState(CDvRemoteView::SharedZoom(*document, page));
    // The participants learn which document the recording shows, and how.
    CPDChannelPdu notice;
    notice.m_kind = kActiveDocumentNotice;
    notice.m_value = flags;
    notice.m_values[0] = id;
    notice.m_values[1] = static_cast<DWORD>(page);
    CPDMemArchive ar;
    // If the notice cannot be written, only the notice is dropped; the document is already
    // recorded and the result stays true.
    if (notice.Write(ar, nullptr, kPDPduWriteLatest)) {
        view->QueueOutgoing(ar.GetData(), ar.GetLength(), kActiveDocumentPriority, 0, true);
    }
    return true;
}

namespace {
// Both senders below use this one control code, and the second number of the pair tells them
// apart.
constexpr int kRecordControl = -200;
constexpr uint32_t kRecordMessage = 40;
constexpr uint32_t kRecordSharedData = 128;
}  // namespace

// Writes the record with a provisional length, then goes back and patches it. The length counts
// its own 4 bytes: the fixed fields take 15 bytes plus m_values, so 3 bytes of text and 10 of data
// give 28 plus m_values. A negative m_size fails before anything is written, and m_data is not
// touched when m_size is 0.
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
        // Returning to the start lets the caller write over a partial record; m_length keeps its
        // old value.
        ar.Seek(kPDSeekBegin, start);
        return false;
    }
    int end = ar.GetPosition();
    m_length = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    put(&m_length, 4);
    // The position must go back to the end, or the next write would overwrite this record after
    // its length field.
    ar.Seek(kPDSeekBegin, end);
    return true;
}

// Serializes before checking the view, so the record's m_length is updated even when sending is
// impossible. The control call goes just ahead of the data, and success means SendData returned 0.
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

// Makes only the control call and sends no data. It returns true even without a view or
// controller, so the result is no sign that the mark was made.
bool CDvSessionChannel::MarkSharedDataRecorded() {
    if (m_view && m_view->GetNodeController()) {
        uint32_t pair[2] = {m_view->GetEnrollParams().sessionHandle, kRecordSharedData};
        m_view->GetNodeController()->Control(kRecordControl, pair);
    }
    return true;
}
