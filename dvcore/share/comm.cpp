// Engine access, global ids, and the node-addressed envelope.
#include "comm.h"

#include <algorithm>
#include <cstring>

#include "pdu.h"
#include "remote_view.h"
#include "share_buffer.h"
#include "share_globals.h"

namespace {

// Holds one freed global id for reuse, and 0 means the slot is empty. FreeGlobalId fills it,
// AllocGlobalId empties it before asking the controller, and ResetSpareId drops it without giving
// the id back.
DWORD g_spareId = 0;

CDvEnrollParams* Params() {
    return PDGetEnrollParams();
}

}  // namespace

// Lays out an 8-byte header, the id count, the ids, the value and then the body. With a path of
// two ids the body starts at byte 8 + 4 + 8 + 4 = 24. Write errors are not reported here, so the
// caller must check Failed() before sending.
CPDUSender::CPDUSender(CPDNodePath& path, DWORD value, Body* body) {
    OutputDebugStringA("CPDUSender::CPDUSender");
    const BYTE header[4] = {kPDEnvelopeVersion, kPDEnvelopeHeaderLength, 0, PD_PDU_NODE_ENVELOPE};
    Write(header, sizeof(header));
    // The total-length field goes out as 0 and is not filled in later. ParseHeader reads it but
    // checks nothing against it.
    WriteDWord(0);
    WriteDWord(static_cast<DWORD>(path.Count()));
    for (int i = 0; i < path.Count(); ++i) {
        WriteDWord(path.At(i));
    }
    WriteDWord(value);
    if (body) {
        body->Write(*this);
    }
}

CPDUSender::~CPDUSender() {
    PDBufFree(m_buffer);
}

// Writes at m_position and moves it only on success. m_failed is never reset, so a chain of writes
// can ignore the single results and be judged once at the end through Failed().
bool CPDUSender::Write(const void* bytes, DWORD count) {
    if (!PDBufWriteAt(m_buffer, m_position, bytes, count)) {
        m_failed = true;
        return false;
    }
    m_position += count;
    return true;
}

bool CPDUSender::WriteDWord(DWORD value) {
    BYTE bytes[4];
    PDPutLE32(bytes, value);
    return Write(bytes, 4);
}

// A count of 0 writes just the four count bytes, so the pointer may then be null.
bool CPDUSender::WriteBlob(const void* bytes, DWORD count) {
    return WriteDWord(count) && (count == 0 || Write(bytes, count));
}

// Origin 1 is the current position, 2 the end, and any other value the start. The sum is made in
// 64 bits so that a negative offset cannot wrap, then clamped to the written bytes: with length
// 24, origin 2 and offset -30 give -6, which becomes 0.
void CPDUSender::Seek(int origin, int offset) {
    int64_t base = origin == 1 ? m_position : origin == 2 ? GetLength() : 0;
    int64_t target = std::clamp<int64_t>(base + offset, 0, GetLength());
    m_position = static_cast<DWORD>(target);
}

DWORD CPDUSender::GetLength() const {
    return PDBufLength(m_buffer);
}

// The bytes are borrowed and must outlive the receiver, as must any pointer taken by ReadBlob.
// Null data leaves all three pointers null, and every Read then fails.
CPDUReceiver::CPDUReceiver(const void* data, DWORD length)
    : m_start(static_cast<const BYTE*>(data)),
      m_end(m_start ? m_start + length : nullptr),
      m_cursor(m_start) {}

bool CPDUReceiver::Read(void* out, DWORD count) {
    // The count is compared with what is left instead of being added to the cursor, so a huge
    // count cannot carry the pointer past the end.
    if (!m_cursor || count > Left()) {
        return false;
    }
    if (count) {
        std::memcpy(out, m_cursor, count);
    }
    m_cursor += count;
    return true;
}

bool CPDUReceiver::ReadDWord(DWORD& value) {
    BYTE bytes[4];
    if (!Read(bytes, 4)) {
        return false;
    }
    value = PDGetLE32(bytes);
    return true;
}

bool CPDUReceiver::ReadWord(WORD& value) {
    BYTE bytes[2];
    if (!Read(bytes, 2)) {
        return false;
    }
    value = PDGetLE16(bytes);
    return true;
}

bool CPDUReceiver::ReadByte(BYTE& value) {
    return Read(&value, 1);
}

// Either takes the whole blob or nothing: when the announced length exceeds the remaining bytes,
// the cursor returns to before the count and both outputs stay untouched.
bool CPDUReceiver::ReadBlob(const BYTE*& bytes, DWORD& count) {
    const BYTE* mark = m_cursor;
    DWORD length = 0;
    if (!ReadDWord(length) || length > Left()) {
        m_cursor = mark;
        return false;
    }
    bytes = m_cursor;
    count = length;
    m_cursor += length;
    return true;
}

// Leaves the cursor at the first body byte of an envelope, where the node's handler goes on
// reading. Other codes also return true, but with path and value unset, so callers must look at
// GetCode(). Ids are appended to m_path, so parse once per receiver.
bool CPDUReceiver::ParseHeader() {
    m_cursor = m_start;
    if (!ReadByte(m_version)) {
        return false;
    }
    BYTE headerLength = 0;
    // Versions below kPDPduFirstLatestVersion have no header-length byte, which makes their header
    // 7 bytes instead of 8.
    if (m_version >= kPDPduFirstLatestVersion && !ReadByte(headerLength)) {
        return false;
    }
    if (!ReadByte(m_reserved) || !ReadByte(m_code) || !ReadDWord(m_totalLength)) {
        return false;
    }
    if (m_code != PD_PDU_NODE_ENVELOPE) {
        return true;
    }
    DWORD count = 0;
    if (!ReadDWord(count) || count > kPDNodePathMax) {
        return false;  // a path no tree here can have
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD id = 0;
        if (!ReadDWord(id)) {
            return false;
        }
        m_path.Append(id);
    }
    return ReadDWord(m_value);
}

IArmNodeController* CPDComm::GetNodeController() {
    return CDvRemoteView::GetNodeControllerGlobal();
}

// A target of 0 is replaced by the session's default destination. The controller answers 0 for
// success, hence the comparison at the end.
bool CPDComm::SendData(const void* data, DWORD length, int priority, DWORD target) {
    IArmNodeController* controller = GetNodeController();
    if (!controller) {
        return false;
    }
    CDvRemoteView::SetEncoding(false);
    if (target == 0) {
        target = Params()->defaultDestination;
    }
    return controller->SendData(Params()->sessionHandle, target, static_cast<uint32_t>(priority),
                                data, length, 0) == 0;
}

// Builds the node's path, wraps the body in an envelope and sends it. The envelope owns its
// buffer, which is freed when this returns. A null node sends a path without ids.
bool CPDComm::SendToNode(CPDNodeBase* node, DWORD value, CPDUSender::Body* body, int priority,
                         DWORD target) {
    CPDNodePath path;
    if (node) {
        node->BuildPath(path);
    }
    // A cut path would address another node.
    if (path.Overflowed()) {
        return false;
    }
    CPDUSender envelope(path, value, body);
    if (envelope.Failed()) {
        return false;
    }
    return SendData(envelope.GetData(), envelope.GetLength(), priority, target);
}

// Returns 0 on failure, so 0 is not a usable id. The spare id is used up first, even when there is
// no controller.
DWORD CPDComm::AllocGlobalId() {
    if (g_spareId) {
        DWORD id = g_spareId;
        g_spareId = 0;
        return id;
    }
    IArmNodeController* controller = GetNodeController();
    if (!controller) {
        return 0;
    }
    for (int attempt = 0; attempt < kPDAllocIdAttempts; ++attempt) {
        uint32_t id = 0;
        // An error ends the search at once; only a success that delivers id 0 is tried again.
        if (controller->AllocGlobalId(&id) != 0) {
            return 0;
        }
        if (id) {
            return id;
        }
    }
    return 0;
}

// The first freed id is kept back and the controller does not hear of it; further ones go to the
// controller while the slot is full. After freeing 5 and then 6, 6 has gone back and the next
// AllocGlobalId returns 5.
void CPDComm::FreeGlobalId(DWORD id) {
    if (!g_spareId) {
        g_spareId = id;
        return;
    }
    if (IArmNodeController* controller = GetNodeController()) {
        controller->FreeGlobalId(id);
    }
}

// Goes through FreeGlobalId, so with an empty slot the range 10 to 12 keeps 10 as the spare and
// hands back 11 and 12.
void CPDComm::FreeGlobalIds(DWORD count, DWORD first) {
    for (DWORD i = 0; i < count; ++i) {
        FreeGlobalId(first + i);
    }
}

void CPDComm::ResetSpareId() {
    g_spareId = 0;
}

bool CPDComm::SendSharedData(DWORD id, MBMEMHANDLE block, DWORD value) {
    IArmNodeController* controller = GetNodeController();
    if (!controller) {
        return false;
    }
    // While recording, the engine keeps a copy of the block for the recording.
    if (CDvRemoteView* view = PDGetSharingView(); view && view->GetChannel().IsStarted()) {
        view->GetChannel().MarkSharedDataRecorded();
    }
    return controller->SendSharedData(Params()->sessionHandle, id, block, value) == 0;
}

// The caller owns the returned id and must later delete the data and free the id. A failed send
// frees the id here.
DWORD CPDComm::SendBlock(MBMEMHANDLE block, DWORD value) {
    DWORD id = AllocGlobalId();
    if (!id) {
        return 0;
    }
    if (!SendSharedData(id, block, value)) {
        FreeGlobalId(id);
        return 0;
    }
    return id;
}

bool CPDComm::DeleteSharedData(DWORD id) {
    IArmNodeController* controller = GetNodeController();
    return controller && controller->DeleteSharedData(Params()->sessionHandle, id) == 0;
}

bool CPDComm::CancelSharedData(DWORD id) {
    IArmNodeController* controller = GetNodeController();
    return controller && controller->CancelSharedData(Params()->sessionHandle, id) == 0;
}

bool CPDComm::RequestSharedData(DWORD id, IArmSharedDataSink* sink) {
    IArmNodeController* controller = GetNodeController();
    return controller && controller->RequestSharedData(Params()->sessionHandle, id, sink) == 0;
}

// A failure also gives 0, so the result cannot tell "nothing pending" from "not known".
DWORD CPDComm::GetPendingCount() {
    IArmNodeController* controller = GetNodeController();
    uint32_t count = 0;
    if (!controller || controller->GetPendingCount(Params()->sessionHandle, &count) != 0) {
        return 0;
    }
    return count;
}

CPDGlobalIdRequests& CPDGlobalIdRequests::Instance() {
    static CPDGlobalIdRequests requests;
    return requests;
}

// Asks the controller for a range that arrives later in OnGlobalIds. The requester is held as a
// raw pointer and must stay alive until it is answered or cancelled.
bool CPDGlobalIdRequests::Request(DWORD count, IPDGlobalIdRequester* requester) {
    IArmNodeController* controller = CPDComm::GetNodeController();
    // The requester is told its count in 16 bits: a larger range would reach it as another.
    if (!controller || count == 0 || count > 0xFFFF) {
        return false;
    }
    if (controller->RequestGlobalIds(Params()->sessionHandle, count, this) != 0) {
        return false;
    }
    // Queued only after the controller accepted, so a refused request leaves no entry behind.
    m_waiting.push_back({count, requester});
    return true;
}

// Removes at most one entry, the oldest that fits; a count of 0 fits any request of this
// requester. The controller is not told, so the range may still arrive and goes to another
// requester waiting for the same count, or is freed.
void CPDGlobalIdRequests::Cancel(DWORD count, IPDGlobalIdRequester* requester) {
    auto found = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) {
        return w.requester == requester && (count == 0 || w.count == count);
    });
    if (found != m_waiting.end()) {
        m_waiting.erase(found);
    }
    if (m_waiting.empty()) {
        m_waiting.shrink_to_fit();
    }
}

// An answer is matched by count alone, oldest first: of two requesters waiting for 100 ids, the
// one that asked first gets the first range.
int CPDGlobalIdRequests::OnGlobalIds(uint32_t, uint32_t count, uint32_t, uint32_t firstId) {
    auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
                              [&](const Waiting& w) { return w.count == count; });
    if (found != m_waiting.end()) {
        IPDGlobalIdRequester* requester = found->requester;
        // The entry is removed before the callback, because the requester may call Request or
        // Cancel from it and change the vector.
        m_waiting.erase(found);
        requester->OnGlobalIds(static_cast<WORD>(count), firstId);
    } else {
        // Nobody waits for this many: every id goes back once.
        CPDComm::FreeGlobalIds(count, firstId);
    }
    if (m_waiting.empty()) {
        m_waiting.shrink_to_fit();
    }
    return 0;
}

size_t CPDGlobalIdRequests::WaitingCount() const {
    return m_waiting.size();
}

bool PDRouteNodeMessageTo(CPDNodeBase* root, const void* data, DWORD length, int priority,
                          DWORD sender) {
    CPDUReceiver receiver(data, length);
    if (!receiver.ParseHeader()) {
        // Too short for a header, or an envelope that runs past its bytes: taken and
        // dropped when it claims to be an envelope.
        return PDPeekPduCode(data, static_cast<int>(length)) == PD_PDU_NODE_ENVELOPE;
    }
    if (receiver.GetCode() != PD_PDU_NODE_ENVELOPE) {
        return false;
    }
    if (root) {
        CPDNodePath& path = receiver.GetPath();
        path.Rewind();
        // A path that leads to no node drops the message, yet the result stays true so that the
        // caller does not handle the envelope as an ordinary message.
        if (CPDNodeBase* node = root->FindByPath(path)) {
            node->DispatchMessage(receiver.GetValue(), &receiver, priority, sender);
        }
    }
    return true;
}

bool PDRouteNodeMessage(const void* data, DWORD length, int priority, DWORD sender) {
    return PDRouteNodeMessageTo(PDGetSharingRoot(), data, length, priority, sender);
}
