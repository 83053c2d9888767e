// Per-session queues of encoded player messages, ordered by time stamp, handed to the
// plug-ins as the play time reaches them.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>

#include "orvbase/mutex.h"

class CRVPPSEApp;
class CRVPDATAParser;
class SessionTable;

struct UserDataItem {
    DWORD sessionType = 0;
    DWORD timeStamp = 0;
    DWORD pduKind = 0;
    DWORD bufferEnd = 0;
    DWORD length = 0;
    std::unique_ptr<BYTE[]> data;  // the encoded message and one zero byte

    // A copy of the bytes; null when they cannot be held.
    static std::unique_ptr<UserDataItem> Make(DWORD sessionType, DWORD timeStamp, DWORD pduKind, DWORD bufferEnd,
                                              const BYTE* bytes, DWORD length);
};

class SessionDataQueue {
public:
    SessionDataQueue(SessionTable* table, DWORD sessionType) : m_table(table), m_sessionType(sessionType) {}
    virtual ~SessionDataQueue() = default;
    SessionDataQueue(const SessionDataQueue&) = delete;
    SessionDataQueue& operator=(const SessionDataQueue&) = delete;

    virtual void AddItem(std::unique_ptr<UserDataItem> item);
    virtual DWORD GetSessionType() const { return m_sessionType; }
    virtual bool IsEmpty();

    void Deliver(DWORD absoluteTime);
    void Clear();
    void SetSkipEnd();
    bool GetSkipEnd();
    size_t Size();
    void CopyTimes(const std::function<void(DWORD)>& visit);

private:
    SessionTable* m_table;
    DWORD m_sessionType;
    std::multimap<DWORD, std::unique_ptr<UserDataItem>> m_items;
    ORVMutex m_lock;
    bool m_skipEnd = false;
};

class SessionTable {
public:
    explicit SessionTable(CRVPPSEApp* engine) : m_engine(engine) {}

    void SetParser(CRVPDATAParser* parser) { m_parser = parser; }
    CRVPPSEApp* GetEngine() const { return m_engine; }

    SessionDataQueue* GetOrCreate(DWORD sessionType);
    SessionDataQueue* Find(DWORD sessionType) const;
    void AddItem(std::unique_ptr<UserDataItem> item);
    void MoveTo(DWORD absoluteTime);
    // An item goes out with the command; without one, command 2002 sends the buffer end.
    void SendToSession(DWORD sessionType, const UserDataItem* item, DWORD command);
    void ClearWaits();
    void SetSkipEnd(DWORD sessionType);
    void Reset() { m_queues.clear(); }

private:
    CRVPPSEApp* m_engine;
    CRVPDATAParser* m_parser = nullptr;
    std::map<DWORD, std::unique_ptr<SessionDataQueue>> m_queues;
};
