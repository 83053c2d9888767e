// Local changes of shared documents become sharing messages: each is written in its
// latest form and queued by priority for the send pump.
#include <cstring>

#include "../app/dv_app.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../model/page_header.h"
#include "../model/page_object.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

constexpr WORD kEventPriority = 2;
constexpr WORD kVisibilityPriority = 1;
constexpr WORD kPointerType = 72;

enum : int {
    kEvPageShown = 10001,
    kEvFullScreenOn = 10007,
    kEvStoreCleared = 10008,
    kEvAllStoresCleared = 10009,
    kEvFullScreenOff = 10021,
    kEvRoleChanged = 10022,
    kEvLoadBegin = 10024,
    kEvClockSync = 10035,
    kEvLooseCleared = 10042,
    kEvActivated = 10300,
    kEvCleared = 10301,
    kEvPresenterTaken = 10305,
};

enum : BYTE {
    kPageActionShow = 8,
    kPageActionRotate = 11,
    kObjectActionAdd = 1,
    kObjectActionRemove = 2,
    kObjectActionClear = 3,
    kLooseActionAdd = 1,
    kLooseActionRemove = 3,
    kLooseActionClear = 4,
    kDocumentActionClear = 2,
    kDocumentActionActivate = 3,
    kViewActionShowOn = 1,
    kViewActionShowOff = 2,
    kPointerShown = 1,
    kPointerHidden = 3,
};

}  // namespace

bool CDvRemoteView::Queue(CPDPduHeader& message, WORD priority, DWORD destination, const void* trailing,
                          int trailingSize) {
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    if (trailing && trailingSize > 0) {
        ar.Write(trailing, trailingSize);
    }
    return QueueOutgoing(ar.GetData(), ar.GetLength(), priority, destination, true) != 0;
}

int CDvRemoteView::OnDocumentEvent(int code, int param) {
    if (m_applying > 0) {
        return 0;
    }
    CPDDocument* document = GetCurrentDocument();
    DWORD documentId = document ? static_cast<DWORD>(document->GetDocumentId()) : 0;
    switch (code) {
    case kEvPageShown:
        if (document) {
            SendPageShown(documentId, param, true);
        }
        break;
    case kEvStoreCleared: {
        CPDPageObjectPdu message;
        message.m_action = kObjectActionClear;
        message.m_page = static_cast<DWORD>(param);
        message.m_documentId = documentId;
        Queue(message, kEventPriority, 0);
        break;
    }
    case kEvLooseCleared: {
        CPDLooseObjectPdu message;
        message.m_action = kLooseActionClear;
        message.m_documentId = documentId;
        Queue(message, kEventPriority, 0);
        break;
    }
    case kEvFullScreenOn:
    case kEvFullScreenOff:
        if (IsPresenting() && document && (code == kEvFullScreenOn || m_controller)) {
            CPDViewCommandPdu message;
            message.m_action = code == kEvFullScreenOn ? kViewActionShowOn : kViewActionShowOff;
            int page = document->GetCurrentPageNumber();
            message.m_page = static_cast<DWORD>(page < 0 ? document->GetDisplayPageNumber() : page);
            message.m_documentId = documentId;
            Queue(message, kEventPriority, 0);
        }
        break;
    case kEvClockSync:
        if (m_enroll.ownNode != 0) {
            CPDPresenterPdu message(m_enroll.ownNode);
            message.m_node = 0;
            Queue(message, kEventPriority, kDvFixedTarget);
        }
        break;
    case kEvActivated:
        if (m_controller) {
            SendDocumentActivation(static_cast<DWORD>(param), 0);
        }
        break;
    case kEvCleared: {
        CPDDocumentPdu message;
        message.m_action = kDocumentActionClear;
        message.m_documentId = static_cast<DWORD>(param);
        Queue(message, kEventPriority, 0);
        break;
    }
    case kEvPresenterTaken:
        if (m_controller) {
            CPDPresenterPdu message(0);
            message.m_node = m_enroll.ownNode;
            Queue(message, kEventPriority, 0);
            m_presenterNode = m_enroll.ownNode;
        }
        break;
    case kEvAllStoresCleared:
    case kEvRoleChanged:
    case kEvLoadBegin:
    default:
        // Changes that carry a record come through the senders below.
        break;
    }
    return 1;
}

void CDvRemoteView::SendPageShown(DWORD documentId, int page, bool shown) {
    if (m_applying > 0 || (shown && !m_controller)) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document) {
        return;
    }
    CPDPagePdu message;
    message.m_action = kPageActionShow;
    message.m_page = static_cast<DWORD>(page) | (shown ? kDvPageNoAdvance : 0);
    message.m_documentId = documentId;
    if (CPDPage* current = document->GetCurrentPage()) {
        if (CPDPageHeader* header = current->GetHeader()) {
            message.m_a = static_cast<DWORD>(static_cast<WORD>(header->GetWidth()));
            message.m_b = static_cast<DWORD>(static_cast<WORD>(header->GetHeight()));
        }
    }
    message.m_value = m_pageStepMarker;
    Queue(message, kEventPriority, 0);
    // The marker goes out once after a forward step of key navigation.
    m_pageStepMarker = 0;
}

void CDvRemoteView::SendObjectAdded(int page, WORD priority, CPDObject* object, DWORD documentId) {
    if (m_applying > 0 || !object) {
        return;
    }
    CPDMemArchive record;
    if (!object->Write(record, kPDModeByDocument)) {
        return;
    }
    if (object->GetType() == kPointerType) {
        CPDLooseObjectPdu message;
        message.m_action = kLooseActionAdd;
        message.m_key = object->GetKey();
        message.m_documentId = documentId;
        message.m_owner = object->GetOwnerId();
        message.m_page = static_cast<DWORD>(page);
        Queue(message, priority, 0, record.GetData(), record.GetLength());
        return;
    }
    CPDPageObjectPdu message;
    message.m_action = kObjectActionAdd;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_key = object->GetKey();
    message.m_owner = object->GetOwnerId();
    Queue(message, priority, 0, record.GetData(), record.GetLength());
}

void CDvRemoteView::SendObjectRemoved(int page, CPDObject* object, DWORD documentId) {
    if (m_applying > 0 || !object) {
        return;
    }
    if (object->GetType() == kPointerType) {
        CPDLooseObjectPdu message;
        message.m_action = kLooseActionRemove;
        message.m_key = object->GetKey();
        message.m_documentId = documentId;
        message.m_owner = object->GetOwnerId();
        message.m_page = static_cast<DWORD>(page);
        Queue(message, kEventPriority, 0);
        return;
    }
    CPDPageObjectPdu message;
    message.m_action = kObjectActionRemove;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_key = object->GetKey();
    message.m_owner = object->GetOwnerId();
    Queue(message, kEventPriority, 0);
}

void CDvRemoteView::SendPointer(int x, int y, bool shown) {
    if (!m_controller) {
        return;
    }
    CPDPointerPdu message;
    message.m_action = shown ? kPointerShown : kPointerHidden;
    CPDDocBase* active = m_app ? m_app->GetActiveDocument() : m_document;
    if (active) {
        message.m_documentId = static_cast<DWORD>(active->GetDocumentId());
        message.m_page = static_cast<DWORD>(active->GetCurrentPageNumber());
    }
    message.m_x = shown ? static_cast<DWORD>(x) : 0xFFFFFFFFu;
    message.m_y = shown ? static_cast<DWORD>(y) : 0xFFFFFFFFu;
    message.AddFlags(kPDPduBodyEncoded);
    Queue(message, kEventPriority, 0);
}

void CDvRemoteView::SendPageUpdate(DWORD documentId, int page, int rotation, int value) {
    if (!m_controller) {
        return;
    }
    CPDPagePdu message;
    message.m_action = kPageActionRotate;
    message.m_page = static_cast<WORD>(page);
    message.m_documentId = documentId;
    message.m_value = static_cast<WORD>(rotation);
    message.m_c = static_cast<WORD>(value);
    Queue(message, kEventPriority, 0);
}

void CDvRemoteView::SendDocumentActivation(DWORD documentId, int) {
    CPDDocumentPdu message;
    message.m_action = kDocumentActionActivate;
    message.m_documentId = documentId;
    message.m_value = 0;
    Queue(message, kEventPriority, m_replyNode);
}

void CDvRemoteView::SendPageCommand(BYTE action, int page, DWORD documentId, DWORD a, DWORD b, DWORD c) {
    if (m_applying > 0) {
        return;
    }
    CPDPageCommandPdu message;
    message.m_action = action;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_a = a;
    message.m_b = b;
    message.m_c = c;
    Queue(message, kEventPriority, c == 0xFFFFFFFFu ? kDvFixedTarget : 0);
}

void CDvRemoteView::SendPageVisibility(DWORD documentId, WORD pageCount, BYTE flags, const std::vector<WORD>& pages) {
    if (m_applying > 0) {
        return;
    }
    CPDPageVisibilityPdu message;
    message.m_documentId = documentId;
    message.m_pageCount = pageCount;
    message.m_flags = flags;
    message.SetPageList(static_cast<int>(pages.size()), pages.data());
    message.AddFlags(kPDPduBodyEncoded);
    Queue(message, kVisibilityPriority, 0);
}
