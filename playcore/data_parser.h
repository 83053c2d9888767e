// CRVPDATAParser: the recorded-data parser's roster, user events, conference-info keeper
// and housekeeping for the engine's status steps.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "orvbase/orv_string.h"
#include "parser_engine.h"
#include "reader_sink.h"
#include "rvp_interfaces.h"
#include "user_block.h"

class CRVPConfInfo;
class IRVPStringSource;
class CRVPPSEApp;
class CRVPPSEReqMgr;
class CRVPPSESCCMgr;
class CPSETeleMgr;
class SessionTable;
struct RequestInfo;

struct RVPUserEvent {
    enum Kind : DWORD { kJoined = 1, kLeft = 2 };
    DWORD kind;
    DWORD userId;
    DWORD timeStamp;
};

class CRVPDATAParser {
public:
    static constexpr DWORD kUserEventSize = 12;
    static constexpr int kArmParseError = 200;
    static constexpr DWORD kProviderParseFailed = 3058;

    explicit CRVPDATAParser(IRVPStringSource* strings = nullptr);
    ~CRVPDATAParser();
    CRVPDATAParser(const CRVPDATAParser&) = delete;
    CRVPDATAParser& operator=(const CRVPDATAParser&) = delete;

    // Block types of the provider's data.
    enum BlockType : BYTE { kAllInitData = 1, kPlayBlock = 2, kDownloadBlock = 3, kDownloadBlockEnd = 4 };
    // Request kinds of the provider.
    enum RequestKind : DWORD { kDownloadRequest = 0, kPlayRequest = 1 };
    static constexpr DWORD kIndexRecordHeader = 14;
    static constexpr DWORD kDataRecordHeader = 10;
    static constexpr DWORD kProviderConferenceRecordFailed = 4006;

    void SetEngine(IRVPParserEngine* engine) { m_engine = engine; }
    IRVPParserEngine* GetApp() const { return m_engine; }
    // Links of the engine proper; also registers the reader sink with the readers.
    void SetLinks(CRVPPSEApp* app, SessionTable* sessions, CRVPPSESCCMgr* provider);
    CRVPPSEApp* GetEngineApp() const { return m_app; }
    IRVPArmReader** ArmReaderSlot() { return m_readerSink.ArmReaderSlot(); }
    IMmSessionReader** SessionReaderSlot() { return m_readerSink.SessionReaderSlot(); }
    void RegisterReaderSink() { m_readerSink.Register(); }
    ReaderSink& GetReaderSink() { return m_readerSink; }

    // A data block from the provider: 1 for nothing or a malformed block, else the handler's result.
    int OnData(const BYTE* data, DWORD length);
    void ClearWait();
    void CreateTeleMgr(DWORD count, const RVPTeleSegment* segments);
    int IsTeleReady() const;
    CPSETeleMgr* GetTeleMgr() const { return m_teleMgr.get(); }

    // Requests to the provider.
    int SendPlayRequest(const RequestInfo& request);
    int SendDownloadRequest(const RequestInfo& request);
    int SendResume(DWORD id);
    int SendWithdraw(CRVPPSEReqMgr& requests, DWORD id);

    // Packers of player messages.
    int PackRawPdu(const BYTE* data, DWORD sessionId, DWORD length, DWORD time, WORD recordKind, DWORD flag);
    int PackRawExPdu(const BYTE* data, DWORD length, const BYTE* data2, DWORD length2, DWORD sessionId, DWORD time,
                     WORD recordKind, DWORD flag);
    int PackCacheUpload(const BYTE* data, DWORD length, DWORD valueA, DWORD valueB);
    int FeedPlayedSession(DWORD absoluteTime, DWORD sessionType);
    int PackUserDataPDU();
    CRVPConfInfo* GetConfInfo() const { return m_confInfo.get(); }
    IRVPStringSource* GetStrings() const { return m_strings; }

    void AddUserBlock(std::unique_ptr<CRVPOwnedUserBlock> block);
    void ClearUserBlocks() { m_userBlocks.clear(); }
    const std::vector<std::unique_ptr<CRVPOwnedUserBlock>>& UserBlocks() const { return m_userBlocks; }
    // The name of the first record with the id, blocks in arrival order; empty without one.
    void GetUserName(ORVString& name, DWORD userId) const;

    void AddUserEvent(const RVPUserEvent& event) { m_userEvents.push_back(event); }
    void ClearUserEvents() { m_userEvents.clear(); }
    int SendUserEvents();

    void Reset();
    void CreateConfInfo();
    DWORD GetTokenTime() const { return m_engine ? m_engine->GetTokenTime() : 0; }
    void ClearTokenTime();
    void UpdateLatestTime(DWORD time, BOOL notify);
    DWORD GetLatestTime() const { return m_latestTime; }
    void SetInitDone(bool done) { m_initDone = done; }
    bool IsInitDone() const { return m_initDone; }
    int IsSessionEmpty(DWORD sessionType) const;
    void ReplaySessionTimes(DWORD sessionType);
    int SendIndex();
    void OnDeliverResult(int result);

    // The index message of session type 4 or 5: -1 without engine or for another type,
    // 1 without a time list, 0 after sending.
    int SendSessionIndex(const DWORD* times, DWORD sessionType, DWORD byteLength);
    // Queues a cache message for the session: 1 without data or when it cannot be encoded, 0 after queuing.
    int PackCachePdu(const BYTE* data, DWORD sessionId, DWORD length, DWORD timeStamp, WORD itemWord, DWORD value1,
                     DWORD value2, DWORD value3, BYTE flag);

private:
    int OnAllInitData();
    int OnPlayBlock(const BYTE* data, DWORD length);
    int OnDownloadBlock(const BYTE* data, DWORD length);
    void ParseIndexRecord(DWORD sessionType, const BYTE* data, DWORD length);
    void AddPlayItem(DWORD sessionType, DWORD timeStamp, BYTE endFlag, const BYTE* data, DWORD length);
    void HandleItem(DWORD sessionType, const BYTE* data, DWORD length, BYTE endFlag);
    // Walks the {length, time, kind, data} records of an item; false when one is malformed.
    bool WalkRecords(const BYTE* data, DWORD length, const char* zeroTrace,
                     const std::function<int(const BYTE*, DWORD, DWORD, WORD, bool)>& feed);
    int HandleOptionData(const BYTE* data, DWORD length);
    int HandleTelephonyData(const BYTE* data, DWORD length, BYTE endFlag);
    int SendConferenceRecord();
    int SendRequestBytes(const std::vector<BYTE>& bytes, DWORD kind);
    void QueueItem(DWORD sessionId, DWORD time, DWORD kind, DWORD flag, const std::vector<BYTE>& bytes);

    IRVPStringSource* m_strings;
    IRVPParserEngine* m_engine = nullptr;
    CRVPPSEApp* m_app = nullptr;
    SessionTable* m_sessions = nullptr;
    CRVPPSESCCMgr* m_provider = nullptr;
    ReaderSink m_readerSink{this};
    std::unique_ptr<CPSETeleMgr> m_teleMgr;
    std::vector<std::unique_ptr<CRVPOwnedUserBlock>> m_userBlocks;
    std::vector<RVPUserEvent> m_userEvents;
    bool m_initDone = false;
    DWORD m_latestTime = 0;
    std::unique_ptr<CRVPConfInfo> m_confInfo;
};
