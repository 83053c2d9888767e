/*
 * Feeds recorded data to two readers and turns their callbacks into calls on the parser. Each Feed
 * method first stores what is being fed, its time and, for session data, the record kind and last
 * flag; the callbacks read that state because their own arguments do not carry it. Most callbacks
 * check m_feedKind and drop what does not belong to the current kind of feed. The reader slots
 * must be filled before Register is called, and a feed whose reader is missing returns -1 without
 * touching the state.
 */
#include "reader_sink.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "conf_info.h"
#include "data_parser.h"
#include "pse_app.h"
#include "trace.h"

namespace {

constexpr DWORD kProviderVersionTooNewReaderSink = 1003;
// Session types handled by the session reader; all others go to the recording reader.
constexpr DWORD kSessionReaderTypesReaderSink[] = {20, 21};

// Ignores case, and a parameter without a name matches nothing.
bool IsNamed(const RVPParameter& p, const char* name) { return p.name && strcasecmp(p.name, name) == 0; }

double VersionNumber(const char* text, DWORD length) {
    // The value may lack a terminator, so strnlen stops at the given length and the string copy
    // adds the terminator strtod needs. The text is read as one decimal number: "1.3" gives 1.3,
    // while null or non-numeric text gives 0.0.
    return text ? std::strtod(std::string(text, strnlen(text, length)).c_str(), nullptr) : 0.0;
}

}  // namespace

void ReaderSink::Register() {
    if (m_armReader)
        m_armReader->RegisterSink(this);
    if (m_sessionReader)
        m_sessionReader->RegisterSink(this);
}

// With the kind back at kNone, callbacks that check it are ignored until the next feed. The reader
// pointers stay, so no new Register is needed for them.
void ReaderSink::Reset() {
    m_feedKind = kNone;
    m_confParam.reset();
    m_hostUserId = 0;
}

// The kind and time must be set before the reader runs, since its callbacks use them. Unlike
// FeedSessionData, this leaves them set after returning, until another feed or Reset changes them.
int ReaderSink::FeedConferenceData(const BYTE* data, DWORD length, DWORD time) {
    if (!m_armReader || !data)
        return -1;
    m_feedKind = kConference;
    m_feedTime = time;
    return m_armReader->FeedConference(data, length);
}

int ReaderSink::FeedCacheData(const BYTE* data, DWORD length, DWORD time) {
    if (!m_armReader || !data)
        return -1;
    m_feedKind = kCache;
    m_feedTime = time;
    return m_armReader->FeedCache(data, length);
}

int ReaderSink::FeedSessionData(DWORD sessionType, const BYTE* data, DWORD length, DWORD time, WORD recordKind,
                                DWORD lastFlag) {
    const bool sessionReader = sessionType == kSessionReaderTypesReaderSink[0] || sessionType == kSessionReaderTypesReaderSink[1];
    // Only the reader that this type needs is checked, so types 20 and 21 work without a recording
    // reader and the others without a session reader.
    if (!data || (sessionReader ? !m_sessionReader : !m_armReader))
        return -1;
    m_feedKind = kSession;
    m_feedTime = time;
    m_recordKind = recordKind;
    m_lastFlag = lastFlag;
    const int result = sessionReader ? m_sessionReader->Feed(sessionType, data, length)
                                     : m_armReader->FeedSession(RVPSessionKey{sessionType, 0}, data, length);
    // Cleared once the reader returns, so a later callback cannot be packed with the time, kind or
    // flag of this record.
    m_feedKind = kNone;
    m_feedTime = 0;
    m_recordKind = 0;
    m_lastFlag = 0;
    return result;
}

// Returns a pointer to an object that this class still owns, or null if the allocation failed. It
// is destroyed by the next call or by Reset, unless TakeConfParam has moved it out first.
void* ReaderSink::OnConferenceParameters(DWORD conferenceId, const char* name, const char* number,
                                         const char* thirdText, BYTE byteValue, DWORD value2, DWORD value3) {
    m_confParam.reset(new (std::nothrow)
                          CRVPConfParam(conferenceId, name, number, thirdText, byteValue, value2, value3, nullptr));
    return m_confParam.get();
}

void ReaderSink::OnConferenceParameterChanged(DWORD, DWORD count, const RVPParameter* params) {
    // Only the first parameter is examined; a version further down the list is not found.
    if (count == 0 || !params || !IsNamed(params[0], kRecordVersionName))
        return;
    const double recordVersion = VersionNumber(params[0].value, params[0].valueLength);
    const double playVersion = VersionNumber(kPlayControlVersion, sizeof kPlayControlVersion);
    RVPTrace("Record version info (on_conference_parameter_changed),record control version = %f, play control "
             "version= %f");
    // Both numbers come from the same conversion, so an equal version compares as equal: a record
    // of "1.2" passes quietly, while "1.3" queues the event.
    if (recordVersion > playVersion && m_parser && m_parser->GetApp())
        m_parser->GetApp()->QueueProviderEvent(kProviderVersionTooNewReaderSink);
}

void ReaderSink::OnUserBlock(DWORD count, DWORD total, DWORD added, DWORD secondCount, const RVPUserRecord* records,
                             const BYTE* const* extras) {
    // A block is accepted only during a conference feed and with a nonzero total. If the records
    // pointer is null, the block is still delivered, with its counters but no records.
    if (m_feedKind != kConference || total == 0 || !m_parser)
        return;
    auto block = std::unique_ptr<CRVPOwnedUserBlock>(new (std::nothrow) CRVPOwnedUserBlock(
        m_feedTime, static_cast<WORD>(total), static_cast<WORD>(added), static_cast<WORD>(secondCount)));
    if (!block)
        return;
    for (DWORD i = 0; records && i < count; ++i) {
        // The extras array is optional, and so is each of its elements. A missing extra is stored
        // with length 0, whatever extraLength says, so the block is not asked to read from null.
        const BYTE* extra = extras ? extras[i] : nullptr;
        block->AddRecord(records[i], extra, extra ? records[i].extraLength : 0);
    }
    m_parser->AddUserBlock(std::move(block));
}

void ReaderSink::OnUserJoined(DWORD userId) {
    if (m_feedKind != kConference || !m_parser)
        return;
    m_parser->AddUserEvent({RVPUserEvent::kJoined, userId, m_feedTime});
    // The first user to join becomes the host, and later joins do not change that. OnUserLeft does
    // not clear the id; only Reset does.
    if (m_hostUserId == 0)
        m_hostUserId = userId;
}

void ReaderSink::OnUserLeft(DWORD userId) {
    if (m_feedKind == kConference && m_parser)
        m_parser->AddUserEvent({RVPUserEvent::kLeft, userId, m_feedTime});
}

void ReaderSink::OnSessionStarted(DWORD sessionType) {
    CRVPPSEApp* app = m_parser ? m_parser->GetEngineApp() : nullptr;
    if (m_feedKind != kConference || !app)
        return;
    // Keeps the smallest start time, with 0 meaning not set yet. Starts at 500, 300 and 700 leave
    // 300.
    if (app->GetEarliestTime() == 0 || app->GetEarliestTime() > m_feedTime)
        app->SetEarliestTime(m_feedTime);
    // The conference session itself only affects the time range; other types also get a start
    // mark, which OnSessionEnded pairs with an end mark.
    if (sessionType != kConferenceSession && m_parser->GetConfInfo())
        m_parser->GetConfInfo()->AddMark(sessionType, m_feedTime, TRUE);
}

void ReaderSink::OnSessionEnded(DWORD sessionType) {
    CRVPPSEApp* app = m_parser ? m_parser->GetEngineApp() : nullptr;
    if (m_feedKind != kConference || !app)
        return;
    // No comparison is made here: the last end of the conference session sets the latest time.
    if (sessionType == kConferenceSession)
        app->SetLatestTime(m_feedTime);
    else if (m_parser->GetConfInfo())
        m_parser->GetConfInfo()->AddMark(sessionType, m_feedTime, FALSE);
}

void ReaderSink::OnSessionParameterChanged(DWORD sessionId, DWORD count, const RVPParameter* params) {
    if (!m_parser || !params)
        return;
    for (DWORD i = 0; i < count; ++i) {
        const RVPParameter& p = params[i];
        if (p.valueType == kSkippedValueType)
            continue;
        // An entry with another name ends the whole loop, while a skipped value type or an empty
        // value only passes to the next entry. For the list type 8, NoteTake, other, NoteTake,
        // only the second entry is packed.
        if (!IsNamed(p, kNoteTakeName))
            return;
        if (!p.value || p.valueLength == 0) {
            RVPTrace("! error : lost data (on_session_parameter_changed),session id = %d");
            continue;
        }
        if (m_feedKind != kConference)
            return;
        // There is no session feed here to supply a record kind, so the parameter's own itemWord
        // takes its place and the last flag is 0.
        m_parser->PackRawPdu(reinterpret_cast<const BYTE*>(p.value), sessionId, p.valueLength, m_feedTime,
                             p.itemWord, 0);
    }
}

void ReaderSink::PackSessionRecord(DWORD sessionId, const BYTE* data, DWORD length, const char* lostTrace) {
    // Tested before the feed kind, so empty data is traced even outside a session feed. The caller
    // supplies the trace text, which keeps the three callbacks distinguishable in the log.
    if (!data || length == 0) {
        RVPTrace(lostTrace);
        return;
    }
    if (m_feedKind == kSession && m_parser)
        m_parser->PackRawPdu(data, sessionId, length, m_feedTime, m_recordKind, m_lastFlag);
}

void ReaderSink::OnSessionDataIndication(DWORD sessionId, DWORD, const BYTE* data, DWORD length) {
    PackSessionRecord(sessionId, data, length, "! error : lost data (on_session_data_indication),session id = %d");
}

void ReaderSink::OnSessionDataExIndication(DWORD sessionId, DWORD, const BYTE* data, DWORD length, const BYTE* data2,
                                           DWORD length2) {
    if (!data || length == 0) {
        RVPTrace("! error : lost data (on_session_data_ex_indication),session id = %d");
        return;
    }
    // The first buffer is required, the second optional: a null data2 is passed with length 0,
    // whatever length2 says.
    if (m_feedKind == kSession && m_parser)
        m_parser->PackRawExPdu(data, length, data2, data2 ? length2 : 0, sessionId, m_feedTime, m_recordKind,
                               m_lastFlag);
}

void ReaderSink::OnCacheUpload(DWORD valueA, DWORD valueB, const BYTE* data, DWORD length) {
    if (!data || length == 0) {
        RVPTrace("! error : lost data (on_cache_upload)");
        return;
    }
    // Needs a cache feed, not a session feed, and passes no time to the parser.
    if (m_feedKind == kCache && m_parser)
        m_parser->PackCacheUpload(data, length, valueA, valueB);
}

void ReaderSink::OnCCCacheIndication(DWORD sessionId, WORD itemWord, DWORD value1, DWORD value2, DWORD value3,
                                     const BYTE* data, DWORD length) {
    if (!data || length == 0) {
        RVPTrace("! error : lost data (on_cc_cache_indication),session id = %d");
        return;
    }
    // The time comes from the feed, but the callback's itemWord is used instead of the stored
    // record kind. Only the low eight bits of the last flag are passed on.
    if (m_feedKind == kSession && m_parser)
        m_parser->PackCachePdu(data, sessionId, length, m_feedTime, itemWord, value1, value2, value3,
                               static_cast<BYTE>(m_lastFlag));
}

void ReaderSink::OnReceiveCommand(DWORD sessionId, const BYTE* data, DWORD length) {
    PackSessionRecord(sessionId, data, length, "! error : lost data (OnReceiveCommand),session id = %d");
}

void ReaderSink::OnReceiveData(DWORD sessionId, const BYTE* data, DWORD length) {
    PackSessionRecord(sessionId, data, length, "! error : lost data (OnReceiveData),session id = %d");
}
