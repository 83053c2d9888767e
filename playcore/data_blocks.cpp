// The provider's data blocks: init data, recorded items and requested data, split into
// records for the readers and the session queues. Every length is checked against the block.
#include <cstring>
#include <new>

#include "conf_info.h"
#include "data_parser.h"
#include "play_range.h"
#include "player_pdu.h"
#include "pse_app.h"
#include "pse_ctrl.h"
#include "scc_mgr.h"
#include "session_table.h"
#include "tele_mgr.h"
#include "session_types.h"
#include "trace.h"

namespace {

constexpr DWORD kBlockHeader = 7;       // type, request id, item count
constexpr DWORD kPlayItemHeader = 10;   // session type, time stamp, end flag, length
constexpr DWORD kDownloadItemHeader = 10;
constexpr DWORD kMaxItemsPerBlock = 0xFF;
constexpr DWORD kSaEventSize = 24;
constexpr DWORD kIndexPayloadHeader = 9;  // value, 8-bit code, text length
constexpr DWORD kCacheSession = 6;
constexpr DWORD kCacheWireSession = 99;
constexpr DWORD kTelephonySession = 5;
constexpr DWORD kConferenceData = 100;
constexpr DWORD kOptionData = 102;
constexpr DWORD kSessionReaderTypes[] = {20, 21};
constexpr DWORD kSessionDataTypes[] = {1, 3, 4, 8, 10, 16, 20, 21};

// A bounds-checked little-endian reader over one block.
class BlockCursor {
public:
    // Null data counts as an empty block, so the first Has check fails and nothing is
    // dereferenced.
    BlockCursor(const BYTE* data, DWORD length) : m_data(data), m_length(data ? length : 0) {}
    DWORD Left() const { return m_length - m_pos; }
    // Comparing with what is left, not adding n to the position, keeps a huge length from the
    // block from wrapping around. The read methods below do no check of their own, so each read
    // must be covered by an earlier Has.
    bool Has(DWORD n) const { return n <= Left(); }
    BYTE U8() { return m_data[m_pos++]; }
    WORD U16() {
        WORD v = static_cast<WORD>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    DWORD U32() {
        DWORD v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<DWORD>(m_data[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    const BYTE* Take(DWORD n) {
        const BYTE* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

private:
    const BYTE* m_data;
    DWORD m_length;
    DWORD m_pos = 0;
};

// The header of the play and download blocks: type, request id and item count, of which
// only the low 8 bits are used.
bool ReadBlockHeader(BlockCursor& in, DWORD& requestId, DWORD& count) {
    if (!in.Has(kBlockHeader))
        return false;
    in.U8();
    requestId = in.U16();
    // The mask makes a stored count of 261 read as 5, and 256 as 0, which is a valid block without
    // items.
    count = in.U32() & kMaxItemsPerBlock;
    return true;
}

}  // namespace

void CRVPDATAParser::SetLinks(CRVPPSEApp* app, SessionTable* sessions, CRVPPSESCCMgr* provider) {
    m_app = app;
    // The app also serves as the parser's engine, so this call replaces whatever SetEngine stored.
    m_engine = app;
    m_sessions = sessions;
    m_provider = provider;
    m_readerSink.Register();
}

int CRVPDATAParser::OnData(const BYTE* data, DWORD length) {
    if (!data || length == 0)
        return 1;
    // Done before the dispatch because the index records of a play block are stored in this
    // object. It does nothing once the object exists, and is tried again with each block until the
    // engine can supply a token time.
    CreateConfInfo();
    switch (data[0]) {
    case kAllInitData:
        return OnAllInitData();
    case kPlayBlock:
        return OnPlayBlock(data, length);
    case kDownloadBlock:
    case kDownloadBlockEnd:
        return OnDownloadBlock(data, length);
    default:
        return 0;
    }
}

// Closes the initial data. The conference record goes out before the conference info is packed,
// and a failure there returns 1 without packing, although m_initDone is already set.
int CRVPDATAParser::OnAllInitData() {
    RVPTrace("Provider-->PSE : Send all init data to PSE !");
    if (!m_app)
        return 1;
    m_initDone = true;
    // The record walkers below call UpdateLatestTime without notifying the engine, so the app may
    // still have no end time. The highest time seen by the parser then stands in, before the play
    // range is applied.
    if (m_app->GetLatestTime() == 0) {
        RVPTrace("Error! : Can't get record end time, CB crash?");
        m_app->SetLatestTime(m_latestTime);
    }
    if (m_app->GetPlayRange())
        m_app->GetPlayRange()->ApplyRange();
    if (SendConferenceRecord() != 0)
        return 1;
    if (m_confInfo)
        m_confInfo->PackAll();
    return 0;
}

int CRVPDATAParser::SendConferenceRecord() {
    CRVPConfParam* record = m_readerSink.GetConfParam();
    // The failure event needs only the engine, so it is queued even when the app link is absent.
    if (!m_app || !record) {
        if (m_engine)
            m_engine->QueueProviderEvent(kProviderConferenceRecordFailed);
        return 1;
    }
    ORVString host;
    // The host is looked up in the roster only now, when the user blocks that came with the
    // initial data are in. An unknown id gives an empty name, which SetHostName accepts.
    GetUserName(host, m_readerSink.GetHostUserId());
    record->SetHostName(host.GetBuffer());
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    record->Write(stream);
    // The record is already serialized into the stream here, so the pointer is not needed after
    // this call.
    m_readerSink.TakeConfParam();
    m_app->OnInfo(RVP_INFO_CATEGORY_CONFERENCE, 5003, out.GetLength(), out.GetBuffer());
    return 0;
}

// Splits a play block into items, each with its own 10-byte header. A malformed item ends the
// block with 1, but the items before it have already been queued and indexed.
int CRVPDATAParser::OnPlayBlock(const BYTE* data, DWORD length) {
    BlockCursor in(data, length);
    DWORD requestId = 0, count = 0;
    if (!ReadBlockHeader(in, requestId, count))
        return 1;
    for (DWORD i = 0; i < count; ++i) {
        if (!in.Has(kPlayItemHeader))
            return 1;
        const DWORD sessionType = in.U8();
        const DWORD timeStamp = in.U32();
        const BYTE endFlag = in.U8();
        const DWORD itemLength = in.U32();
        // An empty item is refused here, unlike in a download block.
        if (itemLength == 0 || !in.Has(itemLength))
            return 1;
        const BYTE* item = in.Take(itemLength);
        // Cache and telephony items are not walked as index records; they are only queued.
        if (sessionType != kCacheWireSession && sessionType != kTelephonySession)
            ParseIndexRecord(sessionType, item, itemLength);
        AddPlayItem(sessionType, timeStamp, endFlag, item, itemLength);
        if (endFlag == 1 && m_provider)
            m_provider->OnPlayRquestEndNotify(requestId);
    }
    return 0;
}

// Collects an event from each index record of an item. The record length includes the 14-byte
// header, so a record with a 5-byte text is 14 + 9 + 5 = 28 bytes long. In WalkRecords the length
// covers the data alone.
void CRVPDATAParser::ParseIndexRecord(DWORD sessionType, const BYTE* data, DWORD length) {
    BlockCursor in(data, length);
    while (in.Left() > 0) {
        if (!in.Has(kIndexRecordHeader))
            return;
        const DWORD recordLength = in.U32();
        if (recordLength == 0) {
            RVPTrace("Error! ParseIndexRecord : the Actual length = 0, sessionid = %d");
            return;
        }
        // A record shorter than its header, or longer than what is left, ends the walk.
        if (recordLength < kIndexRecordHeader || !in.Has(recordLength - 4))
            return;
        in.U32();
        in.U16();
        const DWORD time = in.U32();
        BlockCursor payload(in.Take(recordLength - kIndexRecordHeader), recordLength - kIndexRecordHeader);
        // The outer cursor has already passed the whole record, so a bad payload skips just this
        // one and the walk goes on.
        if (!payload.Has(kIndexPayloadHeader))
            continue;
        payload.U32();
        const BYTE code = payload.U8();
        const DWORD textLength = payload.U32();
        if (!payload.Has(textLength))
            continue;
        // The text in the block has no terminator of its own, so it is copied before it is passed
        // on as a C string.
        const std::string text(reinterpret_cast<const char*>(payload.Take(textLength)), textLength);
        if (m_confInfo) {
            RVPSaEntryHeader header{};
            header.length = kSaEventSize;
            header.sessionType = sessionType;
            header.time = time;
            header.code = code;
            m_confInfo->AddSaEvent(header, text.c_str());
            if (IsOneOf(sessionType, kSessionReaderTypes))
                m_confInfo->AddDataTime(sessionType, time);
        }
        // Zero is left out because 0 - 1 would wrap to the highest DWORD, and the latest time
        // never goes down again. A record at 1000 raises it to at least 999.
        if (time > 0)
            UpdateLatestTime(time - 1, FALSE);
    }
}

void CRVPDATAParser::AddPlayItem(DWORD sessionType, DWORD timeStamp, BYTE endFlag, const BYTE* data,
                                 DWORD length) {
    CRVPInitDataPdu pdu;
    pdu.m_sessionType = sessionType;
    // The time travels inside the message, while the queue entry itself gets time 0. Likewise a
    // type 99 item is queued under session 6, but its message keeps 99.
    pdu.m_itemValue = timeStamp;
    pdu.m_lastItem = endFlag;
    if (!pdu.m_data.Set(data, length))
        return;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (!bytes.empty())
        QueueItem(sessionType == kCacheWireSession ? kCacheSession : sessionType, 0, RVP_PDU_INIT_DATA, 0, bytes);
}

int CRVPDATAParser::OnDownloadBlock(const BYTE* data, DWORD length) {
    BlockCursor in(data, length);
    DWORD requestId = 0, count = 0;
    if (!ReadBlockHeader(in, requestId, count))
        return 1;
    for (DWORD i = 0; i < count; ++i) {
        if (!in.Has(kDownloadItemHeader))
            return 1;
        const DWORD sessionType = in.U8();
        in.U32();
        const BYTE endFlag = in.U8();
        const LONG itemLength = static_cast<LONG>(in.U32());
        // The length is read as signed, so values from 0x80000000 up are refused. Zero passes:
        // such an item has no records but can still carry the end flag.
        if (itemLength < 0 || !in.Has(static_cast<DWORD>(itemLength)))
            return 1;
        const BYTE* item = in.Take(static_cast<DWORD>(itemLength));
        HandleItem(sessionType, item, static_cast<DWORD>(itemLength), endFlag);
        // The end is announced after the item's data has been handled, first to the provider by
        // request id and then to the app by session type.
        if (endFlag == 1) {
            if (m_provider)
                m_provider->OnPlayRquestEndNotify(requestId);
            if (m_app)
                m_app->OnSkipRequestEnd(sessionType, static_cast<DWORD>(itemLength));
        }
    }
    return 0;
}

// Sends an item to the handler for its session type. An unknown type is ignored, and handler
// results are not passed back, so the caller still processes the end flag.
void CRVPDATAParser::HandleItem(DWORD sessionType, const BYTE* data, DWORD length, BYTE endFlag) {
    if (IsOneOf(sessionType, kSessionDataTypes)) {
        RVPTrace("CRVPDATAParser::HandleSessionData, sessionid = %d,dataLen = %d");
        WalkRecords(data, length, "Error! HandleSessionData : the Actual length = 0, sessionid = %d",
                    [&](const BYTE* record, DWORD recordLength, DWORD time, WORD kind, bool last) {
                        // Only the last record of the item carries its end flag: three records
                        // with flag 1 are fed with 0, 0 and 1.
                        return m_readerSink.FeedSessionData(sessionType, record, recordLength, time, kind,
                                                            last ? endFlag : 0);
                    });
    } else if (sessionType == kTelephonySession) {
        HandleTelephonyData(data, length, endFlag);
    } else if (sessionType == kCacheSession || sessionType == kCacheWireSession) {
        RVPTrace("CRVPDATAParser::HandleCacheData, dataLen = %d");
        WalkRecords(data, length, "Error! HandleCacheData : the Actual length = 0 .",
                    [&](const BYTE* record, DWORD recordLength, DWORD time, WORD, bool) {
                        return m_readerSink.FeedCacheData(record, recordLength, time);
                    });
    } else if (sessionType == kConferenceData) {
        WalkRecords(data, length, "Error! HandleConfeData : the Actual length = 0 .",
                    [&](const BYTE* record, DWORD recordLength, DWORD time, WORD, bool) {
                        return m_readerSink.FeedConferenceData(record, recordLength, time);
                    });
    } else if (sessionType == kOptionData) {
        HandleOptionData(data, length);
    }
}

// Feeds each record to the callback in block order. A length of 50 takes 60 bytes with its header.
// Records ahead of a malformed one have already been delivered when this returns false. The record
// pointer refers to the block itself, so a reader that needs the bytes later must copy them.
bool CRVPDATAParser::WalkRecords(const BYTE* data, DWORD length, const char* zeroTrace,
                                 const std::function<int(const BYTE*, DWORD, DWORD, WORD, bool)>& feed) {
    BlockCursor in(data, length);
    while (in.Left() > 0) {
        if (!in.Has(kDataRecordHeader))
            return false;
        const DWORD recordLength = in.U32();
        const DWORD time = in.U32();
        const WORD kind = in.U16();
        if (recordLength == 0) {
            RVPTrace(zeroTrace);
            return false;
        }
        if (!in.Has(recordLength))
            return false;
        const BYTE* record = in.Take(recordLength);
        // The record has been taken by now, so nothing left in the cursor marks it as the last
        // one.
        OnDeliverResult(feed(record, recordLength, time, kind, in.Left() == 0));
        UpdateLatestTime(time, FALSE);
    }
    return true;
}

int CRVPDATAParser::HandleOptionData(const BYTE* data, DWORD length) {
    PlayRange* range = m_app ? m_app->GetPlayRange() : nullptr;
    if (!range)
        return -1;
    RVPTrace("CRVPDATAParser::HandleOptionData, dataLen = %d");
    // The index is created before the item is checked, so this happens for a malformed item too.
    // Only the first record is loaded.
    range->CreateIndex();
    BlockCursor in(data, length);
    if (!in.Has(kDataRecordHeader))
        return -1;
    const DWORD recordLength = in.U32();
    in.U32();
    in.U16();
    if (recordLength == 0) {
        RVPTrace("Error! HanldeOptionData : the Actual length = 0");
        return -1;
    }
    // LoadIndex takes a signed length, hence the upper limit.
    if (!in.Has(recordLength) || recordLength > 0x7FFFFFFF)
        return -1;
    return range->LoadIndex(in.Take(recordLength), static_cast<LONG>(recordLength));
}

int CRVPDATAParser::HandleTelephonyData(const BYTE* data, DWORD length, BYTE endFlag) {
    RVPTrace("CRVPDATAParser::HandleTelephonyData, dataLen = %d");
    if (!m_teleMgr)
        return -1;
    return m_teleMgr->HandleTelephonyData(data, length, endFlag);
}

void CRVPDATAParser::ClearWait() {
    if (m_teleMgr)
        m_teleMgr->ClearPosition();
}

void CRVPDATAParser::CreateTeleMgr(DWORD count, const RVPTeleSegment* segments) {
    // When memory runs out the pointer becomes null, and the parser goes on as if the recording
    // had no telephony.
    m_teleMgr.reset(new (std::nothrow) CPSETeleMgr(this));
    if (m_teleMgr)
        m_teleMgr->Init(count, segments);
}

// Without a manager there is nothing to wait for, so the answer is 1. A manager that has no
// segments yet gives 0.
int CRVPDATAParser::IsTeleReady() const { return !m_teleMgr || m_teleMgr->SegmentCount() > 0 ? 1 : 0; }
