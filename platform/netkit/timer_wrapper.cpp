/*
 * Runs sink callbacks from an asio steady timer on the reactor's context. Schedule drops an
 * earlier State, fills a new one and hands it to Arm, whose completion handler counts down,
 * re-arms or lets the state go, and then calls the sink. The wrapper owns the State and a pending
 * wait holds just a weak pointer, so cancelling or destroying the wrapper leaves a late handler
 * nothing to act on.
 */
#include "timer_wrapper.h"

#include <asio/steady_timer.hpp>

#include <chrono>

#include "netkit/reactor.h"
#include "netkit/result_codes.h"
#include "netkit/time_value.h"

struct CCmTimerWrapperID::State {
    explicit State(asio::io_context& context) : timer(context) {}
    asio::steady_timer timer;
    CCmTimerWrapperID* owner = nullptr;
    CCmTimerWrapperIDSink* sink = nullptr;
    std::chrono::microseconds interval{0};
    DWORD remaining = 0;  // 0: repeat until cancelled
};

int CCmTimerWrapperID::Schedule(CCmTimerWrapperIDSink* sink, const CCmTimeValue& interval, DWORD count) {
    // A zero interval is accepted with a count but refused with count 0, which would fire without
    // pause.
    if (!sink || interval < CCmTimeValue() || (count == 0 && interval == CCmTimeValue()))
        return CM_ERROR_INVALID_ARG;
    Cancel();
    auto state = std::make_shared<State>(CCmReactor::Instance().GetContext());
    state->owner = this;
    state->sink = sink;
    state->interval = std::chrono::seconds(interval.GetSec()) + std::chrono::microseconds(interval.GetUsec());
    state->remaining = count;
    m_state = state;
    Arm(state);
    return CM_OK;
}

CCmTimeValue CCmTimerWrapperID::GetInterval() const {
    if (!m_state)
        return CCmTimeValue();
    const auto micro = m_state->interval.count();
    return CCmTimeValue(static_cast<LONG>(micro / CCmTimeValue::kUsecPerSec),
                        static_cast<LONG>(micro % CCmTimeValue::kUsecPerSec));
}

int CCmTimerWrapperID::Cancel() {
    if (m_state) {
        m_state->timer.cancel();
        m_state->owner = nullptr;
        m_state.reset();
    }
    return CM_OK;
}

void CCmTimerWrapperID::Arm(const std::shared_ptr<State>& state) {
    state->timer.expires_after(state->interval);
    state->timer.async_wait([weak = std::weak_ptr<State>(state)](const asio::error_code& error) {
        auto state = weak.lock();
        if (error || !state || !state->owner)
            return;
        CCmTimerWrapperID* owner = state->owner;
        // Count 3 fires at 3, 2 and 1 and is let go at the third expiry. Re-arming or letting go
        // comes before OnTimer so that the sink may cancel, reschedule or destroy the timer there;
        // owner is not touched afterwards.
        if (state->remaining != 0 && --state->remaining == 0)
            owner->m_state.reset();  // the last expiry: the timer is free for a new schedule
        else
            Arm(state);
        state->sink->OnTimer(owner);
    });
}
