// Local changes of shared documents become sharing messages: each is written in its
// latest form and queued by priority for the send pump.
#include <cstring>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../model/page_header.h"
#include "../model/object_table.h"
#include "../model/page_object.h"
#include "../model/page_object_store.h"
#include "pdu.h"
#include "remote_view.h"
#include "sharing_app.h"

namespace {

// Turns document and view events into sharing messages for the other participants and, while the
// recording channel runs, into records of the same bytes. OnDocumentEvent picks a sender by event
// code; the senders fill a message and most pass it to Queue, which serializes it once, queues it
// and records it when given a record kind. Nothing goes out from there while m_applying is above
// zero, so received changes are not echoed. Page turns have an extra path: a turn to a page that
// is still kept back waits in m_heldShows, and later turns or activations can drop it.
constexpr WORD kEventPriority = 2;
constexpr WORD kVisibilityPriority = 1;
constexpr WORD kLoadEndPriority = 3;
// The sharing state a recorded activation carries: the whole document, or the page.
constexpr WORD kActivatedAllPagesFlags = 0x2002;
constexpr WORD kActivatedPageFlags = 0x0302;
// Objects of this type travel as loose object messages with their own record kinds; other types
// travel as page object messages.
constexpr WORD kPointerType = 72;

// The codes are matched one by one in OnDocumentEvent, so their order here carries no meaning.
enum : int {
    kEvPageShown = 10001,
    kEvZoomChanged = 10003,
    kEvFullScreenOn = 10007,
    kEvObjectAdded = 10010,
    kEvObjectRemoved = 10012,
    kEvFaxNotice = 10214,
    kEvDocumentShared = 10013,
    kEvPageAdded = 10014,
    kEvPresenterPage = 10026,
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
    kEvTitleOrder = 10303,
    kEvTimedAdvance = 10304,
    kEvViewMoved = 10017,
    kEvViewCheck = 10310,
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
    kViewActionZoomState = 8,
    kAdvanceOn = 1,
    kAdvanceOff = 2,
    kPointerShown = 1,
    kPointerHidden = 3,
};

// Kinds of the records that mirror the messages into the recording.
enum : int {
    // The kinds are not unique: an added pointer and a rotation are both 11. The record also
    // stores the message's type in m_code, so a reader needs both values.
    kRecObjectAdded = 6,
    kRecStoreCleared = 7,
    kRecObjectRemoved = 8,
    kRecPointerShown = 9,
    kRecPointerHidden = 10,
    kRecPointerAdded = 11,
    kRecRotated = 11,
    kRecLooseCleared = 12,
    kRecPointerRemoved = 13,
    kRecPageCommand = 14,
    kRecObjectMessage = 15,
    kRecView = 255,
};

}  // namespace

// Serializes the message, appends the trailing bytes to the same archive, then queues and records
// that one buffer, so the session and the recording get identical bytes. The result speaks for the
// queue only: a record is still made when queueing fails.
bool CDvRemoteView::Queue(CPDPduHeader& message, WORD priority, DWORD destination, const void* trailing,
                          int trailingSize, int recordKind, DWORD value1, DWORD value2) {
    CPDMemArchive ar;
    // A message that cannot be written is neither queued nor recorded.
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    if (trailing && trailingSize > 0) {
        ar.Write(trailing, trailingSize);
    }
    bool queued = QueueOutgoing(ar.GetData(), ar.GetLength(), priority, destination, true) != 0;
    // A negative kind means no record. Callers use that when the event needs none or when they
    // write a record of their own.
    if (recordKind >= 0) {
        Record(ar, message.GetPduType(), recordKind, priority, value1, value2);
    }
    return queued;
}

void CDvRemoteView::Record(const CPDMemArchive& bytes, BYTE code, int kind, WORD priority, DWORD value1,
                           DWORD value2, DWORD value3, DWORD value4, const char* text) {
    // Senders call this without checking the channel themselves; with no recording running it does
    // nothing.
    if (!m_channel.IsStarted()) {
        return;
    }
    CPDShareRecord record;
    // The kind is kept in one byte, so 255, used for kRecView, is the largest that fits.
    record.m_kind = static_cast<BYTE>(kind);
    record.m_code = code;
    record.m_values[0] = value1;
    record.m_values[1] = value2;
    record.m_values[2] = value3;
    record.m_values[3] = value4;
    if (text) {
        record.m_text = text;
    }
    // The record points into the archive's buffer instead of holding a copy of its own, so the
    // archive must stay alive and unchanged until Send returns.
    record.m_data = bytes.GetData();
    record.m_size = const_cast<CPDMemArchive&>(bytes).GetLength();
    m_channel.Send(record, priority);
}

// Returns 0 only while a received change is being applied. Otherwise it returns 1, even for an
// unknown code or when a missing document or record meant that nothing was sent.
int CDvRemoteView::OnDocumentEvent(int code, int param) {
    if (m_applying > 0) {
        return 0;
    }
    CPDDocument* document = GetCurrentDocument();
    // Stays 0 without a current document. Cases that need a document test the pointer, not this
    // id.
    DWORD documentId = document ? static_cast<DWORD>(document->GetDocumentId()) : 0;
    switch (code) {
    case kEvTitleOrder:
        SendTitleOrder();
        break;
    case kEvTimedAdvance:
        SendTimedAdvance();
        break;
    case kEvZoomChanged:
        SendZoomChanged(param);
        break;
    case kEvPageShown:
        if (document) {
            SendPageShown(documentId, param, true);
        }
        break;
    case kEvPresenterPage:
        if (document) {
            SendPresenterPage(documentId, param);
        }
        break;
    case kEvDocumentShared:
        if (document) {
            SendDocument(documentId);
        }
        break;
    case kEvPageAdded:
        // The range is checked before the cast because a WORD would wrap: 65536 would publish page
        // 0.
        if (document && param >= 0 && param <= 0xFFFF) {
            PublishNewPage(documentId, static_cast<WORD>(param));
        }
        break;
    case kEvObjectAdded:
        // The object the document names; without its record, the last of the page's
        // current table.
        if (const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr) {
            SendObjectAdded(record->page, kEventPriority, record->object, documentId);
        } else if (CPDPageObjectStore* store = document ? document->FindPageObjectStore(param) : nullptr) {
            CPDObjectTable* table = store->GetCurrentTable();
            // The fallback takes the newest entry by position: with three objects in the table it
            // sends entry 2. An empty table sends nothing.
            if (table && table->GetObjectCount() > 0) {
                SendObjectAdded(param, kEventPriority, table->GetEntry(table->GetObjectCount() - 1)->object,
                                documentId);
            }
        }
        break;
    case kEvObjectRemoved:
        // Told before the object goes, with the object; the user's own pointer leaves the
        // others' pages this way too.
        if (const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr) {
            // There is no fallback as there is for an added object: without the record nothing
            // tells which object is going.
            SendObjectRemoved(record->page, record->object, documentId);
        }
        break;
    case kEvFaxNotice:
        SendFaxNotice(static_cast<DWORD>(param));
        break;
    // Here param is the page whose objects were cleared. No object is named, so the message holds
    // only the page and the document.
    case kEvStoreCleared: {
        CPDPageObjectPdu message;
        message.m_action = kObjectActionClear;
        message.m_page = static_cast<DWORD>(param);
        message.m_documentId = documentId;
        Queue(message, kEventPriority, 0, nullptr, 0, kRecStoreCleared, documentId, static_cast<DWORD>(param));
        break;
    }
    case kEvLooseCleared: {
        CPDLooseObjectPdu message;
        message.m_action = kLooseActionClear;
        message.m_documentId = documentId;
        Queue(message, kEventPriority, 0, nullptr, 0, kRecLooseCleared, documentId);
        break;
    }
    case kPDEventBuildPosition:
        // The presenter's build position: the others' pages follow it.
        if (document) {
            const PDBuildPositionRecord& position = document->GetLastBuildPosition();
            // The build type becomes the command's action, key and step its first two values. The
            // last value is 0, which addresses everyone instead of the meeting host.
            SendPageCommand(position.type, position.page, static_cast<DWORD>(position.documentId),
                            static_cast<DWORD>(position.key), static_cast<DWORD>(position.step), 0);
        }
        break;
    case kPDEventObjectMessage:
        // The document's own message, as it built it.
        if (const PDObjectMessageRecord* record = document ? document->GetObjectMessage() : nullptr) {
            CPDObjectPdu message;
            message.SetValues(record->action, record->a, record->b, record->c, 0);
            message.SetObject(record->target);
            // The record takes b before a, the reverse of their order in the message.
            Queue(message, kEventPriority, 0, nullptr, 0, kRecObjectMessage, record->b, record->a);
        }
        break;
    case kPDEventHiddenPages:
        if (const PDHiddenPageRecord* record = document ? document->GetHiddenPageRecord() : nullptr) {
            std::vector<WORD> pages;
            // Without a page array the list stays empty, and hiddenCount is then not used.
            if (record->pages) {
                pages.assign(record->pages.get(), record->pages.get() + record->hiddenCount);
            }
            SendPageVisibility(record->documentId, record->pageCount, static_cast<BYTE>(record->kind), pages);
        }
        break;
    case kPDEventLoadEnd:
        if (document) {
            CPDPageRequestPdu message;
            message.m_value = static_cast<DWORD>(param);
            message.m_documentId = documentId;
            // The encoded mark follows the session's state here, whereas the visibility, pointer
            // and timed advance messages set it unconditionally.
            if (IsDataEncoded()) {
                message.AddFlags(kPDPduBodyEncoded);
            }
            Queue(message, kLoadEndPriority, 0, nullptr, 0, kRecView, documentId);
        }
        break;
    case kEvFullScreenOn:
    case kEvFullScreenOff:
        // Both directions need a presenter with a document; leaving full screen also needs a
        // controller.
        if (IsPresenting() && document && (code == kEvFullScreenOn || m_controller)) {
            CPDViewCommandPdu message;
            message.m_action = code == kEvFullScreenOn ? kViewActionShowOn : kViewActionShowOff;
            int page = document->GetCurrentPageNumber();
            // A negative current page would turn into a huge DWORD, so the display page number
            // stands in for it.
            message.m_page = static_cast<DWORD>(page < 0 ? document->GetDisplayPageNumber() : page);
            message.m_documentId = documentId;
            Queue(message, kEventPriority, 0, nullptr, 0, kRecView);
        }
        break;
    case kEvClockSync:
        // Node 0 means that this participant has no node of its own yet, so there is nothing to
        // announce.
        if (m_enroll.ownNode != 0) {
            CPDPresenterPdu message(m_enroll.ownNode);
            // Own node in the constructor and 0 in m_node is the mirror image of the
            // presenter-taken message below, which passes 0 and puts its own node in m_node.
            message.m_node = 0;
            Queue(message, kEventPriority, kDvFixedTarget);
        }
        break;
    case kEvActivated:
        if (m_controller) {
            // The document is named by param and need not be the current one.
            SendDocumentActivation(static_cast<DWORD>(param), 0);
        }
        break;
    case kEvCleared: {
        CPDDocumentPdu message;
        message.m_action = kDocumentActionClear;
        message.m_documentId = static_cast<DWORD>(param);
        // Queued without a record kind, because RecordDocumentCleared writes the record for this
        // event.
        Queue(message, kEventPriority, 0);
        // A replay ends the document where the meeting did.
        RecordDocumentCleared(static_cast<DWORD>(param));
        break;
    }
    case kEvViewMoved:
    case kEvViewCheck: {
        CDvViewMove move;
        // Both view events look up the move by param and differ only in the message sent. If the
        // host knows no such move, nothing goes out.
        if (m_controller && m_sharingHost && m_sharingHost->GetViewMove(param, &move)) {
            if (code == kEvViewMoved) {
                SendViewMoved(move);
            } else {
                SendViewCheck(move);
            }
        }
        break;
    }
    case kEvPresenterTaken:
        if (m_controller) {
            CPDPresenterPdu message(0);
            message.m_node = m_enroll.ownNode;
            Queue(message, kEventPriority, 0, nullptr, 0, kRecView);
            // The local presenter changes at once, whether or not the message could be queued, so
            // code running after this event already sees the new node.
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

// Only the timed advance goes straight to OnDocumentEvent; the base class handles the other codes.
// The advance is reported as unhandled while a received change is being applied.
bool CDvRemoteView::OnEvent(int code, int param) {
    return code == kEvTimedAdvance ? OnDocumentEvent(code, param) != 0 : CDvViewBase::OnEvent(code, param);
}

// Sends the whole list in title order rather than the one move that changed it, so the order of
// AddDocument calls is the content. With no titles an empty list still goes out.
void CDvRemoteView::SendTitleOrder() {
    if (!m_controller || !m_app) {
        return;
    }
    CPDDocumentListPdu message;
    for (int i = 0; i < m_app->GetTitleCount(); ++i) {
        message.AddDocument(m_app->GetTitleDocumentAt(i));
    }
    Queue(message, kEventPriority, 0);
}

void CDvRemoteView::SendTimedAdvance() {
    DWORD documentId = 0;
    bool running = false;
    WORD seconds = 0;
    BYTE flag = 0;
    // GetAdvanceToShare fills all four values, and a false result means there is no advance to
    // share. The document it names need not be the current one.
    if (!m_controller || !m_app || !m_app->GetAdvanceToShare(documentId, running, seconds, flag)) {
        return;
    }
    CPDAutoAdvancePdu message;
    message.m_action = running ? kAdvanceOn : kAdvanceOff;
    message.m_setting1 = seconds;
    message.m_setting2 = flag;
    message.m_documentId = documentId;
    message.AddFlags(kPDPduBodyEncoded);
    // While recording, the document's every page goes into the recording first.
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    // The pages must be sent before the message is queued, since the flags tell receivers that the
    // recording holds the whole document. They are set only when SendAllPages succeeds.
    if (IsRecordingChannelOn() && document && document->SendAllPages(this, 1)) {
        message.m_sharingFlags = kActivatedAllPagesFlags;
    }
    Queue(message, kEventPriority, 0, nullptr, 0, kRecView, documentId);
}

// One float carries either of two things: a nonzero view mode wins and goes as its number, so mode
// 2 becomes 2.0; with mode 0 the page's own zoom goes, such as 1.5.
float CDvRemoteView::SharedZoom(const CPDDocument& document, int page) {
    const int setting = document.GetViewModeSetting();
    return setting != 0 ? static_cast<float>(setting) : document.GetPageZoomState(page).m_zoom;
}

void CDvRemoteView::SendZoomChanged(int page) {
    CPDDocument* document = GetCurrentDocument();
    if (!document) {
        return;
    }
    CPDViewCommandPdu message;
    message.m_action = kViewActionZoomState;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = static_cast<DWORD>(document->GetDocumentId());
    // Two values of no use here, then the zoom.
    BYTE trailing[12] = {};
    const float zoom = SharedZoom(*document, page);
    // The zoom fills bytes 8 to 11 of the 12; the first eight stay zero. Copying with memcpy
    // avoids an unaligned float write into the byte array.
    std::memcpy(trailing + 8, &zoom, sizeof zoom);
    Queue(message, kEventPriority, 0, trailing, sizeof trailing, kRecView, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

void CDvRemoteView::SendPresenterPage(DWORD documentId, int page) {
    // The presenter's own turn: no bit 31.
    SendPageShown(documentId, page, false);
}

// Sends a page turn, or holds it back when the page's own data has not gone out yet. With shown
// set it needs a controller and marks the page number with kDvPageNoAdvance; without it, as for
// the presenter's own turn, neither applies. An early return leaves m_pageStepMarker set for the
// next turn.
void CDvRemoteView::SendPageShown(DWORD documentId, int page, bool shown, DWORD destination) {
    if (m_applying > 0 || (shown && !m_controller)) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document) {
        return;
    }
    // A document whose pages the others fetch on demand offers the page's data first.
    if (document->m_shareResourceTables && page >= 0 && page <= 0xFFFF) {
        AnnouncePageData(documentId, static_cast<WORD>(page));
    }
    // The page goes out even before its page object is loaded: the others show it as it
    // comes (its size is then 0 by 0).
    {
        CPDPagePdu message;
        message.m_action = kPageActionShow;
        message.m_page = static_cast<DWORD>(page) | (shown ? kDvPageNoAdvance : 0);
        message.m_documentId = documentId;
        CPDPage* current = document->GetCurrentPage();
        if (CPDPageHeader* header = current ? current->GetHeader() : nullptr) {
            // Going through WORD keeps the upper half zero: a size of -1 would go as 0xFFFF, not
            // 0xFFFFFFFF.
            message.m_a = static_cast<DWORD>(static_cast<WORD>(header->GetWidth()));
            message.m_b = static_cast<DWORD>(static_cast<WORD>(header->GetHeight()));
        }
        message.m_value = m_pageStepMarker;
        // While recording, the presenter's page goes into the recording with it, and the
        // others mark what the recording holds.
        if (m_channel.IsStarted() && IsPresenting()) {
            if (shown) {
                // The activation is recorded before the page, so that a replay has the right
                // document in front when the page turn comes.
                RecordDocumentActivation(documentId, true, false);
                RecordPage(documentId, page, true, true);
                message.m_sharingFlags = (m_channel.GetFlags() & kDvChannelAllPages) ? kActivatedAllPagesFlags
                                                                                     : kActivatedPageFlags;
            } else {
                // The presenter's own turn records the page without an activation, and its flags
                // name the page alone even if the channel takes all pages.
                RecordPage(documentId, page, false, true);
                message.m_sharingFlags = kActivatedPageFlags;
            }
        }
        // A later turn, to the same participant or to everyone, replaces a turn still held back.
        std::erase_if(m_heldShows, [destination](const CDvHeldShow& held) {
            // Destination 0 clears all held turns. A turn to node 7 clears only those held for
            // node 7; one held for everyone stays.
            return destination == 0 || held.destination == destination;
        });
        // A turn that overtook its page would point receivers at a page they do not have yet.
        if (page >= 0 && page <= 0xFFFF && IsPageKeptBack(documentId, static_cast<WORD>(page), destination)) {
            CPDMemArchive ar;
            if (message.Write(ar, nullptr, kPDPduWriteLatest)) {
                const BYTE* bytes = ar.GetData();
                // The turn is kept as finished bytes, so the size, step marker and sharing flags
                // are those of this moment, not of the later release.
                m_heldShows.push_back({documentId, static_cast<WORD>(page), destination, kEventPriority,
                                       std::vector<BYTE>(bytes, bytes + ar.GetLength())});
            }
        } else {
            Queue(message, kEventPriority, destination);
        }
    }
    // The marker goes out once after a forward step of key navigation.
    m_pageStepMarker = 0;
}

// Writes the object first and wraps it in a message afterwards; if the object cannot be written,
// nothing goes out. Pointers take the loose object message, other types the page object message,
// both with the object's bytes trailing.
void CDvRemoteView::SendObjectAdded(int page, WORD priority, CPDObject* object, DWORD documentId) {
    if (m_applying > 0 || !object) {
        return;
    }
    // While the session encodes, the record goes as an encoded record.
    const bool encodes = IsDataEncoded();
    CPDMemArchive record;
    if (!(encodes ? object->WriteEncoded(record, kPDModeByDocument) : object->Write(record, kPDModeByDocument))) {
        return;
    }
    if (object->GetType() == kPointerType) {
        CPDLooseObjectPdu message;
        message.m_action = kLooseActionAdd;
        // The mark has to match how the record above was written, so both use the one value of
        // encodes.
        message.MarkEncoded(encodes);
        message.m_key = object->GetKey();
        message.m_documentId = documentId;
        message.m_owner = object->GetOwnerId();
        message.m_page = static_cast<DWORD>(page);
        Queue(message, priority, 0, record.GetData(), record.GetLength(), kRecPointerAdded, documentId,
              static_cast<DWORD>(page));
        return;
    }
    CPDPageObjectPdu message;
    message.m_action = kObjectActionAdd;
    message.MarkEncoded(encodes);
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_key = object->GetKey();
    message.m_owner = object->GetOwnerId();
    Queue(message, priority, 0, record.GetData(), record.GetLength(), kRecObjectAdded, documentId,
          static_cast<DWORD>(page));
}

// Only the key, owner, page and document go out, not the object's bytes. They are read from the
// object during this call, so it must still exist.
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
        Queue(message, kEventPriority, 0, nullptr, 0, kRecPointerRemoved, documentId, static_cast<DWORD>(page));
        return;
    }
    CPDPageObjectPdu message;
    message.m_action = kObjectActionRemove;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_key = object->GetKey();
    message.m_owner = object->GetOwnerId();
    Queue(message, kEventPriority, 0, nullptr, 0, kRecObjectRemoved, documentId, static_cast<DWORD>(page));
}

// Shares the pointer's position on the active document. Without a document from the sharing host
// the view's own is used; with neither, the message keeps its default document and page.
void CDvRemoteView::SendPointer(int x, int y, bool shown) {
    if (!m_controller) {
        return;
    }
    CPDPointerPdu message;
    message.m_action = shown ? kPointerShown : kPointerHidden;
    CPDDocBase* active = m_sharingHost ? m_sharingHost->GetActiveDocument() : nullptr;
    if (!active) {
        active = m_document;
    }
    if (active) {
        message.m_documentId = static_cast<DWORD>(active->GetDocumentId());
        message.m_page = static_cast<DWORD>(active->GetCurrentPageNumber());
    }
    // A hidden pointer has no position, so both coordinates are all ones rather than 0, which
    // would be a real point.
    message.m_x = shown ? static_cast<DWORD>(x) : 0xFFFFFFFFu;
    message.m_y = shown ? static_cast<DWORD>(y) : 0xFFFFFFFFu;
    message.AddFlags(kPDPduBodyEncoded);
    Queue(message, kEventPriority, 0, nullptr, 0, shown ? kRecPointerShown : kRecPointerHidden, message.m_documentId,
          message.m_page);
}

// Shares a page's rotation. It calls QueueOutgoing and Record itself because Queue passes on only
// two record values and this record needs four. The last argument, value, reaches the recording
// but not the message.
void CDvRemoteView::SendPageUpdate(DWORD documentId, int page, int rotation, int value) {
    if (!m_controller) {
        return;
    }
    CPDPagePdu message;
    message.m_action = kPageActionRotate;
    message.m_page = static_cast<WORD>(page);
    message.m_documentId = documentId;
    // Cut to 16 bits, so a rotation of -90 goes out as 65446; the record below cuts it the same
    // way.
    message.m_value = static_cast<WORD>(rotation);
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return;
    }
    QueueOutgoing(ar.GetData(), ar.GetLength(), kEventPriority, 0, true);
    Record(ar, message.GetPduType(), kRecRotated, kEventPriority, documentId, static_cast<DWORD>(page),
           static_cast<WORD>(rotation), static_cast<WORD>(value));
}

// Makes a document the active one for one participant or for everyone, and drops held page turns
// that would undo it. The flag only affects the recording; the message's own value is always 0.
void CDvRemoteView::SendDocumentActivation(DWORD documentId, int flag, DWORD destination) {
    CPDDocumentPdu message;
    message.m_action = kDocumentActionActivate;
    message.m_documentId = documentId;
    message.m_value = 0;
    // Without an explicit destination the activation goes to m_replyNode, and if that is 0 too, to
    // everyone.
    const DWORD to = destination ? destination : m_replyNode;
    // A turn still held back to another document would take those it goes to off this one.
    std::erase_if(m_heldShows, [documentId, to](const CDvHeldShow& held) {
        // Turns within the activated document survive. When everyone is addressed, all turns of
        // other documents go; when one node is, only those held for that node.
        return held.documentId != documentId && (to == 0 || held.destination == to);
    });
    // A presenter's activation goes into the recording, and its message carries the
    // recorded state and page.
    if (IsRecordingChannelOn() && IsPresenting()) {
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
        // An unknown document gives a page of all ones, which cannot be mistaken for page 0.
        message.m_page = document ? static_cast<DWORD>(document->GetCurrentPageIndex()) : 0xFFFFFFFFu;
        RecordDocumentActivation(documentId, true, flag != 0);
        // Likewise the held page-shown record of another document: a replay stays on this one.
        if (m_heldPageRecord && m_heldPageRecord->documentId != documentId) {
            m_heldPageRecord.reset();
        }
        // The flags tell receivers how much the recording holds: the whole document if the channel
        // takes all pages, else just the page.
        message.m_sharingFlags = (m_channel.GetFlags() & kDvChannelAllPages) ? kActivatedAllPagesFlags
                                                                             : kActivatedPageFlags;
    }
    Queue(message, kEventPriority, to);
}

// Builds a page command from single values and, unlike QueuePageCommand, stays silent while a
// received change is being applied.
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
    // The last value doubles as the address: 0xFFFFFFFF sends the command to the fixed target, any
    // other value to everyone.
    Queue(message, kEventPriority, c == 0xFFFFFFFFu ? kDvFixedTarget : 0, nullptr, 0, kRecPageCommand, documentId,
          static_cast<DWORD>(page));
}

void CDvRemoteView::QueuePageCommand(const DWORD fields[6]) {
    // The document's own steps: as a page command of the view, to the meeting host when the
    // last value says so, and into the recording.
    CPDPageCommandPdu message(fields);
    // Document and page for the record are read back from the message, since the caller gives only
    // the raw array.
    Queue(message, kEventPriority, message.m_c == 0xFFFFFFFFu ? kDvFixedTarget : 0, nullptr, 0, kRecPageCommand,
          message.m_documentId, message.m_page);
}

// Sends the complete list of pages with the document's page count, not a change against an earlier
// list. An empty list is sent as well, with a count of 0.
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
    // Goes out under its own priority, unlike the other senders here, which use the event
    // priority.
    Queue(message, kVisibilityPriority, 0, nullptr, 0, kRecView, documentId);
}
