// Synchronised time and clock stamps.
#include "clock_sync.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "../model/log.h"
#include "comm.h"
#include "share_buffer.h"

namespace {

// Estimates a clock offset from samples and applies it to the system time used in message stamps.
// Starting creates one node and a timer; samples reach the node through AddSample, and the timer
// callback later moves its result into the offset and flag here and deletes it. Stamps carry that
// flag, and a receiver computes a delay only when it is set. The node, the timer and both tick
// counts belong together and are reset together.
PDTimeSource g_source = nullptr;
int64_t g_offset = 0;
bool g_accepted = false;
constexpr int kTicksPerMs = 10000;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int kSampleTarget = 20;
constexpr int kSampleLimit = 100;
constexpr int kSpanSeconds = 2;
constexpr int kTimerMs = 100;
// The waiting ends at the latest this many milliseconds after the start.
constexpr int kWaitLimitMs = 30000;
constexpr size_t kLeastAcceptedSamples = 10;

int g_sampleTarget = kSampleTarget;
CPDClockSync* g_node = nullptr;
UINT_PTR g_timer = 0;
int g_warmUpTicks = 0;
int g_waitingTicks = 0;

// The timer has no window, so it is killed by the id SetTimer returned. Zeroing both counts gives
// the next run its full warm-up.
void StopTimer() {
    if (g_timer) {
        KillTimer(nullptr, g_timer);
        g_timer = 0;
    }
    g_warmUpTicks = 0;
    g_waitingTicks = 0;
}

uint64_t SystemTime() {
    if (g_source) {
        return g_source();
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

void PDSetTimeSource(PDTimeSource source) { g_source = source; }

uint64_t PDGetSyncedTime() {
    // A negative offset works too: the unsigned sum wraps modulo 2^64, which amounts to a
    // subtraction.
    return SystemTime() + static_cast<uint64_t>(g_offset);
}

void PDSetClockOffset(int64_t offset, bool accepted) {
    g_offset = offset;
    g_accepted = accepted;
}

bool PDIsClockAccepted() { return g_accepted; }

DWORD PDWriteClockStamp(CPDUSender& writer) {
    BYTE stamp[kPDClockStampSize];
    stamp[0] = g_accepted ? 1 : 0;
    // Taken once, so that the logged time is the one sent.
    const uint64_t now = PDGetSyncedTime();
    PDPutLE64(stamp + 1, now);
    writer.Write(stamp, sizeof(stamp));
    char line[64];
    std::snprintf(line, sizeof line, "Clock stamp:%d %" PRIX64 "\n", stamp[0], now);
    PDWriteLog(line);
    return kPDClockStampSize;
}

int PDGetStampDelay(BYTE flag, uint64_t sentTime) {
    char line[64];
    std::snprintf(line, sizeof line, "Received clock stamp:%d %" PRIX64 "\n", flag, sentTime);
    PDWriteLog(line);
    if (flag == 0) {
        return 0;
    }
    // The low 32 bits only, as the senders' peers compute it: beyond ~214 s it wraps.
    auto difference = static_cast<int32_t>(static_cast<uint32_t>(PDGetSyncedTime()) -
                                           static_cast<uint32_t>(sentTime));
    // 1,500,000 units of 100 ns make 150 ms. A sender whose clock is ahead gives a negative delay,
    // which becomes 0.
    int delay = difference / kTicksPerMs;
    delay = delay < 0 ? 0 : delay;
    std::snprintf(line, sizeof line, "Command data delay:%d \n", delay);
    PDWriteLog(line);
    return delay;
}

// Covers deletion from outside: without this the timer callback would go on using a deleted node.
CPDClockSync::~CPDClockSync() {
    if (g_node == this) {
        g_node = nullptr;
        StopTimer();
    }
}

void CPDClockSync::Configure(int samples, int seconds) {
    if (samples <= 0 || seconds <= 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_target = samples > kSampleLimit ? kSampleLimit : samples;
    m_span = seconds * kTicksPerSecond;
    m_average = 0;
    m_averaged = false;
    m_reference = 0;
    m_samples.clear();
    m_samples.shrink_to_fit();
}

void CPDClockSync::AddSample(int64_t offset) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.push_back(offset);
    // Makes the next IsAccepted or GetOffset work out the average again.
    m_averaged = false;
}

int CPDClockSync::GetSampleCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_samples.size());
}

int64_t CPDClockSync::GetAverage() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_samples.empty()) {
        return 0;
    }
    int64_t sum = 0;
    for (int64_t sample : m_samples) {
        sum += sample;
    }
    // Integer division drops the fraction towards zero: samples 3 and 4 average to 3.
    m_average = sum / static_cast<int64_t>(m_samples.size());
    char line[64];
    std::snprintf(line, sizeof line, "Clock average:%" PRId64 "\n", m_average);
    PDWriteLog(line);
    m_averaged = true;
    return m_average;
}

bool CPDClockSync::IsAccepted() {
    // Must come before the lock is taken: GetAverage locks the same mutex, which is not recursive.
    if (!m_averaged) {
        GetAverage();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return m_samples.size() >= kLeastAcceptedSamples && std::llabs(m_average - m_reference) <= kTicksPerSecond;
}

int64_t CPDClockSync::GetOffset() {
    if (!m_averaged) {
        GetAverage();
    }
    // With a reference of 0 and twenty samples, an average of 5,000,000 (half a second) is
    // accepted and gives 0; one of 20,000,000 (two seconds) is not accepted and is returned
    // itself.
    return IsAccepted() ? m_reference : m_average;
}

CPDClockSync* PDGetClockSync() { return g_node; }

bool PDStartClockSync(CPDNodeBase* parent) {
    // Reset even when there is no parent and the call fails, so stamps go out unaccepted and
    // uncorrected until a run finishes.
    g_offset = 0;
    g_accepted = false;
    g_sampleTarget = kSampleTarget;
    if (!parent) {
        return false;
    }
    PDWriteLog("Init Clock Sync\n");
    if (g_node) {
        delete g_node;
        g_node = nullptr;
        // With no node left, this call only stops the timer and clears the tick counts.
        PDClockSyncTimer(nullptr, 0, 0, 0);
    }
    g_node = new (std::nothrow) CPDClockSync(parent);
    if (!g_node) {
        return false;
    }
    g_node->Configure(kSampleTarget, kSpanSeconds);
    // With a null window Windows picks the id, and the callback runs only while the calling thread
    // dispatches messages.
    g_timer = SetTimer(nullptr, 0, kTimerMs, PDClockSyncTimer);
    return true;
}

void CALLBACK PDClockSyncTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_node) {
        StopTimer();
        return;
    }
    // Twenty ticks of 100 ms pass here first; samples may already arrive meanwhile.
    if (g_warmUpTicks < g_sampleTarget) {
        ++g_warmUpTicks;
        return;
    }
    ++g_waitingTicks;
    // Too few samples keep it waiting up to tick 280 after the warm-up, (20 + 280) * 100 = 30000;
    // tick 281 goes on with whatever samples there are.
    if (g_node->GetSampleCount() < g_node->GetSampleTarget() &&
        (g_warmUpTicks + g_waitingTicks) * kTimerMs <= kWaitLimitMs) {
        return;
    }
    // Both results must be taken before the node is deleted below.
    g_offset = g_node->GetOffset();
    g_accepted = g_node->IsAccepted();
    char line[64];
    std::snprintf(line, sizeof line, "Server offset:%" PRIX64 "\n", static_cast<uint64_t>(g_offset));
    PDWriteLog(line);
    delete g_node;
    g_node = nullptr;
    StopTimer();
}

bool PDStopClockSync(int flag) {
    if (flag == 0) {
        return false;
    }
    PDWriteLog("Destroy Clock Sync\n");
    // Samples gathered so far are dropped without being turned into an offset. Deleting null is
    // harmless, so no running node is needed.
    delete g_node;
    g_node = nullptr;
    StopTimer();
    return true;
}
