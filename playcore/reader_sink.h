// ReaderSink: the callbacks of the recording reader and the session reader, which turn
// what the readers find in the fed records into player messages and roster updates.
#pragma once

#include <windows.h>

#include <memory>

#include "conf_param.h"
#include "provider_interfaces.h"

class CRVPDATAParser;

// Implements both reader interfaces in one object, so the two readers share the same feed state.
// That state holds one feed at a time, so feeds must not overlap.
class ReaderSink : public IRVPArmReaderSink, public IMmSessionReaderSink {
public:
    // Tells the callbacks which Feed method set the current state.
    enum FeedKind : DWORD { kNone = 0, kConference = 1, kCache = 2, kSession = 3 };
    static constexpr char kRecordVersionName[] = "RVP2_RECORD_VERSION";
    // Compared as a number with the version found in the record.
    static constexpr char kPlayControlVersion[] = "1.2";
    static constexpr char kNoteTakeName[] = "NoteTake";
    // Parameters of this value type are passed over before their name is looked at.
    static constexpr DWORD kSkippedValueType = 8;
    // Stands for the conference as a whole: its start and end set the time range and add no marks.
    static constexpr DWORD kConferenceSession = 50;

    explicit ReaderSink(CRVPDATAParser* parser) : m_parser(parser) {}
    ~ReaderSink() override = default;

    // Gives out the address of the pointer, so that outside code can store the reader in it.
    // Register skips a slot that is still null.
    IRVPArmReader** ArmReaderSlot() { return &m_armReader; }
    IMmSessionReader** SessionReaderSlot() { return &m_sessionReader; }
    void Register();

    int FeedConferenceData(const BYTE* data, DWORD length, DWORD time);
    int FeedCacheData(const BYTE* data, DWORD length, DWORD time);
    int FeedSessionData(DWORD sessionType, const BYTE* data, DWORD length, DWORD time, WORD recordKind,
                        DWORD lastFlag);

    CRVPConfParam* GetConfParam() const { return m_confParam.get(); }
    // Moves ownership to the caller. GetConfParam then returns null until the reader reports
    // conference parameters again.
    std::unique_ptr<CRVPConfParam> TakeConfParam() { return std::move(m_confParam); }
    // 0 until a first user has joined during a conference feed.
    DWORD GetHostUserId() const { return m_hostUserId; }
    void Reset();

    // Recording reader callbacks.
    void* OnConferenceParameters(DWORD conferenceId, const char* name, const char* number, const char* thirdText,
                                 BYTE byteValue, DWORD value2, DWORD value3) override;
    void OnConferenceParameterChanged(DWORD unused, DWORD count, const RVPParameter* params) override;
    void OnUserBlock(DWORD count, DWORD total, DWORD added, DWORD secondCount, const RVPUserRecord* records,
                     const BYTE* const* extras) override;
    void OnUserJoined(DWORD userId) override;
    void OnUserLeft(DWORD userId) override;
    void OnSessionStarted(DWORD sessionType) override;
    void OnSessionEnded(DWORD sessionType) override;
    void OnSessionParameterChanged(DWORD sessionId, DWORD count, const RVPParameter* params) override;
    void OnSessionDataIndication(DWORD sessionId, DWORD reserved, const BYTE* data, DWORD length) override;
    void OnSessionDataExIndication(DWORD sessionId, DWORD reserved, const BYTE* data, DWORD length,
                                   const BYTE* data2, DWORD length2) override;
    void OnCacheUpload(DWORD valueA, DWORD valueB, const BYTE* data, DWORD length) override;
    void OnCCCacheIndication(DWORD sessionId, WORD itemWord, DWORD value1, DWORD value2, DWORD value3,
                             const BYTE* data, DWORD length) override;

    // Session reader callbacks.
    void OnReceiveCommand(DWORD sessionId, const BYTE* data, DWORD length) override;
    void OnReceiveData(DWORD sessionId, const BYTE* data, DWORD length) override;

private:
    void PackSessionRecord(DWORD sessionId, const BYTE* data, DWORD length, const char* lostTrace);

    // Borrowed, and may be null: the callbacks test it before use.
    CRVPDATAParser* m_parser;
    // Neither reader is deleted by this class; the destructor leaves both pointers alone.
    IRVPArmReader* m_armReader = nullptr;
    IMmSessionReader* m_sessionReader = nullptr;
    DWORD m_feedKind = kNone;
    // Time given with the current record, stamped on the users, marks and data that its callbacks
    // report.
    DWORD m_feedTime = 0;
    WORD m_recordKind = 0;
    // Set only for session feeds and 0 otherwise.
    DWORD m_lastFlag = 0;
    std::unique_ptr<CRVPConfParam> m_confParam;
    DWORD m_hostUserId = 0;
};
