// IRVPCCMgr: the heart of a replay plug-in. The engine feeds it recorded data and the play
// time, the framework sends it play and edit commands; its message handler files the data
// into time-ordered queues that each replay tick turns into list items.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "orvbase/orv_string.h"
#include "orvbase/timer.h"
#include "pdu_reader.h"
#include "rvp_interfaces.h"
#include "ui_ctrl.h"

// The period is in milliseconds: at 200 a replay gets five ticks a second.
constexpr DWORD kRVPReplayPeriodMs = 200;
constexpr DWORD kRVPCmdReady = 2002;
constexpr DWORD kRVPCmdLoaded = 2006;

// The copy of one data indication.
class CRVPPduHolder {
public:
    CRVPPduHolder(DWORD id, DWORD kind, DWORD command) : m_id(id), m_kind(kind), m_command(command) {}
    virtual ~CRVPPduHolder() = default;
    // An empty holder gives null and not a pointer to nothing, so a caller can test the pointer
    // alone. The pointer holds only until the next SetData or AppendData, which may move the
    // bytes.
    const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    DWORD GetLength() const { return static_cast<DWORD>(m_data.size()); }
    // Copies the bytes and replaces what was there, so the caller's buffer need not outlive the
    // call. The source must not lie inside this holder's own data, and the same goes for
    // AppendData: the vector may move while it is being read.
    void SetData(const BYTE* data, DWORD length) { m_data.assign(data, data + length); }
    // Takes over the caller's vector without copying; use it for a buffer that is already built
    // and no longer needed.
    void SetData(std::vector<BYTE>&& data) { m_data = std::move(data); }
    void AppendData(const BYTE* data, DWORD length) { m_data.insert(m_data.end(), data, data + length); }

    DWORD m_id;
    DWORD m_kind;
    DWORD m_command;
    DWORD m_timeStamp = 0;
    WORD m_itemWord = 0;

private:
    std::vector<BYTE> m_data;
};

// One entry of the event list.
struct CRVPEventEntry {
    // The kind says which of the two pointers below is filled, so check it before using either
    // one.
    enum Kind : DWORD { kData = 1, kEvent = 2, kCache = 3 };
    Kind kind = kData;
    DWORD timeStamp = 0;
    std::unique_ptr<CRVPPduHolder> holder;  // kinds 1 and 3
    std::unique_ptr<CRVPItem> item;         // kind 2
    DWORD values[3] = {};
    BYTE flag = 0;
    WORD valid = 1;
};

struct CRVPUser {
    DWORD userId = 0;
    DWORD value = 0;
    DWORD roleFlags = 0;
    ORVString name;
    ORVString text;
};

class IRVPCCMgr : public IRVPCCDataSink, public IRVPCCPlayCtrl {
public:
    // The handler's only field is the pointer back to the manager. The queues, users and stamps it
    // works on are the manager's, reached through the friend declaration, so it must not outlive
    // the manager; m_handler's ownership sees to that.
    class CPduHandler {
    public:
        explicit CPduHandler(IRVPCCMgr* mgr) : m_mgr(mgr) {}
        void HandleDataIndication(DWORD id, DWORD kind, DWORD command, DWORD length, const BYTE* data);
        int HandleData();

        void AddRawPdu(std::unique_ptr<CRVPPduHolder> holder);
        void AddCachePdu(std::unique_ptr<CRVPPduHolder> holder);
        void AddEvent(std::unique_ptr<CRVPItem> item);
        void ParseSyncData(CRVPPduHolder& holder);
        void ParseEvent();
        void ParseUserData();
        void ProcessInitData(const CRVPInitDataMsg& msg);
        void ProcessRosterInfo(const CRVPUserBlockCopy& block);

    private:
        bool InScope(DWORD timeStamp);
        void Widen(DWORD timeStamp);
        // Widens the stamps and checks version and scope; the entry to file, or null.
        std::unique_ptr<CRVPEventEntry> Accept(std::unique_ptr<CRVPPduHolder> holder, CRVPRawMsg& msg,
                                               bool versionOk);
        void Insert(std::unique_ptr<CRVPEventEntry> entry, bool beforeEqual);
        CRVPUser* FindUser(DWORD id);

        IRVPCCMgr* m_mgr;
    };

    explicit IRVPCCMgr(IRVPUICtrl* ui);
    ~IRVPCCMgr() override;

    // IRVPCCDataSink
    int OnRequestData(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD download) override;
    // Here command comes before kind, while CPduHandler::HandleDataIndication takes kind before
    // command. Both are DWORD, so swapped arguments compile without a word.
    int OnDataIndication(DWORD id, DWORD command, DWORD kind, DWORD length, const BYTE* data) override;
    void SetCurPlayTime(DWORD playTime) override;
    void ClearAll() override;
    int RequestData() override;

    // IRVPCCPlayCtrl
    int HandlePlayCmd(DWORD type, DWORD time) override;
    // This and HandleEditCmd accept any command, do nothing and report 1; a plug-in that needs
    // them overrides them.
    int HandleCtlInfo(DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int HandleEditCmd(DWORD, DWORD, DWORD, DWORD) override { return 1; }

    // One replay tick.
    void OnTimer();
    // Only stores the three values: it starts no timer and leaves the queues as they are. Until it
    // is called, sink and host are null.
    void SetInterfaces(DWORD sessionType, IRVPCCSink* sink, IRVPCCHost* host) {
        m_sessionType = sessionType;
        m_sink = sink;
        m_host = host;
    }
    bool IsTimerRunning() const { return m_timer.IsRunning() != 0; }

    DWORD m_exportPending = 0;
    DWORD m_started = 0;
    DWORD m_scopeStart = 0;
    DWORD m_scopeEnd = 0;
    DWORD m_scopeLatched = 0;
    IRVPUICtrl* m_ui = nullptr;
    DWORD m_sessionType = 0;
    // The init texts collected from a series of init-data messages.
    std::unique_ptr<CRVPInitDataMsg> m_pendingInit;
    // The entries are held by pointer, so inserting in the middle shifts pointers only and an
    // entry keeps its address while others are filed around it.
    std::vector<std::unique_ptr<CRVPEventEntry>> m_events;
    std::vector<std::unique_ptr<CRVPUserDataMsg>> m_userData;
    std::vector<std::unique_ptr<CRVPUser>> m_users;
    IRVPCCSink* m_sink = nullptr;
    IRVPCCHost* m_host = nullptr;
    std::unique_ptr<CPduHandler> m_handler;
    DWORD m_startTime = 0;
    BYTE m_initComplete = 1;
    DWORD m_lowestStamp = 0;
    DWORD m_highestStamp = 0;

private:
    // Passes the timer's callback on to the manager, which thereby needs no timer base class of
    // its own.
    class ReplayTimer : public ORVTimer {
    public:
        explicit ReplayTimer(IRVPCCMgr* mgr) : m_mgr(mgr) {}
        void OnTimer() override { m_mgr->OnTimer(); }

    private:
        IRVPCCMgr* m_mgr;
    };

    friend class CPduHandler;
    // Declared last, so it is destroyed first, before the handler and queues that a tick would
    // use. It gets this while the manager is still being built, which is fine because its
    // constructor only stores the pointer.
    ReplayTimer m_timer{this};
};
