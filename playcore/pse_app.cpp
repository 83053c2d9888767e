/*
 * Drives recorded playback from a timer. Init builds and links the parts, and Open joins the
 * provider and starts the timer. OnTick then lets the provider manager parse what has arrived,
 * runs the step for the current status and, at longer intervals, handles queued provider events
 * and asks for more download. Commands enter through HandlePlayCmd, and SetStatus does the work
 * due on entering a status. Play and buffered times count from the record start; m_recordStart is
 * added where a time goes to a sink, the parser or the session table.
 */
#include "pse_app.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data_parser.h"
#include "play_range.h"
#include "player_pdu.h"
#include "pse_ctrl.h"
#include "req_mgr.h"
#include "rvp_interfaces.h"
#include "scc_mgr.h"
#include "session_table.h"
#include "session_types.h"
#include "trace.h"

namespace {

constexpr DWORD kEventJoined = 110001;
constexpr DWORD kEventLeft = 110002;
// Queued codes, that is after the shift in kCodeMap, which put the engine in kFailed. They come
// from provider codes 3001, 3003, 3004, 65006 and 1003, so changing a shift means changing this
// list too.
constexpr DWORD kFailingCodes[] = {4, 6, 7, 156, 158};
// Type 6 is in this list and in kFedTypes but not in kPlayedTypes: it is asked for data through
// its sink, is fed by the parser during play, and counts as ready after a skip only once its own
// flag is set.
constexpr DWORD kRequestedTypes[] = {4, 5, 6, 20, 21};
constexpr DWORD kFedTypes[] = {1, 3, 6, 8, 10, 16, 101};
constexpr DWORD kPlayedTypes[] = {1, 3, 8, 10, 16, 101};
// The intervals ending in Every count ticks of 20 ms: queued events are handled about every 200 ms
// and a download is considered about every 400 ms.
constexpr DWORD kEventQueueEvery = 10;
constexpr DWORD kDownloadEvery = 20;
constexpr DWORD kPlayTimeEvery = 10;
constexpr DWORD kPlayRequestEvery = 30;
constexpr DWORD kProgressEvery = 10;
constexpr DWORD kFullPercent = 100;
// Used for the start of requests made during play. There NotifyAllRequestData only tests the start
// for zero, since a session goes on from its own requestedEnd.
constexpr DWORD kRequestStep = 601;
constexpr BYTE kJoinKind = 2;

// Provider codes and the framework codes they are queued as; codes not listed are dropped.
struct CodeRange {
    DWORD first, last;
    LONG shift;  // queued = code + shift
};
// Both ends of a range are included and no two ranges overlap, so their order does not matter. For
// example 3051 is queued as 3051 - 3030 = 21, and 65006 as 65006 - 64850 = 156.
constexpr CodeRange kCodeMap[] = {
    {0, 0, 0},           {1003, 1003, -845},  {3001, 3006, -2997}, {3051, 3059, -3030}, {3081, 3081, -3040},
    {4000, 4012, -3900}, {65001, 65002, -64850}, {65004, 65004, -64850}, {65006, 65007, -64850},
    {110001, 110002, 0},
};

}  // namespace

void PlayTimer::OnTimer() {
    if (m_owner)
        m_owner->OnTick();
}

CRVPPSEApp::CRVPPSEApp(CRVPPSECtrl* ctrl) : m_ctrl(ctrl), m_clock(&timeGetTime) {}

CRVPPSEApp::~CRVPPSEApp() {
    // Stopped before anything is freed, so that no new tick starts on parts that are gone.
    m_timer.Stop();
    // The provider and the readers go first: their callbacks reach the other parts.
    m_sccMgr.reset();
    m_parser.reset();
}

// Returns 1 on success and 0 when an allocation fails, whereas Open uses 1 for its early failures.
// The parser is made before the calls that hand it to the provider manager, the session table and
// the request manager.
int CRVPPSEApp::Init() {
    m_sccMgr.reset(new (std::nothrow) CRVPPSESCCMgr(this));
    if (!m_sccMgr)
        return 0;
    m_sessions.reset(new (std::nothrow) SessionTable(this));
    if (!m_sessions)
        return 0;
    m_parser.reset(new (std::nothrow) CRVPDATAParser);
    if (!m_parser)
        return 0;
    m_sccMgr->Init(m_parser.get());
    m_parser->SetLinks(this, m_sessions.get(), m_sccMgr.get());
    m_sessions->SetParser(m_parser.get());
    m_reqMgr.reset(new (std::nothrow) CRVPPSEReqMgr(this));
    if (!m_reqMgr)
        return 0;
    m_reqMgr->SetParser(m_parser.get());
    m_playRange.reset(new (std::nothrow) PlayRange(this));
    if (!m_playRange)
        return 0;
    // OnTick stops the timer in kIdle, so Open has to leave this status before it starts the
    // timer.
    SetStatus(kIdle);
    return 1;
}

// Returns 1 for null parameters, an index that cannot be created, or a missing or empty server
// address; otherwise it returns the result of the join.
int CRVPPSEApp::Open(const RVPOpenParams* params, DWORD local) {
    if (!params)
        return 1;
    m_openMode = local;
    // A local recording needs no download: this flag makes RequestDownload return at once and
    // OnTick skip the progress reports.
    if (local == 1)
        m_downloadComplete = true;
    if (m_playRange && params->indexLength && params->indexData) {
        if (!m_playRange->CreateIndex())
            return 1;
        // The length is capped because a DWORD above 0x7FFFFFFF would turn negative as a LONG.
        m_playRange->LoadIndex(params->indexData, static_cast<LONG>(std::min<DWORD>(params->indexLength, 0x7FFFFFFF)));
    }
    // The join record takes copies of both buffers for the duration of the call.
    const std::vector<BYTE> buffer1(params->buffer1, params->buffer1 ? params->buffer1 + params->buffer1Length : nullptr);
    // With a null pointer both ends of the range are null, so the vector is empty and the stated
    // length is ignored.
    const std::vector<BYTE> buffer2(params->buffer2, params->buffer2 ? params->buffer2 + params->buffer2Length : nullptr);
    JoinParams join{};
    join.serverAddress = params->serverAddress;
    join.port = static_cast<WORD>(params->port);
    join.kind = kJoinKind;
    join.buffer1 = buffer1.empty() ? nullptr : buffer1.data();
    join.buffer1Length = static_cast<DWORD>(buffer1.size());
    join.buffer2 = buffer2.empty() ? nullptr : buffer2.data();
    join.buffer2Length = static_cast<DWORD>(buffer2.size());
    join.valueA = params->valueA;
    join.valueB = params->valueB;
    // Tested only after the index has been loaded, but before the status changes or the timer
    // starts.
    if (!params->serverAddress || !*params->serverAddress)
        return 1;
    int result = 1;
    if (m_sccMgr) {
        m_sccMgr->SetEngineThread(GetCurrentThreadId());
        SetStatus(kConnecting);
        if (m_ctrl)
            m_ctrl->NotifyHostStatus(RVP_STATUS_JOINING);
        result = m_sccMgr->JoinRVPProvider(&join, local);
    }
    m_timer.Start(kTickMs, 0);
    return result;
}

int CRVPPSEApp::Close(DWORD) {
    if (!m_sccMgr)
        return 1;
    ClosePlay();
    return 0;
}

// One counter serves all the waiting steps; entering kJoined, kLoaded, kReady or kPlaying sets it
// back to 0. With a limit of 1500 the 1501st call returns true, a little over 30 seconds at 20 ms
// a tick.
bool CRVPPSEApp::WaitedTooLong(DWORD limit) {
    if (++m_timeoutCounter <= limit)
        return false;
    m_timeoutCounter = 0;
    return true;
}

void CRVPPSEApp::OnTick() {
    // Keeps a callback made from a step from starting a second tick inside the first, which would
    // change the status and counters under the running step.
    if (m_inTick)
        return;
    m_inTick = true;
    if (m_sccMgr) {
        m_sccMgr->HeartBeat();
        m_sccMgr->ParseQueuedData();
    }
    switch (m_status) {
    case kConnecting:
    case kJoined:
        if (WaitedTooLong(kThirtySecondTicks))
            RVPTrace(m_status == kConnecting ? "Connect provider time out over 30 seconds!"
                                             : "Load CC time out over 30 seconds!");
        break;
    case kLoaded:
        HandleLoadedStatus();
        break;
    case kReady:
    case kBuffering:
    case kPlaying:
    case kPaused:
    case kSkipping:
        switch (m_status) {
        case kReady: StepReady(); break;
        case kBuffering: StepBuffering(); break;
        case kPlaying: StepPlaying(); break;
        case kPaused: StepPaused(); break;
        default: StepSkipping(); break;
        }
        // Counted after the step, so the first step after Play, Pause or Resume sees 0. SetStatus
        // does not clear it, so it runs on through buffering and skipping.
        ++m_statusTicks;
        break;
    default:
        break;
    }
    // The counter starts at 0, so this also runs on the first tick. The buffered end is refreshed
    // here before RequestDownload below works out its next range from it.
    if (m_tickCounter % kEventQueueEvery == 0) {
        if (!m_downloadComplete) {
            UpdateBufferedEnd();
            ReportDownloadProgress();
        }
        ProcessEventQueue();
    }
    if (m_tickCounter % kDownloadEvery == 0)
        RequestDownload(0);
    ++m_tickCounter;
    // kFailed lasts only until the end of a tick, and SetStatus told the host when it was set. It
    // becomes kIdle, which stops the timer until Open starts it again.
    if (m_status == kFailed)
        SetStatus(kIdle);
    if (m_status == kIdle)
        m_timer.Stop();
    m_inTick = false;
}

// Tells whether too little is buffered beyond the play time. With a record of 100000 and a play
// time of 5000, playing needs more data while the buffered end is below 5600, but buffering goes
// on until it reaches 25000. The gap between the two limits keeps the status from flipping back
// and forth.
bool CRVPPSEApp::CheckNeedBuffer() const {
    const DWORD T = m_status == kPlaying ? kPlayingLookAhead
                    : (m_status == kReady || m_status == kBuffering) ? kBufferAhead
                                                                      : 0;
    const DWORD L = GetRecordLength();
    const DWORD B = m_bufferedEnd;
    const DWORD P = m_playTime;
    // A record no longer than the look-ahead can never fill it, so the whole record has to be
    // buffered.
    if (L <= T)
        return B < L;
    // While more than T is still to come, the full look-ahead is required. Closer to the end it
    // may not exist, so the last test only asks that the buffered end has not fallen behind the
    // play time.
    if (L - B > T)
        return B < P + T;
    return P < L && B < P;
}

bool CRVPPSEApp::IsNeedWait() const {
    if (m_ctrl && m_ctrl->GetWaitSession() != 0) {
        RVPTrace("****CRVPPSEApp::IsNeedWait() == TRUE, session id = %d");
        return true;
    }
    return false;
}

// Returns true after it has moved the engine to kBuffering, so a caller must not go on as if it
// were still playing.
bool CRVPPSEApp::CheckNeedBufferOrWait() {
    if (!CheckNeedBuffer() && !IsNeedWait())
        return false;
    RVPTrace("Need buffer or wait, current play time = %d");
    SetStatus(kBuffering);
    return true;
}

void CRVPPSEApp::ReportBufferPercent(int full) {
    if (!m_ctrl)
        return;
    if (full) {
        m_ctrl->NotifyHostEvent(RVP_EVENT_BUFFERING, kFullPercent);
        return;
    }
    // The difference is taken as signed so that a buffered end behind the play time gives a
    // negative value and no report. With 5000 buffered ahead the host is told 5000 * 100 / 20000 =
    // 25.
    const LONG ahead = static_cast<LONG>(m_bufferedEnd - m_playTime);
    if (ahead >= 0)
        m_ctrl->NotifyHostEvent(RVP_EVENT_BUFFERING,
                                static_cast<DWORD>(static_cast<ULONGLONG>(ahead) * kFullPercent / kBufferAhead));
}

void CRVPPSEApp::ReportSessionPercent(DWORD count) {
    // A count of 0 stands for a missing control as well, so the test below also prevents a
    // division by zero. Three of four sessions give 75.
    const DWORD sessions = m_ctrl ? m_ctrl->SessionCount() : 0;
    if (sessions)
        m_ctrl->NotifyHostEvent(RVP_EVENT_BUFFERING, count * kFullPercent / sessions);
}

// The engine's buffered end is that of the slowest session: ends of 5000, 8000 and 40000 give
// 5000. With no sessions it is 0. The shared value is written once, after the loop, so no
// half-finished minimum can be read.
void CRVPPSEApp::UpdateBufferedEnd() {
    DWORD smallest = 0;
    bool any = false;
    if (m_ctrl) {
        m_ctrl->ForEachSession([&](CCSessionEntry& entry) {
            const DWORD end = entry.bufferedEnd;
            if (!any || end < smallest)
                smallest = end;
            any = true;
        });
    }
    m_bufferedEnd = any ? smallest : 0;
}

void CRVPPSEApp::ReportDownloadProgress() {
    if (m_ctrl)
        m_ctrl->NotifyHostEvent(RVP_EVENT_DOWNLOADED, m_bufferedEnd);
    const DWORD L = GetRecordLength();
    // A length of 0 means the record times are not known yet, and must not count as a finished
    // download. Once the flag is set OnTick no longer calls this, so the notice goes out once per
    // download.
    if (L != 0 && m_bufferedEnd >= L) {
        m_downloadComplete = true;
        if (m_sccMgr)
            m_sccMgr->NotifyDownloadComplete();
    }
}

void CRVPPSEApp::RequestDownload(int first) {
    const DWORD L = GetRecordLength();
    const DWORD B = m_bufferedEnd;
    if (m_downloadComplete || m_status < kLoaded || m_status > kStopped || !m_ctrl || !m_sessions || B > L)
        return;
    // Only zero or non-zero matters here, because download requests start from each session's own
    // buffered end. The end is what limits the step: a buffered end of 40000 in a long record asks
    // up to 140000.
    const DWORD start = B == 0 ? 0 : B + 1;
    const DWORD end = first ? std::min(L, kFirstDownload) : std::min(B + kDownloadStep, L);
    // A new range is asked for only when the request manager reports the last download as done;
    // until then the calls are just counted.
    if (m_reqMgr && m_reqMgr->IsDownloadIdle()) {
        m_downloadWait = 0;
        NotifyAllRequestData(start, end, 1);
        return;
    }
    if (++m_downloadWait > kDownloadWaits) {
        m_downloadWait = 0;
        RVPTrace("Download wait time out over 5 minutes!");
    }
}

// Asks the sessions for data up to a common end, with a start chosen per session. The times passed
// in are relative to the record start, while the sinks get absolute ones. During play it also
// makes the parser feed the sessions of kFedTypes.
int CRVPPSEApp::NotifyAllRequestData(DWORD start, DWORD end, DWORD download) {
    if (!m_reqMgr || !m_ctrl)
        return 0;
    m_ctrl->ForEachSession([&](CCSessionEntry& entry) {
        const DWORD type = entry.sessionType;
        if (IsOneOf(type, kRequestedTypes)) {
            if (m_sessions)
                m_sessions->GetOrCreate(type);
            // A download goes on after what the session has buffered, a skip starts at the new
            // play time, and normal play goes on after what was last requested. A start of 0
            // overrides all three and asks from the beginning.
            DWORD requestStart = download == 1           ? entry.bufferedEnd + 1
                                 : m_status == kSkipping ? start
                                                         : entry.requestedEnd + 1;
            if (start == 0)
                requestStart = 0;
            // A session that already reaches the end gets no request.
            if (requestStart <= end) {
                const DWORD id = m_reqMgr->NewRequestId();
                m_reqMgr->AddNewRequestInfo(id, type, requestStart, end);
                if (id != 0 && entry.sink) {
                    RVPTrace("CRVPPSEApp::NotifyAllRequestData, requestid = %d,sessionid = %d, start time = %d, end "
                             "time = %d, IsDownload = %d");
                    entry.sink->OnRequestData(id, type, m_recordStart + requestStart, m_recordStart + end, download);
                }
            }
        }
        if (IsOneOf(type, kFedTypes) && m_status == kPlaying)
            FeedPlayedSession(type);
    });
    return 0;
}

void CRVPPSEApp::FeedPlayedSession(DWORD sessionType) {
    if (m_parser)
        m_parser->FeedPlayedSession(m_recordStart + m_playTime, sessionType);
}

// Sessions of these types are not asked for data, so their ends are set to the full length;
// otherwise they would hold the minimum in UpdateBufferedEnd down.
void CRVPPSEApp::MarkPlayedSessionsBuffered() {
    if (!m_ctrl)
        return;
    const DWORD L = GetRecordLength();
    m_ctrl->ForEachSession([L](CCSessionEntry& entry) {
        if (IsOneOf(entry.sessionType, kPlayedTypes))
            entry.bufferedEnd = L;
    });
}

void CRVPPSEApp::MoveSessionsToPlayTime() {
    if (m_sessions)
        m_sessions->MoveTo(m_recordStart + m_playTime);
}

// Sends the init data and moves on to kReady when the parser says the telephony session is ready.
// The index goes out first, then the user data, then the user events; a non-zero result from
// either of the first two fails the load.
void CRVPPSEApp::HandleLoadedStatus() {
    if (!m_sessions)
        return;
    if (m_parser && m_parser->IsInitDone()) {
        // The init data goes out once per load; while the telephony session has not given its
        // segments the step only waits for them (and hands on what was queued meanwhile).
        if (!m_initDataSent) {
            RVPTrace("CRVPPSEApp::HandleLoadedStatus(), send init data to CC");
            if (m_parser->SendIndex() != 0 || m_parser->PackUserDataPDU() != 0) {
                SetStatus(kFailed);
                return;
            }
            m_parser->SendUserEvents();
            m_initDataSent = true;
        }
        MoveSessionsToPlayTime();
        if (m_parser->IsTeleReady()) {
            SetStatus(kReady);
            MarkPlayedSessionsBuffered();
            RequestDownload(1);
            return;
        }
    }
    if (WaitedTooLong(kThirtySecondTicks))
        RVPTrace("Send init data to CC time out over 30 seconds!");
}

void CRVPPSEApp::StepReady() {
    if (!m_ctrl)
        return;
    if (m_openMode == 1) {
        m_bufferedEnd = GetRecordLength();
        // The counter is 0 on the first step after entering kReady and again when the wait starts
        // over, so a local recording is not announced on every tick.
        if (m_timeoutCounter == 0)
            m_ctrl->NotifyHostEvent(RVP_EVENT_READY, 0);
    } else if (!CheckNeedBuffer()) {
        m_ctrl->NotifyHostEvent(RVP_EVENT_READY, 0);
    }
    if (WaitedTooLong(kReadyWaitTicks))
        RVPTrace("init status time out over 30 seconds!");
}

void CRVPPSEApp::StepBuffering() {
    if (CheckNeedBuffer()) {
        if (m_statusTicks % kProgressEvery == 0)
            ReportBufferPercent(0);
    } else if (IsNeedWait()) {
        // IsNeedWait is true only with a control, so m_ctrl can be used here and below without a
        // test. All sessions but the awaited one are counted as done.
        if (m_statusTicks % kProgressEvery == 0)
            ReportSessionPercent(m_ctrl->SessionCount() - 1);
    } else {
        ReportBufferPercent(1);
        // Pause acts only in kPlaying, so a pause given while buffering is carried out by passing
        // through kPlaying first.
        SetStatus(kPlaying);
        if (m_lastCommand == RVP_CMD_PAUSE) {
            Pause(m_playTime);
        } else if (m_playTime == 0) {
            NotifyAllRequestData(0, kPlayRequestSpan, 0);
            m_playStamp = 0;
        }
    }
    if (WaitedTooLong(kThirtySecondTicks)) {
        if (IsNeedWait()) {
            RVPTrace("Wait data time out over 30 seconds!session id = %d");
            // Gives up on the awaited session, so the next step can go on without it. Missing
            // data, by contrast, is waited for without limit.
            m_ctrl->SetWaitSession(0);
        } else {
            RVPTrace("Buffer data time out over 30 seconds!");
        }
    }
}

void CRVPPSEApp::StepPlaying() {
    if (!m_ctrl || !m_sessions)
        return;
    if (m_statusTicks % kPlayTimeEvery == 0 && m_statusTicks != 0)
        m_ctrl->NotifyHostPlayTime(m_playTime);
    const DWORD L = GetRecordLength();
    // Once the play time has passed the record length it stays there, and neither sessions nor
    // requests move on.
    if (m_playTime > L)
        return;
    const DWORD now = Now();
    // The play time follows the clock, not the number of ticks, so late ticks do not slow
    // playback: 1000 with 25 ms gone gives 1025. The unsigned difference stays right when the
    // clock wraps. A stamp of 0 means play has just begun, and the time starts at 0.
    m_playTime = m_playStamp != 0 ? m_playTime + (now - m_playStamp) : 0;
    m_playStamp = now;
    if (m_statusTicks % kPlayRequestEvery == 0 && m_statusTicks != 0 && m_playTime < m_bufferedEnd)
        NotifyAllRequestData(m_playTime + kRequestStep, std::min<DWORD>(m_playTime + kPlayRequestSpan, m_bufferedEnd),
                             0);
    MoveSessionsToPlayTime();
    CheckNeedBufferOrWait();
}

void CRVPPSEApp::StepPaused() {
    if (m_ctrl && m_statusTicks % kPlayTimeEvery == 0 && m_statusTicks != 0)
        m_ctrl->NotifyHostPlayTime(m_playTime);
}

// Needs m_ctrl. Types in kPlayedTypes always count as ready; the others need the flag that
// ClearWaits took away when the skip began.
bool CRVPPSEApp::AreAllSessionsReady(DWORD& readyCount) const {
    readyCount = 0;
    bool all = true;
    m_ctrl->ForEachSession([&](CCSessionEntry& entry) {
        if (IsOneOf(entry.sessionType, kPlayedTypes) || entry.ready)
            ++readyCount;
        else
            all = false;
    });
    return all;
}

void CRVPPSEApp::StepSkipping() {
    if (!m_ctrl || !m_sessions)
        return;
    MoveSessionsToPlayTime();
    DWORD ready = 0;
    if (AreAllSessionsReady(ready)) {
        ReportSessionPercent(m_ctrl->SessionCount());
        FinishSkip();
        return;
    }
    if (m_statusTicks % kProgressEvery == 0)
        ReportSessionPercent(ready);
    if (WaitedTooLong(kThirtySecondTicks)) {
        RVPTrace("Skip : Buffer data time out over 30 seconds!");
        FinishSkip();
    }
}

// If a pause came during the skip, the engine goes through kPlaying so that Pause takes effect.
// Otherwise it rests in kPaused and tells the host it is ready; a Play or Resume command then
// starts playback.
void CRVPPSEApp::FinishSkip() {
    if (m_lastCommand == RVP_CMD_PAUSE) {
        SetStatus(kPlaying);
        Pause(m_playTime);
    } else {
        SetStatus(kPaused);
        m_ctrl->NotifyHostEvent(RVP_EVENT_READY, 0);
    }
}

int CRVPPSEApp::HandlePlayCmd(DWORD command, DWORD playTime) {
    RVPTrace("CRVPPSEApp::HandlePlayCmd, command = %d, playtime = %d");
    switch (command) {
    case RVP_CMD_PLAY: Play(); break;
    case RVP_CMD_PAUSE: Pause(playTime); break;
    case RVP_CMD_RESUME: Resume(playTime); break;
    case RVP_CMD_STOP: Stop(); break;
    case RVP_CMD_SKIP: Skip(playTime); break;
    case RVP_CMD_CLOSE: ClosePlay(); break;
    default: break;
    }
    // Recorded even when the status made the command a no-op. StepBuffering and FinishSkip rely on
    // this to carry out a pause that came too early.
    m_lastCommand = command;
    return 1;
}

void CRVPPSEApp::Play() {
    if (m_status == kReady || m_status == kBuffering || m_status == kStopped) {
        SetStatus(kPlaying);
        m_playTime = 0;
        const bool fromIndex = m_playRange && m_playRange->HasRangeStart();
        // With a range start from the index, neither the buffer test nor the first request is made
        // here.
        if (!fromIndex && !CheckNeedBufferOrWait())
            NotifyAllRequestData(m_playTime, m_playTime + kPlayRequestSpan, 0);
        // Overrides the stamp set by SetStatus, so the first playing step sets the play time to 0
        // and starts the clock there.
        m_playStamp = 0;
        m_statusTicks = 0;
    } else if (m_status == kPaused) {
        RVPTrace("Skip to play Status, play time = %d, play start tiem = %d");
        SetStatus(kPlaying);
    }
}

void CRVPPSEApp::Pause(DWORD time) {
    if (m_status != kPlaying)
        return;
    SetStatus(kPaused);
    m_statusTicks = 0;
    m_playTime = time;
}

void CRVPPSEApp::Resume(DWORD time) {
    if (m_status != kPaused)
        return;
    SetStatus(kPlaying);
    m_statusTicks = 0;
    // SetStatus has just stamped the clock, so playback goes on from this time and the length of
    // the pause is not counted.
    m_playTime = time;
}

void CRVPPSEApp::Stop() {
    if (m_status < kBuffering || m_status > kSkipping)
        return;
    SetStatus(kStopped);
    ClearWaits();
}

void CRVPPSEApp::Skip(DWORD time) {
    if (m_status < kBuffering || m_status > kSkipping)
        return;
    // The status is set before the request because NotifyAllRequestData uses the given start only
    // in kSkipping. ClearWaits also has to run first, or it would wipe the waits of the new
    // requests.
    SetStatus(kSkipping);
    m_playTime = time;
    ClearWaits();
    NotifyAllRequestData(m_playTime, m_playTime + kSkipRequestSpan, 0);
}

void CRVPPSEApp::ClearWaits() {
    if (m_ctrl) {
        m_ctrl->ForEachSession([](CCSessionEntry& entry) { entry.ready = 0; });
        m_ctrl->SetWaitSession(0);
    }
    if (m_sessions)
        m_sessions->ClearWaits();
    if (m_reqMgr)
        m_reqMgr->ClearWait();
    if (m_parser)
        m_parser->ClearWait();
}

void CRVPPSEApp::ClosePlay() {
    // Does nothing in kClosed or kIdle, so a second close is harmless.
    if (!m_ctrl || !m_sessions || m_status < kConnecting || m_status > kFailed)
        return;
    ClearWaits();
    ResetFields();
    m_sessions->Reset();
    if (m_reqMgr)
        m_reqMgr->Reset();
    if (m_sccMgr) {
        m_sccMgr->LeaveRVPProvider(0);
        // Done after leaving, so that data queued up to that moment is dropped too.
        m_sccMgr->DropQueuedData();
    }
    if (m_parser)
        m_parser->Reset();
}

// Sets the status directly instead of through SetStatus, so that the previous status is kClosed as
// well. The record times, token time and run mode keep their values.
void CRVPPSEApp::ResetFields() {
    m_timer.Stop();
    if (m_playRange)
        m_playRange->Reset();
    m_openMode = 0;
    m_earliestTime = m_latestTime = 0;
    m_bufferedEnd = 0;
    m_playTime = 0;
    m_status = kClosed;
    m_tickCounter = 0;
    m_playStamp = 0;
    m_statusTicks = 0;
    m_timeoutCounter = 0;
    m_downloadWait = 0;
    m_inTick = false;
    m_downloadComplete = false;
    m_lastCommand = 0;
    m_prevStatus = kClosed;
    m_initDataSent = false;
}

// Without a control only the two status fields change; the entry work below is skipped.
void CRVPPSEApp::SetStatus(BYTE status) {
    m_prevStatus = m_status;
    m_status = status;
    if (!m_ctrl)
        return;
    switch (status) {
    case kJoined:
        m_timeoutCounter = 0;
        m_ctrl->NotifyHostStatus(RVP_STATUS_JOINED);
        m_ctrl->NotifyHostEvent(RVP_EVENT_JOINED, 0);
        break;
    case kLoaded:
        m_timeoutCounter = 0;
        m_initDataSent = false;
        break;
    case kReady:
        m_timeoutCounter = 0;
        if (m_openMode == 1)
            m_bufferedEnd = GetRecordLength();
        m_playTime = 0;
        break;
    case kBuffering:
        // Only time that was being played counts; a stamp of 0 means none was.
        if (m_prevStatus == kPlaying && m_playStamp != 0)
            m_playTime += Now() - m_playStamp;
        break;
    case kPlaying:
        m_timeoutCounter = 0;
        // Restarts the clock on entry, so time spent buffering or paused is not added to the play
        // time.
        m_playStamp = Now();
        break;
    case kFailed:
        m_ctrl->NotifyHostStatus(RVP_STATUS_FAILED);
        break;
    default:
        break;
    }
}

bool CRVPPSEApp::MapProviderCode(DWORD code, DWORD& mapped) {
    for (const CodeRange& range : kCodeMap) {
        if (code >= range.first && code <= range.last) {
            mapped = static_cast<DWORD>(static_cast<LONG>(code) + range.shift);
            return true;
        }
    }
    return false;
}

void CRVPPSEApp::QueueProviderEvent(DWORD code) {
    if (!m_ctrl)
        return;
    DWORD mapped = 0;
    // Codes outside the map are dropped here, before the lock is taken. The tests below use the
    // provider's own code, not the mapped one.
    if (!MapProviderCode(code, mapped))
        return;
    if (code == 0)
        RVPTrace("Network reconnected, m_dwConfDownloadTime = %d, m_dwCurPlayTime = %d");
    else if (code == 65002)
        RVPTrace("Error! network reconnecting..., m_dwConfDownloadTime = %d, m_dwCurPlayTime = %d");
    ORVMutexLock lock(m_eventLock);
    m_events.push_back(mapped);
}

void CRVPPSEApp::ProcessEventQueue() {
    // The host may queue events while it is told of these; they wait for the next tick.
    std::vector<DWORD> events;
    {
        ORVMutexLock lock(m_eventLock);
        events.swap(m_events);
    }
    for (DWORD code : events) {
        if (code == kEventJoined) {
            SetStatus(kJoined);
            if (m_reqMgr)
                m_reqMgr->Rejoin();
        } else if (code == kEventLeft) {
            SetStatus(kFailed);
        } else {
            // A failing code changes the status first and is then still passed to the host; the
            // joined and left codes are not passed on this way.
            if (IsOneOf(code, kFailingCodes))
                SetStatus(kFailed);
            if (m_ctrl)
                m_ctrl->NotifyProviderStatus(code);
        }
    }
}

int CRVPPSEApp::RaiseRecordEndTime(DWORD time) {
    if (time <= m_latestTime)
        return 1;
    // The latest data time takes the full value, while the record end may be capped below. With a
    // range end of 50000 and an earliest time of 1000, a time of 80000 raises the record end to no
    // more than 51000.
    m_latestTime = time;
    if (m_playRange && m_playRange->IsEnabled() && !m_playRange->IsWholeRecording())
        time = std::min(time, m_playRange->GetRangeEnd() + m_earliestTime);
    if (time > m_recordEnd)
        m_recordEnd = time;
    return 0;
}

int CRVPPSEApp::SendDataToCC(DWORD sessionType, DWORD command, DWORD kind, DWORD length, const BYTE* data) {
    return m_ctrl ? m_ctrl->SendDataToCC(sessionType, command, kind, length, data) : -1;
}

void CRVPPSEApp::NotifyBufferEnd(DWORD sessionType) {
    RVPTrace("In skip, notify buffer end,session id = %d");
    SendDataToCC(sessionType, RVP_DATA_BUFFER_END, RVP_PDU_RAW, 0, nullptr);
}

// Goes to every session whatever its type. The item keeps ownership of the data, which is lent for
// the length of the call.
void CRVPPSEApp::SendUserDataToAll(const UserDataItem& item) {
    if (!m_ctrl)
        return;
    m_ctrl->ForEachSession([&](CCSessionEntry& entry) {
        SendDataToCC(entry.sessionType, RVP_DATA_LOADED, item.pduKind, item.length, item.data.get());
    });
}

void CRVPPSEApp::RaiseBufferedEnd(DWORD sessionType, DWORD time) {
    if (CCSessionEntry* entry = m_ctrl ? m_ctrl->FindSession(sessionType) : nullptr) {
        // The end only moves forward, so a late or repeated report of an earlier time has no
        // effect.
        if (time > entry->bufferedEnd)
            entry->bufferedEnd = time;
    }
}

DWORD CRVPPSEApp::GetBufferedEnd(DWORD sessionType) {
    CCSessionEntry* entry = m_ctrl ? m_ctrl->FindSession(sessionType) : nullptr;
    return entry ? static_cast<DWORD>(entry->bufferedEnd) : 0;
}

// During a skip, a request that brought data has its end recorded in the session table instead of
// being announced now. In the other cases, including the two cache sessions and empty requests, a
// known session is told of the buffer end at once.
void CRVPPSEApp::OnSkipRequestEnd(DWORD sessionType, DWORD length) {
    if (m_status == kSkipping && sessionType != CRVPPSECtrl::kCacheSession && sessionType != CRVPPSECtrl::kCacheWireSession && length != 0) {
        RVPTrace("In skip, Set skip request end,session id = %d");
        if (m_sessions)
            m_sessions->SetSkipEnd(sessionType);
        return;
    }
    RVPTrace("In skip, CC request data end,session id = %d");
    if (m_ctrl && m_ctrl->FindSession(sessionType))
        NotifyBufferEnd(sessionType);
}

void CRVPPSEApp::GetDataTimes(DWORD& earliest, DWORD& latest) {
    earliest = m_earliestTime;
    latest = m_latestTime;
}

bool CRVPPSEApp::GetPlayWindow(DWORD& start, DWORD& end) {
    if (!m_playRange)
        return false;
    start = m_recordStart;
    end = m_recordEnd;
    return true;
}

// Without a play range no type is held back.
bool CRVPPSEApp::IsTypePlayable(DWORD sessionType) { return !m_playRange || m_playRange->IsTypePlayable(sessionType); }

bool CRVPPSEApp::SessionHoldsData(DWORD sessionType) {
    SessionDataQueue* queue = m_sessions ? m_sessions->Find(sessionType) : nullptr;
    return queue && !queue->IsEmpty();
}

void CRVPPSEApp::ReplaySessionTimes(DWORD sessionType, const std::function<void(DWORD)>& visit) {
    if (SessionDataQueue* queue = m_sessions ? m_sessions->Find(sessionType) : nullptr)
        queue->CopyTimes(visit);
}

// True means only that the manager was asked; if it stored no new answer, the caller gets the
// token time held before.
bool CRVPPSEApp::QueryTokenTime(DWORD& tokenTime) {
    if (!m_sccMgr)
        return false;
    // The provider manager stores its answer as the engine's token time.
    m_sccMgr->QueryTokenTime();
    tokenTime = m_tokenTime;
    return true;
}

void CRVPPSEApp::OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) {
    if (m_ctrl)
        m_ctrl->NotifyHostInfo(category, kind, length, data);
}

void CRVPPSEApp::SendToSession(DWORD sessionType, DWORD command, DWORD kind, const BYTE* data, DWORD length) {
    SendDataToCC(sessionType, command, kind, length, data);
}

// Session id 99 shares the queue of type 6; other ids are used as they are.
void CRVPPSEApp::QueueForSession(DWORD sessionId, DWORD timeStamp, DWORD kind, const BYTE* data, DWORD length) {
    if (m_sessions)
        m_sessions->AddItem(UserDataItem::Make(sessionId == 99 ? 6 : sessionId, timeStamp, kind, 0, data, length));
}
