// One streaming session for a fuzz target's life, driven on the target's own thread
// (the reactor does not run: timers the session sets never fire).
#pragma once

#include "session.h"
#include "streaming_session.h"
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
