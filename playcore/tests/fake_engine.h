// Test double of the engine object as the data parser sees it.
#pragma once

#include "parser_engine.h"
#include "player_pdu.h"

#include <map>
#include <set>
#include <vector>

// Queries are answered from the public fields, which a test sets beforehand. Outgoing calls are
// recorded in call order and nothing is passed on, so a test reads the lists right after the
// parser returns.
struct FakeParserEngine : IRVPParserEngine {
    // The target is a category in infos, a session type in sent and a session id in queued. The
    // command is real only in sent and 0 elsewhere.
    struct Sent {
        DWORD target, command, kind;
        std::vector<BYTE> bytes;
    };

    DWORD tokenTime = 0;
    DWORD recordStart = 0, recordEnd = 10000;
    bool hasWindow = true;
    DWORD windowStart = 0, windowEnd = 10000;
    // Types not listed are playable, so an empty set allows them all.
    std::set<DWORD> notPlayable;
    std::map<DWORD, std::vector<DWORD>> sessionData;  // loaded sessions and their data times
    bool hasProvider = true;
    DWORD providerTokenTime = 777;
    std::vector<Sent> infos, sent, queued;
    std::vector<DWORD> providerEvents;

    DWORD GetTokenTime() override { return tokenTime; }
    void SetTokenTime(DWORD t) override { tokenTime = t; }
    void GetDataTimes(DWORD& s, DWORD& e) override {
        s = recordStart;
        e = recordEnd;
    }
    void SetRecordEndTime(DWORD e) override { recordEnd = e; }
    // The window is written even when the result is false.
    bool GetPlayWindow(DWORD& s, DWORD& e) override {
        s = windowStart;
        e = windowEnd;
        return hasWindow;
    }
    bool IsTypePlayable(DWORD type) override { return !notPlayable.count(type); }
    bool SessionHoldsData(DWORD type) override {
        auto it = sessionData.find(type);
        // A session entered without times counts as holding no data, the same as a missing one.
        return it != sessionData.end() && !it->second.empty();
    }
    void ReplaySessionTimes(DWORD type, const std::function<void(DWORD)>& visit) override {
        // An unknown type gets an empty entry here and visits nothing; SessionHoldsData still
        // answers false for it.
        for (DWORD t : sessionData[type])
            visit(t);
    }
    // As the engine: the provider's answer becomes the token time.
    bool QueryTokenTime(DWORD& t) override {
        // Without a provider both t and the stored token time keep their values.
        if (!hasProvider)
            return false;
        tokenTime = providerTokenTime;
        t = tokenTime;
        return true;
    }
    void OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) override {
        // The bytes are copied, so the caller's buffer may be reused after the call.
        infos.push_back({category, 0, kind, {data, data + length}});
    }
    void SendToSession(DWORD type, DWORD command, DWORD kind, const BYTE* data, DWORD length) override {
        sent.push_back({type, command, kind, {data, data + length}});
    }
    void QueueForSession(DWORD id, DWORD, DWORD kind, const BYTE* data, DWORD length) override {
        queued.push_back({id, 0, kind, {data, data + length}});
    }
    void QueueProviderEvent(DWORD code) override { providerEvents.push_back(code); }
};

// Whether a sent message is the 14-byte index message of the session type with no times.
inline bool IsEmptyIndexMessage(const FakeParserEngine::Sent& sent, DWORD sessionType) {
    CRVPIndexPdu index;
    // The size is tested before decoding, and the index fields are read only once decoding
    // succeeded.
    return sent.target == sessionType && sent.kind == RVP_PDU_INDEX && sent.bytes.size() == 14 &&
           DecodePdu(index, sent.bytes.data(), 14) && index.m_sessionType == sessionType && index.m_times.Length() == 0;
}
