/*
 * Keeps the state that the parser gathers from a recording and passes it to the engine as status
 * calls, queued events or encoded messages. Times and user events build up while blocks are read
 * and are sent on request. Most steps need the engine link, and without it they do nothing or
 * return a failure or default value. The conference info is created only once the engine has a
 * token time, and Reset drops it with the rest of the recording's state.
 */
#include "data_parser.h"

#include <cstring>

#include "conf_info.h"
#include "tele_mgr.h"
#include "player_pdu.h"
#include "trace.h"

namespace {

constexpr DWORD kIndexTypesDataParser[] = {4, 5};

void PutLittleEndian(std::vector<BYTE>& bytes, DWORD value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

CRVPDATAParser::CRVPDATAParser(IRVPStringSource* strings) : m_strings(strings) {}

// Reset calls the engine to clear the token time, so a linked engine must outlive the parser.
CRVPDATAParser::~CRVPDATAParser() { Reset(); }

void CRVPDATAParser::AddUserBlock(std::unique_ptr<CRVPOwnedUserBlock> block) {
    if (block)
        m_userBlocks.push_back(std::move(block));
}

void CRVPDATAParser::GetUserName(ORVString& name, DWORD userId) const {
    for (const auto& block : m_userBlocks) {
        for (DWORD i = 0; i < block->RecordCount(); ++i) {
            const RVPUserRecord& record = block->Records()[i];
            if (record.userId == userId) {
                // strnlen bounds the read for a name that fills its whole field without a
                // terminator.
                name = ORVString(record.name, static_cast<DWORD>(strnlen(record.name, RVPUserRecord::kTextSize)));
                return;
            }
        }
    }
    name = ORVString();
}

// Each event becomes 12 bytes, three little-endian DWORDs, so two events give 24. An empty list is
// still sent, with length 0, and counts as success.
int CRVPDATAParser::SendUserEvents() {
    if (!m_engine)
        return 0;
    std::vector<BYTE> bytes;
    bytes.reserve(kUserEventSize * m_userEvents.size());
    for (const RVPUserEvent& e : m_userEvents) {
        PutLittleEndian(bytes, e.kind);
        PutLittleEndian(bytes, e.userId);
        PutLittleEndian(bytes, e.timeStamp);
    }
    m_engine->OnInfo(RVP_INFO_CATEGORY_CONFERENCE, RVP_INFO_USER_EVENTS, static_cast<DWORD>(bytes.size()),
                     bytes.data());
    return 1;
}

// The links to the engine, app, sessions and provider are kept, so the parser can take another
// recording without a new SetLinks.
void CRVPDATAParser::Reset() {
    ClearUserBlocks();
    ClearUserEvents();
    ClearTokenTime();
    m_initDone = false;
    m_latestTime = 0;
    m_confInfo.reset();
    m_teleMgr.reset();
    m_readerSink.Reset();
}

void CRVPDATAParser::CreateConfInfo() {
    DWORD tokenTime = 0;
    if (m_confInfo || !m_engine || !m_engine->QueryTokenTime(tokenTime))
        return;
    m_confInfo = std::make_unique<CRVPConfInfo>(this);
    m_confInfo->NewSaInfo(tokenTime);
}

void CRVPDATAParser::ClearTokenTime() {
    if (m_engine)
        m_engine->SetTokenTime(0);
}

void CRVPDATAParser::UpdateLatestTime(DWORD time, BOOL notify) {
    // The time only ever rises. One noted earlier without notification is not reported by a later
    // call with the same value, since that call stops here.
    if (time <= m_latestTime)
        return;
    m_latestTime = time;
    if (notify && m_engine)
        m_engine->SetRecordEndTime(time);
}

int CRVPDATAParser::IsSessionEmpty(DWORD sessionType) const {
    return m_engine && m_engine->SessionHoldsData(sessionType) ? 0 : 1;
}

void CRVPDATAParser::ReplaySessionTimes(DWORD sessionType) {
    if (!m_confInfo || !m_engine)
        return;
    // The callback holds a plain pointer, so the conference info must not be reset while the
    // replay runs.
    CRVPConfInfo* keeper = m_confInfo.get();
    m_engine->ReplaySessionTimes(sessionType, [keeper, sessionType](DWORD t) { keeper->AddDataTime(sessionType, t); });
}

int CRVPDATAParser::SendIndex() {
    if (!m_confInfo)
        return -1;
    return m_confInfo->SendIndex() > 0 ? 0 : -1;
}

// Takes the result of each delivered record. Only the parse error code is acted on; the record
// walk continues in any case.
void CRVPDATAParser::OnDeliverResult(int result) {
    if (result == kArmParseError && m_engine) {
        RVPTrace("Arm parse result error, exception catched!");
        m_engine->QueueProviderEvent(kProviderParseFailed);
    }
}

int CRVPDATAParser::SendSessionIndex(const DWORD* times, DWORD sessionType, DWORD byteLength) {
    // The type is checked before the list, so another type gives -1 even with null times.
    if (!m_engine || (sessionType != kIndexTypesDataParser[0] && sessionType != kIndexTypesDataParser[1]))
        return -1;
    if (!times)
        return 1;
    CRVPIndexPdu pdu;
    pdu.m_sessionType = sessionType;
    if (!pdu.m_times.Set(times, byteLength))
        return 1;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    m_engine->SendToSession(sessionType, RVP_COMMAND_CONFERENCE_DATA, RVP_PDU_INDEX, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
    return 0;
}

int CRVPDATAParser::PackCachePdu(const BYTE* data, DWORD sessionId, DWORD length, DWORD timeStamp, WORD itemWord,
                                 DWORD value1, DWORD value2, DWORD value3, BYTE flag) {
    if (!data || !m_engine)
        return 1;
    CRVPCachePdu pdu;
    pdu.m_sessionId = sessionId;
    pdu.m_timeStamp = timeStamp;
    pdu.m_itemWord = itemWord;
    pdu.m_value1 = value1;
    pdu.m_value2 = value2;
    pdu.m_value3 = value3;
    pdu.m_flag = flag;
    if (!pdu.m_data.Set(data, length))
        return 1;
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    if (bytes.empty())
        return 1;
    // This goes through the engine's queue, while the raw messages use the parser's own session
    // table link.
    m_engine->QueueForSession(sessionId, timeStamp, RVP_PDU_CACHE, bytes.data(), static_cast<DWORD>(bytes.size()));
    return 0;
}
