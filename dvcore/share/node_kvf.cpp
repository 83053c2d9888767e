// The rich-media node: decisions, files, private values and what the component is told.
#include "node_kvf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "clock_sync.h"
#include "comm.h"
#include "data_trans.h"
#include "doc_base.h"
#include "document_nodes.h"
#include "file_transfer.h"
#include "object_table.h"
#include "object_factory.h"
#include "pdu.h"
#include "remote_view.h"
#include "share_buffer.h"
#include "share_globals.h"
#include "../document/document.h"

namespace {

constexpr DWORD kKvfRefused = 0x80000008u;
constexpr DWORD kKvfReportMs = 1000;
constexpr DWORD kKvfCompletionCode = 12;
constexpr DWORD kKvfCompletionKind = 9;

// Borrowed pointer, null until an environment is set; each use below tests it first, so a node
// also works without a viewer behind it.
IPDKVFEnvironment* g_kvfEnvironment = nullptr;
CPDKVFCompletionReports g_kvfCompletions;
// Raw pointers to nodes whose completion report is still due. A node stands here at most once, and
// its destructor takes it out so the timer cannot reach a dead node.
std::vector<CPDNodeKVF*> g_kvfWaitingNodes;
UINT_PTR g_kvfReportTimer = 0;

void CALLBACK KvfReportTimerProc(HWND, UINT, UINT_PTR, DWORD) { CPDNodeKVF::ReportCompletions(GetTickCount()); }

// The timer has no window, so the id SetTimer returned is the only handle to it; zero means none
// is running.
void KvfStopReportTimer() {
    if (g_kvfReportTimer) {
        KillTimer(nullptr, g_kvfReportTimer);
        g_kvfReportTimer = 0;
    }
}

// A component lives on the page the document shows.
CPDObject* MakeComponent(CPDDocBase* doc, WORD type, BYTE, BYTE) {
    if (!doc || doc->GetCurrentPageNumber() < 0) {
        return nullptr;
    }
    // Under the node of its page, made on the first component of the page, when the
    // document is in the tree.
    CPDNodeBase* parent = nullptr;
    // The parent stays null when the document is of another class or has no node, and the
    // component is still made. If the document has a node but the page's cannot be had, making it
    // fails instead.
    if (CPDNodeDocument* node = PDGetDocumentNode(dynamic_cast<CPDDocument*>(doc))) {
        parent = node->GetPageNode(doc->GetCurrentPageNumber());
        if (!parent) {
            return nullptr;
        }
    }
    return new (std::nothrow) CPDNodeKVF(type, parent);
}

}  // namespace

void PDSetKVFEnvironment(IPDKVFEnvironment* environment) { g_kvfEnvironment = environment; }

IPDKVFEnvironment* PDGetKVFEnvironment() { return g_kvfEnvironment; }

// The match is exact and the result is the table index plus one: "OrvaneFlh" at index 2 gives 3. A
// name not in the table gives 255, so reordering the table changes the kinds.
int PDKVFKindOfType(const std::string& typeName) {
    static const char* const kinds[] = {"OrvaneAud", "OrvaneVdo", "OrvaneFlh", "OrvaneRcd", "OrvaneWeb"};
    for (int i = 0; i < 5; ++i) {
        if (typeName == kinds[i]) {
            return i + 1;
        }
    }
    return 255;
}

CPDNodeKVF::CPDNodeKVF(WORD type, CPDNodeBase* parent) : CPDNodeBase(parent) { m_header.m_type = type; }

CPDNodeKVF::~CPDNodeKVF() {
    auto& nodes = g_kvfWaitingNodes;
    // The waiting list and the completion register are cleared together, and the shared timer
    // stops when this was the last node waiting.
    if (std::find(nodes.begin(), nodes.end(), this) != nodes.end()) {
        nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
        g_kvfCompletions.Forget(GetNodeID());
        if (nodes.empty()) {
            KvfStopReportTimer();
        }
    }
    // Only a real component is deactivated here, as a placeholder never was activated.
    // ForgetComponent follows in either case and must come last, because it ends the site that
    // deactivation still needs.
    if (m_active && g_kvfEnvironment && m_placeholderKind == kPDKVFShowComponent) {
        g_kvfEnvironment->DeactivateComponent(*this);
    }
    if (g_kvfEnvironment) {
        g_kvfEnvironment->ForgetComponent(*this);
    }
}

void CPDNodeKVF::SetTypeName(const std::string& name) {
    // One byte is kept back for the terminator, so the copy of size plus one fits the fixed array
    // in the record. The kind is taken from the shortened name, keeping all three in agreement.
    m_typeName = name.substr(0, sizeof m_info.m_typeName - 1);
    std::memcpy(m_info.m_typeName, m_typeName.c_str(), m_typeName.size() + 1);
    m_kind = PDKVFKindOfType(m_typeName);
}

int CPDNodeKVF::GetKind() { return m_kind; }

// The class has several bases, so each cast may shift the pointer. The caller must cast the result
// back to exactly the base named by the kind asked for. For an unknown kind, out is left
// untouched.
bool CPDNodeKVF::QueryNode(int kind, void** out) {
    if (!out) {
        return false;
    }
    if (kind == kPDQueryNode) {
        *out = static_cast<CPDNodeBase*>(this);
        return true;
    }
    if (kind == kPDQueryKvfObject) {
        *out = static_cast<CPDObject*>(this);
        return true;
    }
    return false;
}

bool CPDNodeKVF::SessionActive() const {
    CDvRemoteView* view = PDGetSharingView();
    return view && view->GetSessionState() != 0;
}

// The notice and the pointers in it belong to the caller, and a node without a listener drops the
// notice silently.
void CPDNodeKVF::Tell(int operation, const PDKVFNotice& notice) {
    if (m_notify) {
        m_notify->Notify(operation, notice);
    }
}

// Sends an option and a room with no item: the id is 0 and there are no bytes. It fails when the
// node has no data layer.
bool CPDNodeKVF::SetPublicData(DWORD option, DWORD room) {
    CPDDataTrans* trans = GetDataTrans();
    return trans && trans->SetPublicData(option, room, 0, nullptr, 0, nullptr, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

bool CPDNodeKVF::SetPrivateData(DWORD option, DWORD room) {
    CPDDataTrans* trans = GetDataTrans();
    return trans && trans->SetPrivateData(option, room, 0, nullptr, 0, nullptr, 0);
}

void CPDNodeKVF::OnSetPresenter(bool presenter) {
    PDKVFNotice notice;
    // The role travels as 1 for the presenter and 2 for everyone else, so 0 is not a role here.
    notice.value = presenter ? 1 : 2;
    Tell(kPDKVFNotifyRole, notice);
    if (presenter) {
        SetPrivateData(kPDOptActivated, kPDRoomComponent);
    }
}

void CPDNodeKVF::OnHostJoined(int value) {
    if (value) {
        OnActive();
    }
}

void CPDNodeKVF::OnActive() {
    const bool online = !g_kvfEnvironment || g_kvfEnvironment->IsOnline();
    // Online, a session must be running; offline, activation goes ahead without one. An active
    // node returns at once, so repeated calls do not open the component twice.
    if ((online && !SessionActive()) || m_active) {
        return;
    }
    CPDNodeBase::OnActive();
    const bool modeOne = PDGetAppMode() == 1;
    if (!modeOne) {
        // The choice between component and placeholder is made once and kept, because OnInactive
        // and the destructor use it to undo the right one. A size of -1 means not yet known, and
        // the environment is asked for it.
        if (!m_firstActivated) {
            const int limit = g_kvfEnvironment ? g_kvfEnvironment->GetSizeLimit() : -1;
            const bool registered = g_kvfEnvironment && g_kvfEnvironment->IsRegistered(m_typeName);
            const int64_t size =
                m_fileSize != -1 || !g_kvfEnvironment ? m_fileSize : g_kvfEnvironment->GetObjectFileSize(*this);
            m_placeholderKind = PDDecidePlaceholderKind(limit, registered, size);
        }
        if (m_placeholderKind != kPDKVFShowComponent) {
            if (g_kvfEnvironment) {
                g_kvfEnvironment->ShowPlaceholder(*this, m_placeholderKind);
            }
            // When activation fails m_active stays false, so a later OnActive passes the guard
            // above and tries again.
            m_active = true;
        } else if (g_kvfEnvironment && g_kvfEnvironment->ActivateComponent(*this)) {
            m_active = true;
        } else {
            CDvRemoteView* view = PDGetSharingView();
            if (view && view->GetChannel().IsPlayback()) {
                if (CPDDataTrans* trans = GetDataTrans()) {
                    trans->SetPublicData(0, 0, 0, nullptr, 0, nullptr, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
                }
            }
        }
    }
    if (!m_firstActivated) {
        CDvRemoteView* view = PDGetSharingView();
        PDRequestCurrentContent(*this, view && view->GetChannel().IsPlayback(), modeOne);
        // From here SetKeyValue queues its values instead of sending them, until OnNodeMessage
        // sees the full private list.
        m_waitingForList = true;
    }
    // Files that were complete before activation are replayed, so the component hears of them too.
    // A file at 500 of 500 bytes is reported, one at 499 is not.
    if (CPDDataTrans* trans = GetDataTrans()) {
        for (CPDFileRecord* record : trans->GetFileRecords()) {
            if (record->m_transferred >= record->m_fileSize) {
                OnFileProgress(*record);
            }
        }
    }
    // Set last, since the steps above use it to tell the first activation from later ones.
    m_firstActivated = true;
}

void CPDNodeKVF::OnInactive() {
    if (!m_active) {
        return;
    }
    CPDNodeBase::OnInactive();
    if (PDGetAppMode() != 1 && g_kvfEnvironment) {
        // Mirrors OnActive: whichever of the two was shown is taken away. The kind itself is kept
        // for the next activation.
        if (m_placeholderKind == kPDKVFShowComponent) {
            g_kvfEnvironment->DeactivateComponent(*this);
        } else {
            g_kvfEnvironment->HidePlaceholder(*this);
        }
    }
    m_active = false;
}

// Only the window goes; this method leaves m_active as it is, so deactivation can still follow.
void CPDNodeKVF::OnDestroy() {
    CPDNodeBase::OnDestroy();
    if (PDGetAppMode() != 1 && m_active && g_kvfEnvironment) {
        g_kvfEnvironment->DestroyComponentWindow(*this);
    }
}

void CPDNodeKVF::OnDraw(void* drawContext, BOOL sortView) {
    CPDNodeBase::OnDraw(drawContext, sortView);
    // The context is a pointer to an HDC, not the HDC itself, and is read through once.
    HDC dc = drawContext ? *static_cast<HDC*>(drawContext) : nullptr;
    if (PDGetAppMode() == 1 || !dc) {
        return;
    }
    if (sortView) {
        PDDrawObjectFrame(dc, m_info.m_rect);
    } else if (g_kvfEnvironment) {
        g_kvfEnvironment->DrawComponent(*this, dc, m_info.m_rect);
    }
}

void CPDNodeKVF::OnSetObjectTable(void* table) {
    if (table) {
        static_cast<CPDObjectTable*>(table)->AddObject(this);
    }
}

void CPDNodeKVF::ForwardToComponent(int first, int second) {
    PDKVFNotice notice;
    notice.id = static_cast<DWORD>(first);
    notice.value = static_cast<DWORD>(second);
    Tell(kPDKVFNotifyForward, notice);
}

void PDDrawObjectFrame(HDC dc, const RECT& pageRect) {
    if (!dc) {
        return;
    }
    RECT frame = pageRect;
    // The page's y values grow downwards; a DC whose y axis points up takes them negated.
    POINT axis[2] = {{0, 0}, {0, 1}};
    // Two logical points one unit apart show the axis direction: if the second lands higher on the
    // device, y points up. A top of 100 and bottom of 400 then become -100 and -400.
    if (LPtoDP(dc, axis, 2) && axis[1].y < axis[0].y) {
        frame.top = -pageRect.top;
        frame.bottom = -pageRect.bottom;
    }
    constexpr LONG kInset = 30;
    constexpr LONG kLongest = 60;
    // Works whichever edge is larger, as negated y values arrive in reverse. From -100 and -400
    // the span is 300 and the step -30, giving -130 and -370. A span of 60 is left alone, while 61
    // shrinks to 1, so the edges never cross.
    auto inset = [](LONG& low, LONG& high) {
        const LONG span = high > low ? high - low : low - high;
        if (span > kLongest) {
            const LONG step = high > low ? kInset : -kInset;
            low += step;
            high -= step;
        }
    };
    inset(frame.left, frame.right);
    inset(frame.top, frame.bottom);
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    // The caller's pen is put back; the black pen is a stock object and needs no deletion.
    SelectObject(dc, old);
}

void CPDNodeKVF::OnDownloadSize(double& downloaded, double& total) {
    // Adds to the caller's figures rather than setting them, so one pair can be passed through
    // many nodes to get a total.
    downloaded += m_downloaded;
    total += m_total;
}

void CPDNodeKVF::OnFileProgress(const CPDFileRecord& record) {
    // The pair holds the file reported last, and the page is refreshed only when it changes. The
    // component is told below in every case.
    if (record.m_transferred != m_downloaded || record.m_fileSize != m_total) {
        m_downloaded = record.m_transferred;
        m_total = record.m_fileSize;
        // The page shows how far its objects' files have come.
        if (IPDKVFEnvironment* environment = PDGetKVFEnvironment()) {
            environment->UpdatePageProgress(*this);
        }
    }
    if (PDGetAppMode() == 1 && m_downloaded >= m_total) {
        // Several complete files, or a repeated notice, still give one pending report. Once that
        // report is taken off the list the node can register again.
        if (std::find(g_kvfWaitingNodes.begin(), g_kvfWaitingNodes.end(), this) == g_kvfWaitingNodes.end()) {
            g_kvfWaitingNodes.push_back(this);
            g_kvfCompletions.Register(GetNodeID(), GetTickCount());
        }
        // One timer serves all waiting nodes. If SetTimer fails the id stays zero, and the next
        // completion tries again.
        if (!g_kvfReportTimer) {
            g_kvfReportTimer = SetTimer(nullptr, 0, kKvfReportMs, &KvfReportTimerProc);
        }
    }
    PDKVFNotice notice;
    notice.id = record.m_fileId;
    notice.file = &record;
    notice.value = m_downloaded;
    notice.length = m_total;
    Tell(kPDKVFNotifyFile, notice);
}

void CPDNodeKVF::ReportCompletions(DWORD now) {
    g_kvfCompletions.Tick(now, [](DWORD id) {
        auto& nodes = g_kvfWaitingNodes;
        auto found = std::find_if(nodes.begin(), nodes.end(), [&](CPDNodeKVF* n) { return n->GetNodeID() == id; });
        if (found == nodes.end()) {
            return;
        }
        CPDNodeKVF* node = *found;
        // Removed before the session is tested, so a report that falls due without a session is
        // dropped, not retried.
        nodes.erase(found);
        CDvRemoteView* view = PDGetSharingView();
        if (!node->SessionActive() || !view) {
            return;
        }
        // Three 32-bit little-endian words at offsets 0, 4 and 8: the code 12, the kind 9 and this
        // participant's own node. Receivers depend on this order.
        BYTE message[12];
        const DWORD fields[3] = {kKvfCompletionCode, kKvfCompletionKind, view->GetSelfNodeData()};
        for (int i = 0; i < 3; ++i) {
            PDPutLE32(message + 4 * i, fields[i]);
        }
        const DWORD presenter = view->GetPresenterNode();
        // A presenter of 0xFFFFFFFF means there is none, and the target then becomes 0.
        node->SendStamped(message, sizeof message, presenter == 0xFFFFFFFFu ? 0 : presenter);
    });
    // Tested after Tick, when the due entries have been handled, so the timer runs only while
    // something is waiting.
    if (g_kvfCompletions.Empty()) {
        KvfStopReportTimer();
    }
}

bool CPDNodeKVF::IsCompletionTimerRunning() { return g_kvfReportTimer != 0; }

// Single codes are tested first, then ranges of 99 codes. In the public and private ranges the
// distance from the base is the option; the block range reads the option from the message. The
// result is 0 on every path.
int CPDNodeKVF::OnNodeMessage(PDNodeMessage* message) {
    if (!message) {
        return 0;
    }
    const DWORD code = message->code;
    PDKVFNotice notice;
    if (code == kPDMsgFileProgress) {
        if (message->file) {
            OnFileProgress(*message->file);
        }
    } else if (code == kPDMsgBlockArrived) {
        notice.id = message->dataId;
        notice.data = message->data;
        notice.length = message->dataLength;
        Tell(kPDKVFNotifyBlockArrived, notice);
    } else if (code == 200 + kPDNodeValueStamped && message->receiver) {
        BYTE stamp[kPDClockStampSize];
        const BYTE* blob = nullptr;
        DWORD length = 0;
        // The stamp must be read before the blob, as the receiver hands out fields in sequence.
        // Its first byte and the 64-bit time after it go to the delay calculation, and a short
        // message is dropped without a notice.
        if (message->receiver->Read(stamp, kPDClockStampSize) && message->receiver->ReadBlob(blob, length)) {
            notice.data = blob;
            notice.length = length;
            notice.sender = message->sender;
            // How long the message was under way, by the sender's synchronised clock.
            notice.value = static_cast<DWORD>(PDGetStampDelay(stamp[0], PDGetLE64(stamp + 1)));
            Tell(kPDKVFNotifyStamped, notice);
        }
    } else if (code >= kPDMsgBlockInfo && code < kPDMsgBlockInfo + 99) {
        for (DWORD i = 0; message->blocks && i < message->count; ++i) {
            notice.id = message->blocks[i].dataId;
            notice.data = message->blocks[i].info;
            notice.length = message->blocks[i].infoLength;
            if (message->option == kPDOptRemoved) {
                Tell(kPDKVFNotifyBlockRemoved, notice);
            } else if (message->option == kPDOptSet || message->option == kPDOptFullList) {
                Tell(message->option == kPDOptSet ? kPDKVFNotifyBlockInfo : kPDKVFNotifyBlockList, notice);
            }
        }
        // Stands outside the loop because a clearing message need not list any blocks.
        if (message->option == kPDOptCleared) {
            Tell(kPDKVFNotifyBlocksCleared, notice);
        }
    } else if (code >= kPDMsgPublicData && code < kPDMsgPublicData + 99) {
        const DWORD option = code - kPDMsgPublicData;
        for (DWORD i = 0; message->items && i < message->count; ++i) {
            notice.id = message->items[i].id;
            notice.data = message->items[i].data;
            notice.length = message->items[i].length;
            if (option == kPDOptComponent) {
                // Only the first item is passed on for this option, with the message's item count
                // as the value; the break skips the rest.
                notice.value = message->count;
                Tell(kPDKVFNotifyItemNotice, notice);
                break;
            }
            if (option == kPDOptSet || option == kPDOptFullList) Tell(kPDKVFNotifyItemSet, notice);
            if (option == kPDOptRemoved) Tell(kPDKVFNotifyItemRemoved, notice);
        }
        if (option == kPDOptCleared) {
            notice.value = message->count;
            Tell(kPDKVFNotifyItemsCleared, notice);
        }
    } else if (code >= kPDMsgPrivateData && code < kPDMsgPrivateData + 99) {
        const DWORD option = code - kPDMsgPrivateData;
        if (option != kPDOptSet && option != kPDOptFullList) {
            return 0;
        }
        for (DWORD i = 0; message->items && i < message->count; ++i) {
            const PDNodeItem& item = message->items[i];
            // In private data the item's id names the owner and the message's dataId is the key,
            // the reverse of what the public branch might suggest. An item the store does not take
            // produces no notice.
            if (!m_values.TakeItem(item.id, message->dataId, item.data, item.length)) {
                continue;
            }
            notice.sender = item.id;
            notice.id = message->dataId;
            m_values.Get(item.id, message->dataId, &notice.value);
            notice.data = message->addedStart;
            // The added bytes belong to the whole message, so each item's notice carries the same
            // ones. The length is 0 if the start is missing or the end does not lie beyond it.
            notice.length = message->addedStart && message->addedEnd > message->addedStart
                                ? static_cast<DWORD>(message->addedEnd - message->addedStart)
                                : 0;
            Tell(kPDKVFNotifyPrivateValue, notice);
        }
        if (option == kPDOptFullList && m_waitingForList) {
            // The flag must fall before the replay, or SetKeyValue would queue each value again.
            // Values go out in the order they were set, so for a repeated key the last one wins.
            m_waitingForList = false;
            std::vector<std::pair<DWORD, DWORD>> queued;
            queued.swap(m_queued);
            for (const auto& [key, value] : queued) {
                SetKeyValue(key, value, nullptr, 0);
            }
        }
    }
    return 0;
}

bool CPDNodeKVF::OnWithdrawSharedData() {
    if (CPDDataTrans* trans = GetDataTrans()) {
        for (CPDFileRecord* record : trans->GetFileRecords()) {
            // The end id is exclusive: a first id of 10 and an end of 13 delete 10, 11 and 12.
            // Files this node is not sending are passed over.
            for (DWORD id = record->m_firstId; record->m_sending && id < record->m_endId; ++id) {
                CPDComm::DeleteSharedData(id);
            }
        }
        // Published blocks are deleted by their global id; the local data id means nothing to the
        // shared store call.
        for (const auto& [dataId, globalId] : trans->GetPublished()) {
            CPDComm::DeleteSharedData(globalId);
        }
    }
    return true;
}

DWORD CPDNodeKVF::SendStamped(const BYTE* data, DWORD length, DWORD target) {
    CPDDataTrans* trans = GetDataTrans();
    return trans && trans->SendNodeMessage(kPDNodeValueStamped, data, length, 2, target) ? 0 : kKvfRefused;
}

DWORD CPDNodeKVF::SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength) {
    CPDDataTrans* trans = GetDataTrans();
    return trans && trans->SendFile(fileId, path, info, infoLength) ? 0 : kKvfRefused;
}

DWORD CPDNodeKVF::SetKeyValue(DWORD key, DWORD value, const BYTE* added, DWORD addedLength) {
    // Until the full list has come, 0 means the value was accepted for later, not that it was
    // sent.
    if (m_waitingForList) {
        m_queued.emplace_back(key, value);
        return 0;
    }
    CPDDataTrans* trans = GetDataTrans();
    BYTE bytes[4];
    PDPutLE32(bytes, value);
    if (!trans || !trans->SetPrivateData(kPDOptSet, kPDRoomComponent, key, bytes, 4, added, addedLength)) {
        return kKvfRefused;
    }
    CDvRemoteView* view = PDGetSharingView();
    // Stored only after the data layer took the value, so a refusal leaves the local copy
    // unchanged. The owner is this participant's node, or 0 without a sharing view.
    m_values.Set(key, value, view ? view->GetSelfNodeData() : 0);
    return 0;
}

DWORD CPDNodeKVF::GetKeyValue(DWORD owner, DWORD key, DWORD* value) const {
    return m_values.Get(owner, key, value);
}

void PDRegisterShareClasses() {
    // Both types share one maker, which receives the type and stores it in the new object's
    // header.
    PDRegisterObjectMaker(kPDTypeComponent, MakeComponent);
    PDRegisterObjectMaker(kPDTypeComponentAlt, MakeComponent);
}
