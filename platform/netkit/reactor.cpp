/*
 * Runs queued handlers on whichever thread calls Run, through one process-wide asio context.
 */
#include "reactor.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

CCmReactor& CCmReactor::Instance() {
    static CCmReactor reactor;
    return reactor;
}

void CCmReactor::Run() {
    // A stopped context would make run return at once, so it is restarted first; the work guard
    // then keeps run waiting while no handler is pending.
    m_context.restart();
    auto work = asio::make_work_guard(m_context);
    m_context.run();
}

void CCmReactor::Stop() { m_context.stop(); }

void CCmReactor::Post(std::function<void()> handler) { asio::post(m_context, std::move(handler)); }
