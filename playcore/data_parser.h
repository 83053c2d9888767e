// CRVPDATAParser: the recorded-data parser's roster, user events, conference-info keeper
// and housekeeping for the engine's status steps.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "orvbase/orv_string.h"
#include "parser_engine.h"
#include "user_block.h"

class CRVPConfInfo;
class IRVPStringSource;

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

    void SetEngine(IRVPParserEngine* engine) { m_engine = engine; }
    IRVPParserEngine* GetApp() const { return m_engine; }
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
    IRVPStringSource* m_strings;
    IRVPParserEngine* m_engine = nullptr;
    std::vector<std::unique_ptr<CRVPOwnedUserBlock>> m_userBlocks;
    std::vector<RVPUserEvent> m_userEvents;
    bool m_initDone = false;
    DWORD m_latestTime = 0;
    std::unique_ptr<CRVPConfInfo> m_confInfo;
};
