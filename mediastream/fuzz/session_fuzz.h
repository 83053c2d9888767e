// One streaming session for a fuzz target's life, driven on the target's own thread
// (the reactor does not run: timers the session sets never fire).
#pragma once

#include "session.h"
#include "streaming_session.h"
#include <asio/post.hpp>

#include "netkit/reactor.h"
#include "null_session_sink.h"

inline CSession& FuzzSession() {
    static NullSessionSink sink;
    static CSession* session = [] {
        IStreamingSessionInterface* made = nullptr;
        CreateStreamingSessionInstance(&sink, &made);
        static const char ticket[] = "TK-fuzz";
        made->Initialize(ticket, sizeof ticket - 1, 0, 0, 0, 0, 77, 0);
        return static_cast<CSession*>(made);
    }();
    return *session;
}

// Runs `body` as a handler of the reactor, on this thread, and then whatever it left ready (the
// handlers of timers it cancelled), so that nothing piles up over a long run. Timers still
// scheduled (seconds away) do not fire here.
template <class Body>
void RunOnReactor(Body body) {
    asio::io_context& context = CCmReactor::Instance().GetContext();
    asio::post(context, body);
    context.restart();
    context.poll();
}
