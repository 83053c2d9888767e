// CCmTimerWrapperID: a one-shot or repeating timer on the reactor.
#pragma once

#include <windows.h>

#include <memory>

class CCmTimeValue;
class CCmTimerWrapperID;

class CCmTimerWrapperIDSink {
public:
    virtual void OnTimer(CCmTimerWrapperID* id) = 0;

protected:
    virtual ~CCmTimerWrapperIDSink() = default;
};

class CCmTimerWrapperID {
public:
    CCmTimerWrapperID() = default;
    ~CCmTimerWrapperID() { Cancel(); }
    CCmTimerWrapperID(const CCmTimerWrapperID&) = delete;
    CCmTimerWrapperID& operator=(const CCmTimerWrapperID&) = delete;

    // Fires `count` times (0: until cancelled) every `interval`; replaces an earlier schedule.
    int Schedule(CCmTimerWrapperIDSink* sink, const CCmTimeValue& interval, DWORD count = 0);
    int Cancel();
    bool IsScheduled() const { return m_state != nullptr; }
    // The interval of the current schedule; zero when none.
    CCmTimeValue GetInterval() const;

private:
    struct State;
    static void Arm(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
