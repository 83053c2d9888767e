// CRVPPSEApp: the playback engine. It owns the engine's parts, runs the playback state
// machine on a 20 ms timer, keeps the play and buffered times, carries out the play
// commands and turns provider notifications into status changes through a locked queue.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "orvbase/mutex.h"
#include "orvbase/timer.h"
#include "parser_engine.h"

class CRVPPSECtrl;
class CRVPPSESCCMgr;
class CRVPPSEReqMgr;
class CRVPDATAParser;
class PlayRange;
class SessionTable;
struct UserDataItem;
struct RVPOpenParams;

class CRVPPSEApp;

class PlayTimer : public ORVTimer {
public:
    explicit PlayTimer(CRVPPSEApp* owner) : m_owner(owner) {}
    ~PlayTimer() override { Stop(); }
    void OnTimer() override;

private:
    CRVPPSEApp* m_owner;
};

class CRVPPSEApp : public IRVPParserEngine {
public:
    enum Status : BYTE {
        kClosed = 0,
        kIdle = 1,
        kConnecting = 2,
        kJoined = 3,
        kLoaded = 4,
        kReady = 5,
        kBuffering = 6,
        kPlaying = 7,
        kPaused = 8,
        kSkipping = 9,
        kStopped = 10,
        kFailed = 11,
    };
    static constexpr DWORD kTickMs = 20;
    // Waits that only trace and start over, counted in ticks of kTickMs.
    static constexpr DWORD kThirtySecondTicks = 30000 / kTickMs;
    // The ready step and the download wait count on past their traces' round figures.
    static constexpr DWORD kReadyWaitTicks = 3000;
    static constexpr DWORD kDownloadWaits = 150000;
    static constexpr DWORD kPlayingLookAhead = 600;
    static constexpr DWORD kBufferAhead = 20000;
    static constexpr DWORD kFirstDownload = 40000;
    static constexpr DWORD kDownloadStep = 100000;
    static constexpr DWORD kPlayRequestSpan = 1200;
    static constexpr DWORD kSkipRequestSpan = 600;

    using Clock = DWORD (*)();

    explicit CRVPPSEApp(CRVPPSECtrl* ctrl);
    ~CRVPPSEApp() override;
    CRVPPSEApp(const CRVPPSEApp&) = delete;
    CRVPPSEApp& operator=(const CRVPPSEApp&) = delete;

    int Init();
    int Open(const RVPOpenParams* params, DWORD local);
    int Close(DWORD reason);
    int HandlePlayCmd(DWORD command, DWORD playTime);
    void OnTick();
    void SetStatus(BYTE status);

    void QueueProviderEvent(DWORD code) override;
    // Raises the record end to an absolute time; 1 when it is not past the latest data time.
    int RaiseRecordEndTime(DWORD time);
    int NotifyAllRequestData(DWORD start, DWORD end, DWORD download);
    int SendDataToCC(DWORD sessionType, DWORD command, DWORD kind, DWORD length, const BYTE* data);
    void NotifyBufferEnd(DWORD sessionType);
    void SendUserDataToAll(const UserDataItem& item);
    void RaiseBufferedEnd(DWORD sessionType, DWORD time);
    DWORD GetBufferedEnd(DWORD sessionType);
    void OnSkipRequestEnd(DWORD sessionType, DWORD length);
    void ClearWaits();

    // The clock of the play time (timeGetTime unless a test drives it).
    void SetClock(Clock clock) { m_clock = clock; }

    CRVPPSECtrl* GetCtrl() const { return m_ctrl; }
    CRVPPSESCCMgr* GetSccMgr() const { return m_sccMgr.get(); }
    SessionTable* GetSessionTable() const { return m_sessions.get(); }
    CRVPPSEReqMgr* GetReqMgr() const { return m_reqMgr.get(); }
    CRVPDATAParser* GetParser() const { return m_parser.get(); }
    PlayRange* GetPlayRange() const { return m_playRange.get(); }
    PlayTimer& GetTimer() { return m_timer; }
    BYTE GetStatus() const { return m_status; }
    BYTE GetPrevStatus() const { return m_prevStatus; }
    DWORD GetOpenMode() const { return m_openMode; }
    bool IsDownloadComplete() const { return m_downloadComplete; }
    DWORD GetPlayTime() const { return m_playTime; }
    DWORD GetConfDownloadTime() const { return m_bufferedEnd; }
    DWORD GetEarliestTime() const { return m_earliestTime; }
    void SetEarliestTime(DWORD t) { m_earliestTime = t; }
    DWORD GetLatestTime() const { return m_latestTime; }
    void SetLatestTime(DWORD t) { m_latestTime = t; }
    DWORD GetRecordStart() const { return m_recordStart; }
    DWORD GetRecordEnd() const { return m_recordEnd; }
    DWORD GetRecordLength() const { return m_recordEnd - m_recordStart; }
    void SetRecordTimes(DWORD start, DWORD end) {
        m_recordStart = start;
        m_recordEnd = end;
    }
    DWORD GetLastCommand() const { return m_lastCommand; }
    DWORD GetTickCounter() const { return m_tickCounter; }
    void SetRunMode(DWORD runMode) { m_runMode = runMode; }

    // What the data parser needs of the engine.
    DWORD GetTokenTime() override { return m_tokenTime; }
    void SetTokenTime(DWORD tokenTime) override { m_tokenTime = tokenTime; }
    void GetDataTimes(DWORD& earliest, DWORD& latest) override;
    void SetRecordEndTime(DWORD end) override { RaiseRecordEndTime(end); }
    bool GetPlayWindow(DWORD& start, DWORD& end) override;
    bool IsTypePlayable(DWORD sessionType) override;
    bool SessionHoldsData(DWORD sessionType) override;
    void ReplaySessionTimes(DWORD sessionType, const std::function<void(DWORD)>& visit) override;
    bool QueryTokenTime(DWORD& tokenTime) override;
    void OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) override;
    void SendToSession(DWORD sessionType, DWORD command, DWORD kind, const BYTE* data, DWORD length) override;
    void QueueForSession(DWORD sessionId, DWORD timeStamp, DWORD kind, const BYTE* data, DWORD length) override;

    // The framework code a provider code is queued as; false when it is dropped.
    static bool MapProviderCode(DWORD code, DWORD& mapped);

private:
    void HandleLoadedStatus();
    void StepReady();
    void StepBuffering();
    void StepPlaying();
    void StepPaused();
    void StepSkipping();
    void FinishSkip();
    bool CheckNeedBuffer() const;
    bool IsNeedWait() const;
    bool CheckNeedBufferOrWait();
    void ReportBufferPercent(int full);
    void ReportSessionPercent(DWORD count);
    void UpdateBufferedEnd();
    void ReportDownloadProgress();
    void RequestDownload(int first);
    void ProcessEventQueue();
    void FeedPlayedSession(DWORD sessionType);
    void MarkPlayedSessionsBuffered();
    bool AreAllSessionsReady(DWORD& readyCount) const;
    void Play();
    void Pause(DWORD time);
    void Resume(DWORD time);
    void Stop();
    void Skip(DWORD time);
    void ClosePlay();
    void ResetFields();
    // Counts a tick of waiting; true (and the counter starts over) once it passes the limit.
    bool WaitedTooLong(DWORD limit);
    DWORD Now() const { return m_clock(); }
    void MoveSessionsToPlayTime();

    CRVPPSECtrl* m_ctrl;
    std::unique_ptr<CRVPPSESCCMgr> m_sccMgr;
    std::unique_ptr<SessionTable> m_sessions;
    std::unique_ptr<CRVPPSEReqMgr> m_reqMgr;
    std::unique_ptr<CRVPDATAParser> m_parser;
    PlayTimer m_timer{this};
    DWORD m_openMode = 0;
    DWORD m_earliestTime = 0;
    DWORD m_latestTime = 0;
    std::atomic<DWORD> m_bufferedEnd{0};
    DWORD m_playTime = 0;
    DWORD m_tokenTime = 0;
    DWORD m_playStamp = 0;
    BYTE m_status = kClosed;
    DWORD m_tickCounter = 0;
    DWORD m_statusTicks = 0;
    DWORD m_timeoutCounter = 0;
    DWORD m_downloadWait = 0;
    bool m_inTick = false;
    std::vector<DWORD> m_events;
    ORVMutex m_eventLock;
    bool m_downloadComplete = false;
    DWORD m_lastCommand = 0;
    DWORD m_runMode = 0;
    BYTE m_prevStatus = kClosed;
    // The loaded step has sent the init data of this load.
    bool m_initDataSent = false;
    std::unique_ptr<PlayRange> m_playRange;
    DWORD m_recordStart = 0;
    DWORD m_recordEnd = 0;
    Clock m_clock;
};
