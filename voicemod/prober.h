// The network prober: a ping through the session every interval, round-trip delay and
// jitter from the echoes, losses from the pings left unanswered, and a report every
// sixth ping.
#pragma once

#include <windows.h>

#include <memory>

#include "netkit/cm_string.h"
#include "netkit/timer_wrapper.h"
#include "probe_records.h"

class IAudioJitterProberSink {
public:
    virtual int Ping(PingInfo* ping) = 0;
    virtual int Report(JitterInfo* report) = 0;

protected:
    ~IAudioJitterProberSink() = default;
};

class Prober final : public CCmTimerWrapperIDSink {
public:
    using ClockFn = DWORD (*)();
    // The periodic timer the prober runs on; by default a timer of the joining thread.
    class ITimer {
    public:
        virtual ~ITimer() = default;
        virtual int Schedule(CCmTimerWrapperIDSink* sink, DWORD seconds) = 0;
        virtual void Cancel() = 0;
    };

    static constexpr DWORD kReportEvery = 6;
    static constexpr DWORD kLostPenalty = 10000;

    Prober();
    ~Prober() override;
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    int Init(IAudioJitterProberSink* sink, DWORD identity1, BYTE type, DWORD identity2, DWORD identity3,
             const CCmString& name, DWORD interval, DWORD pingsPerReport);
    int Start();
    void CancelTimer();
    void Release();
    // 0 when the echo was taken, 1 when it is not the current ping's.
    int OnReceive(const PingInfo* echoed);
    void OnTimer(CCmTimerWrapperID* id) override;
    int Ping();
    int Report();
    DWORD NowMs() const;

    bool IsScheduled() const { return m_scheduled != 0; }
    const PingInfo* GetPingInfo() const { return m_pingInfo.get(); }
    const JitterInfo* GetJitterInfo() const { return m_jitterInfo.get(); }
    void SetClockForTest(ClockFn clock) { m_clock = clock; }
    void SetTimerForTest(ITimer* timer) { m_timer = timer; }
    // The module-wide first-tick flag, set again as at load.
    static void ResetFirstTickForTest();

private:
    bool IsReportDue() const { return m_pingInfo->sequence % kReportEvery == 0; }
    void Calculate(const PingInfo& echoed);
    void CalculateLost();

    std::unique_ptr<PingInfo> m_pingInfo;
    std::unique_ptr<JitterInfo> m_jitterInfo;
    IAudioJitterProberSink* m_sink = nullptr;
    DWORD m_interval = 10;
    std::unique_ptr<ITimer> m_ownTimer;
    ITimer* m_timer = nullptr;
    LONG m_pingsPerReport = 0;
    LONG m_scheduled = 0;
    LONG m_answered = 0;
    ClockFn m_clock = nullptr;
};
