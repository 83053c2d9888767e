/*
 * Measures delay, jitter and loss by pinging through a sink on a periodic timer. A tick first
 * hands over the report when the sequence is a multiple of six, then books the previous ping as
 * lost if no echo came, and sends the next one. Echoes enter through OnReceive and update the same
 * figures as the loss path, and the sequence modulo six decides when those start over. Init must
 * come before Start, since a tick without records only traces a warning.
 */
#include "prober.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "module_services.h"

namespace {

// Set at load, cleared by every tick of any prober: the first tick never reports.
bool g_proberFirstTick = true;

// The ping timer runs on the thread that joined, among its messages, as the session's
// callbacks do. Its table is plain data: it outlives every object at process exit, when a
// control still joined may stop its timer.
struct ProberTimerEntry {
    // Zero marks a free entry.
    UINT_PTR id = 0;
    CCmTimerWrapperIDSink* sink = nullptr;
};
ProberTimerEntry s_entries[16];
// Set when the process ends (or this module is unloaded): the joining thread's timers and
// message queue are gone by the time a control still joined stops its prober.
bool s_proberTimersGone = false;
void ProberTimersGone() { s_proberTimersGone = true; }

class ProberThreadTimer final : public Prober::ITimer {
public:
    ~ProberThreadTimer() override { Cancel(); }
    int Schedule(CCmTimerWrapperIDSink* sink, DWORD seconds) override {
        Cancel();
        static const bool registered = std::atexit(&ProberTimersGone) == 0;
        (void)registered;
        for (Entry& entry : s_entries) {
            if (entry.id != 0)
                continue;
            // Without a window SetTimer picks the id itself and ticks arrive through this thread's
            // message loop; an interval of 10 becomes 10000 ms.
            const UINT_PTR id = SetTimer(nullptr, 0, seconds * 1000, &ProberThreadTimer::Proc);
            if (id == 0)
                return -1;
            entry = Entry{id, sink};
            m_id = id;
            return 0;
        }
        return -1;
    }
    void Cancel() override {
        if (m_id == 0)
            return;
        if (!s_proberTimersGone)
            KillTimer(nullptr, m_id);
        // KillTimer leaves a WM_TIMER that is already queued in place; with the entry cleared,
        // Proc finds no match and drops it.
        for (Entry& entry : s_entries) {
            if (entry.id == m_id)
                entry = Entry{};
        }
        m_id = 0;
    }

private:
    using Entry = ProberTimerEntry;

    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
        for (const Entry& entry : s_entries) {
            if (entry.id == id && entry.sink) {
                entry.sink->OnTimer(nullptr);
                // Leave at once: the sink may cancel or reschedule its timer within the call and
                // so change the table under the loop.
                return;
            }
        }
    }

    UINT_PTR m_id = 0;
};

// Holds across the 32-bit wrap of the clock: 5 against 0xFFFFFFFB gives 10, and 100 against 130
// gives 30. Widening to 64 bits lets the most negative difference be negated without overflow.
DWORD ProberAbsDiff(DWORD a, DWORD b) {
    const auto difference = static_cast<int32_t>(a - b);
    return difference < 0 ? static_cast<DWORD>(-static_cast<int64_t>(difference)) : static_cast<DWORD>(difference);
}

// Weighted toward history and truncated: 100 with a sample of 150 gives 110, while 10 with a
// sample of 11 stays 10.
DWORD ProberAverage(DWORD average, DWORD sample) {
    return static_cast<DWORD>(0.8 * average + 0.2 * sample);
}

}  // namespace

// m_ownTimer is declared before m_timer and so is built first, which m_timer's initialiser needs.
Prober::Prober() : m_ownTimer(std::make_unique<ProberThreadTimer>()), m_timer(m_ownTimer.get()) {}

Prober::~Prober() { Release(); }

void Prober::ResetFirstTickForTest() { g_proberFirstTick = true; }

DWORD Prober::NowMs() const {
    if (m_clock)
        return m_clock();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int Prober::Init(IAudioJitterProberSink* sink, DWORD identity1, BYTE type, DWORD identity2, DWORD identity3,
                 const CCmString& name, DWORD interval, DWORD pingsPerReport) {
    if (m_pingInfo || m_jitterInfo) {
        FormatTraceMessage(kTraceInfo, "prober::init error:m_pJitterInfo=%d,m_pPingInfo=%d", m_jitterInfo != nullptr,
                           m_pingInfo != nullptr);
        m_pingInfo.reset();
        m_jitterInfo.reset();
    }
    m_pingInfo = std::make_unique<PingInfo>();
    m_pingInfo->type = type;
    m_pingInfo->senderId1 = identity1;
    // The ping carries the first and third identities; the second goes only into the report.
    m_pingInfo->senderId2 = identity3;
    m_jitterInfo = std::make_unique<JitterInfo>();
    m_jitterInfo->type = type;
    m_jitterInfo->identity[0] = identity1;
    m_jitterInfo->identity[1] = identity2;
    m_jitterInfo->identity[2] = identity3;
    m_jitterInfo->name = name;
    m_sink = sink;
    m_interval = interval;
    m_pingsPerReport = static_cast<LONG>(pingsPerReport);
    // No ping is outstanding yet, so the first Ping must not count a loss.
    m_answered = 1;
    return 1;
}

int Prober::Start() {
    if (!m_scheduled && m_timer)
        m_timer->Schedule(this, m_interval);
    m_scheduled = 1;
    return 1;
}

void Prober::CancelTimer() {
    if (m_scheduled && m_timer)
        m_timer->Cancel();
    m_scheduled = 0;
}

void Prober::Release() {
    CancelTimer();
    m_pingInfo.reset();
    m_jitterInfo.reset();
}

void Prober::OnTimer(CCmTimerWrapperID*) {
    if (!m_pingInfo) {
        FormatTraceMessage(kTraceWarning, "OnTimer::m_pPingInfo==0");
        return;
    }
    // A fresh record's sequence 0 also passes the due test, so without this flag the first tick
    // would report figures with no samples behind them.
    const bool first = g_proberFirstTick;
    g_proberFirstTick = false;
    // Must precede Ping, which raises the sequence: with 6 sent, this tick reports and then sends
    // 7.
    if (!first && IsReportDue())
        Report();
    Ping();
}

int Prober::Ping() {
    if (!m_sink || !m_pingInfo || !m_jitterInfo) {
        FormatTraceMessage(kTraceError,
                           "Prober::Ping error,m_pAudioJitterProberSink=%d,m_pPingInfo=%d,m_pJitterInfo=%d",
                           m_sink != nullptr, m_pingInfo != nullptr, m_jitterInfo != nullptr);
        return 0;
    }
    // Judges the previous ping, so it has to run before the sequence moves on.
    if (!m_answered) {
        ++m_jitterInfo->lost;
        CalculateLost();
    }
    m_pingInfo->sendTime = NowMs();
    ++m_pingInfo->sequence;
    // Unanswered before it leaves: an echo may come back within the send.
    m_answered = 0;
    m_sink->Ping(m_pingInfo.get());
    return 1;
}

// Only the echo of the current ping counts: same sequence and the same sender's identity,
// so that another participant's ping of the same number is not taken for it.
int Prober::OnReceive(const PingInfo* echoed) {
    if (!echoed || !m_pingInfo || !m_jitterInfo || echoed->sequence != m_pingInfo->sequence ||
        echoed->senderId1 != m_pingInfo->senderId1 || echoed->senderId2 != m_pingInfo->senderId2 ||
        echoed->type != m_pingInfo->type || m_answered)
        return 1;
    // Closes the ping to a duplicate echo; one that arrives after the next ping already fails on
    // the sequence.
    m_answered = 1;
    Calculate(*echoed);
    return 0;
}

// The delay average is updated first, and the jitter sample is the distance to that new average.
// Round trips of 100, 150 and 120 ms give delay averages of 100, 110 and 112, jitter samples of 40
// and 8, and an average jitter of 33.
void Prober::Calculate(const PingInfo& echoed) {
    JitterInfo& j = *m_jitterInfo;
    const DWORD r = echoed.sequence % kReportEvery;
    const DWORD rtt = ProberAbsDiff(NowMs(), echoed.sendTime);
    // Assigned rather than compared, because Report leaves zeros and a minimum taken against 0
    // would stay 0.
    if (r == 1) {
        j.maxDelay = j.minDelay = j.avgDelay = rtt;
        j.maxCpu = j.minCpu = j.avgCpu = 0;
        return;
    }
    j.maxDelay = std::max(j.maxDelay, rtt);
    j.minDelay = std::min(j.minDelay, rtt);
    j.avgDelay = ProberAverage(j.avgDelay, rtt);
    const DWORD sample = ProberAbsDiff(rtt, j.avgDelay);
    if (r == 2) {
        j.maxJitter = j.minJitter = j.avgJitter = sample;
        return;
    }
    j.maxJitter = std::max(j.maxJitter, sample);
    j.minJitter = std::min(j.minJitter, sample);
    j.avgJitter = ProberAverage(j.avgJitter, sample);
}

// Follows Calculate, but the penalty serves as both the delay and the jitter sample. One loss
// after an average delay of 100 makes it 2080.
void Prober::CalculateLost() {
    JitterInfo& j = *m_jitterInfo;
    const DWORD r = m_pingInfo->sequence % kReportEvery;
    if (r == 1) {
        j.maxDelay = j.minDelay = j.avgDelay = kLostPenalty;
        j.maxCpu = j.minCpu = j.avgCpu = 0;
        return;
    }
    j.maxDelay = std::max(j.maxDelay, kLostPenalty);
    j.minDelay = std::min(j.minDelay, kLostPenalty);
    j.avgDelay = ProberAverage(j.avgDelay, kLostPenalty);
    if (r == 2) {
        j.maxJitter = j.minJitter = j.avgJitter = kLostPenalty;
        return;
    }
    j.maxJitter = std::max(j.maxJitter, kLostPenalty);
    j.minJitter = std::min(j.minJitter, kLostPenalty);
    j.avgJitter = ProberAverage(j.avgJitter, kLostPenalty);
}

int Prober::Report() {
    if (!m_sink || !m_jitterInfo) {
        FormatTraceMessage(kTraceError, "Prober::Report error,m_pAudioJitterProberSink=%d,m_pJitterInfo=%d",
                           m_sink != nullptr, m_jitterInfo != nullptr);
        return 0;
    }
    JitterInfo& j = *m_jitterInfo;
    j.total = kReportEvery;
    FormatTraceMessage(kTraceInfo,
                       "prober:Report,total =%u,lost=%u,avgjitter=%u,minjitter=%u,maxjitter=%u,avgdelay=%u,"
                       "minDelay=%u,maxdelay=%u,avgcpu=%u%%,mincpu=%u%%,maxcpu=%u%%",
                       j.total, j.lost, j.avgJitter, j.minJitter, j.maxJitter, j.avgDelay, j.minDelay, j.maxDelay,
                       j.avgCpu, j.minCpu, j.maxCpu);
    // The sink gets the live record, whose figures are zeroed once the call returns, so it must
    // take what it needs within the call. Identity, type and name stay for the next report.
    m_sink->Report(&j);
    for (DWORD* figure : {&j.total, &j.lost, &j.maxJitter, &j.minJitter, &j.avgJitter, &j.maxDelay, &j.minDelay,
                          &j.avgDelay, &j.maxCpu, &j.minCpu, &j.avgCpu})
        *figure = 0;
    return 1;
}
