// The requests that the data parser writes to the provider, and the player messages it
// packs for the plug-ins and the framework.
#include <new>

#include "data_parser.h"
#include "player_pdu.h"
#include "pse_app.h"
#include "req_mgr.h"
#include "scc_mgr.h"
#include "session_table.h"
#include "trace.h"

namespace {

constexpr BYTE kResumeRecord = 1;
constexpr BYTE kRequestRecord = 4;
constexpr BYTE kWithdrawRecord = 6;
constexpr DWORD kCacheSessionDataRequests = 6;
constexpr BYTE kCacheWireSessionDataRequests = 99;

// The provider knows the cache session as 99, the player side as 6. AddPlayItem does the reverse
// for incoming items. Other types are cut to one byte.
BYTE WireSession(DWORD sessionType) {
    return sessionType == kCacheSessionDataRequests ? kCacheWireSessionDataRequests : static_cast<BYTE>(sessionType);
}

// Builds a request in little-endian order, the same order BlockCursor reads: U32(0x01020304)
// appends 04 03 02 01. Each call returns the writer, so a chain of calls shows the layout of the
// message.
class RequestWriter {
public:
    RequestWriter& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    RequestWriter& U16(WORD v) { return U8(static_cast<BYTE>(v)).U8(static_cast<BYTE>(v >> 8)); }
    RequestWriter& U32(DWORD v) { return U16(static_cast<WORD>(v)).U16(static_cast<WORD>(v >> 16)); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// The plug-in's request payload; false when it cannot be read or lists no entries.
bool ReadRequestPayload(const RequestInfo& request, CRVPRequestPdu& pdu) {
    return request.payload && DecodePdu(pdu, request.payload, request.payloadLength) && !pdu.m_entries.empty();
}

}  // namespace

// The request goes out at once, not through a queue. The result is the provider's own, or 1
// without a provider link.
int CRVPDATAParser::SendRequestBytes(const std::vector<BYTE>& bytes, DWORD kind) {
    if (!m_provider)
        return 1;
    return m_provider->SendRequestCmdToSCC(bytes.data(), static_cast<DWORD>(bytes.size()), kind);
}

int CRVPDATAParser::SendResume(DWORD id) {
    RequestWriter w;
    w.U8(kResumeRecord).U16(static_cast<WORD>(id));
    // The open mode decides the request kind here, because a resume has only an id and no
    // RequestInfo whose available flag could be asked.
    const bool local = m_app && m_app->GetOpenMode() == 1;
    return SendRequestBytes(w.Bytes(), local ? kPlayRequest : kDownloadRequest);
}

// Puts all entries of the request into one message: 7 bytes of header and 13 for each entry, so
// two entries take 33 bytes. The id is sent as 16 bits, the width in which block headers return
// it.
int CRVPDATAParser::SendPlayRequest(const RequestInfo& request) {
    CRVPRequestPdu pdu;
    if (!ReadRequestPayload(request, pdu))
        return 1;
    RequestWriter w;
    w.U8(kRequestRecord).U16(static_cast<WORD>(request.requestId)).U32(static_cast<DWORD>(pdu.m_entries.size()));
    for (const RVPRequestEntry& entry : pdu.m_entries)
        w.U8(WireSession(request.sessionType)).U32(entry.values[0]).U32(entry.values[1]).U32(entry.values[2]);
    return SendRequestBytes(w.Bytes(), request.available ? kPlayRequest : kDownloadRequest);
}

// Unlike a play request, this sends a separate 20-byte message for each entry, with a count of 1
// and its own download id. The request manager issues those ids from the original request id.
int CRVPDATAParser::SendDownloadRequest(const RequestInfo& request) {
    CRVPRequestPdu pdu;
    CRVPPSEReqMgr* requests = m_app ? m_app->GetReqMgr() : nullptr;
    if (!ReadRequestPayload(request, pdu) || !requests)
        return 1;
    // The number of downloads is recorded before the first one is sent, so none is under way
    // without it.
    requests->SetOutstanding(request.requestId, static_cast<DWORD>(pdu.m_entries.size()));
    int result = 0;
    for (const RVPRequestEntry& entry : pdu.m_entries) {
        const WORD downloadId = requests->AddDownload(request.requestId);
        RVPTrace("download id = %d");
        RequestWriter w;
        w.U8(kRequestRecord).U16(downloadId).U32(1);
        w.U8(WireSession(request.sessionType)).U32(entry.values[0]).U32(entry.values[1]).U32(entry.values[2]);
        RVPTrace("PSE-->Provider: send download request, session id = %d,req id = %d, count = %d");
        result = SendRequestBytes(w.Bytes(), request.available ? kPlayRequest : kDownloadRequest);
    }
    return result;
}

int CRVPDATAParser::SendWithdraw(CRVPPSEReqMgr& requests, DWORD id) {
    // With no requests held there is nothing to withdraw, and no empty message is sent.
    if (!m_provider || requests.RequestCount() == 0)
        return 1;
    RequestWriter w;
    w.U8(kWithdrawRecord).U16(static_cast<WORD>(id)).U32(static_cast<DWORD>(requests.RequestCount()));
    // The callback appends to the writer by reference, so the header must be written before this
    // call and the bytes sent after it.
    requests.WithdrawAvailable([&w](const RequestInfo& request) {
        w.U16(static_cast<WORD>(request.requestId)).U8(1).U8(request.sessionType);
    });
    return SendRequestBytes(w.Bytes(), kPlayRequest);
}

// Shared by the packers and by AddPlayItem. Before SetLinks has supplied a session table the
// message is dropped, and the caller gets no sign of it.
void CRVPDATAParser::QueueItem(DWORD sessionId, DWORD time, DWORD kind, DWORD flag, const std::vector<BYTE>& bytes) {
    if (!m_sessions)
        return;
    m_sessions->AddItem(UserDataItem::Make(sessionId, time, kind, flag, bytes.data(), static_cast<DWORD>(bytes.size())));
}

// Wraps one record for a player session and queues it. 1 means that there was no data or that the
// message could not be built, and nothing is queued then.
int CRVPDATAParser::PackRawPdu(const BYTE* data, DWORD sessionId, DWORD length, DWORD time, WORD recordKind,
                               DWORD flag) {
    CRVPRawPdu pdu;
    pdu.m_sessionId = sessionId;
    pdu.m_timeStamp = time;
    pdu.m_itemWord = recordKind;
    if (!data || !pdu.m_data.Set(data, length))
        return 1;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    QueueItem(sessionId, time, RVP_PDU_RAW, flag, bytes);
    return 0;
}

int CRVPDATAParser::PackRawExPdu(const BYTE* data, DWORD length, const BYTE* data2, DWORD length2, DWORD sessionId,
                                 DWORD time, WORD recordKind, DWORD flag) {
    CRVPRawExPdu pdu;
    pdu.m_sessionId = sessionId;
    pdu.m_timeStamp = time;
    pdu.m_itemWord = recordKind;
    // The second part is optional: null or zero length leaves it unset and the message still goes
    // out. A second part that is present but cannot be stored fails the whole call.
    if (!data || !pdu.m_data.Set(data, length) || (data2 && length2 && !pdu.m_data2.Set(data2, length2)))
        return 1;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    QueueItem(sessionId, time, RVP_PDU_RAW_EX, flag, bytes);
    return 0;
}

int CRVPDATAParser::PackCacheUpload(const BYTE* data, DWORD length, DWORD valueA, DWORD valueB) {
    if (!m_app || !data)
        return 1;
    CRVPCacheUploadPdu pdu;
    pdu.m_value1 = valueA;
    pdu.m_value2 = valueB;
    if (!pdu.m_data.Set(data, length))
        return 1;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    // The command follows the state at the moment of sending: the play command while playing, the
    // skip command while buffering, and 0 in any other state.
    const BYTE status = m_app->GetStatus();
    const DWORD command = status == CRVPPSEApp::kPlaying     ? RVP_DATA_PLAY
                          : status == CRVPPSEApp::kBuffering ? RVP_DATA_SKIP
                                                             : 0;
    m_app->SendDataToCC(kRVPCacheUploadSession, command, RVP_PDU_CACHE_UPLOAD, static_cast<DWORD>(bytes.size()),
                        bytes.data());
    return 0;
}

// Tells one session its absolute position. The message goes straight to the app, not into the
// session queue, and the app's result is returned.
int CRVPDATAParser::FeedPlayedSession(DWORD absoluteTime, DWORD sessionType) {
    if (!m_sessions || !m_app)
        return 1;
    CRVPPositionPdu pdu;
    pdu.m_sessionId = sessionType;
    pdu.m_position = absoluteTime;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    return m_app->SendDataToCC(sessionType, 0, RVP_PDU_POSITION, static_cast<DWORD>(bytes.size()), bytes.data());
}

// Sends the roster and the recording's times to the host and then to the sessions. It needs the
// user blocks and the start and end times first, so it belongs after the initial data.
int CRVPDATAParser::PackUserDataPDU() {
    if (!m_app)
        return 1;
    CRVPUserDataPdu pdu;
    for (const auto& block : m_userBlocks)
        pdu.m_blocks.push_back(block->Header());
    pdu.m_tokenTime = GetTokenTime();
    pdu.m_startTime = m_app->GetEarliestTime();
    pdu.m_endTime = m_app->GetLatestTime();
    pdu.m_windowStart = m_app->GetRecordStart();
    pdu.m_windowEnd = m_app->GetRecordEnd();
    // A zero token, start or end time means the time is not known yet, and nothing is sent. The
    // token time is also zero without an engine. The window limits are not checked and may be
    // zero.
    if (pdu.m_tokenTime == 0 || pdu.m_startTime == 0 || pdu.m_endTime == 0) {
        RVPTrace("Error : CRVPDATAParser::PackUserDataPDU, get time value zero,start time = %d, end time = %d");
        return 1;
    }
    RVPTrace("CRVPDATAParser::PackUserDataPDU, token time = %d,start time = %d, end time = %d");
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    m_app->OnInfo(RVP_INFO_CATEGORY_CONFERENCE, 5004, static_cast<DWORD>(bytes.size()), bytes.data());
    // The host has its copy by now, so if no item can be made only the sessions go without, and
    // the result is still 0.
    auto item = UserDataItem::Make(0, 0, RVP_PDU_USER_DATA, 0, bytes.data(), static_cast<DWORD>(bytes.size()));
    if (item)
        m_app->SendUserDataToAll(*item);
    return 0;
}
