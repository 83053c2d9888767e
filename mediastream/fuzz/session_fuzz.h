// One streaming session for a fuzz target's life, driven on the target's own thread
// (the reactor does not run: timers the session sets never fire).
#pragma once

#include "session.h"
#include "streaming_session.h"

class QuietSink : public IStreamingSessionSink {
public:
    DWORD OnJoinResult(DWORD) override { return 0; }
    DWORD OnLeaveResult(DWORD) override { return 0; }
    DWORD OnSessionEvent(DWORD) override { return 0; }
    DWORD OnMediaData(const char*, DWORD) override { return 0; }
    DWORD OnTransportType(DWORD) override { return 0; }
};

inline CSession& FuzzSession() {
    static QuietSink sink;
    static CSession* session = [] {
        IStreamingSessionInterface* made = nullptr;
        CreateStreamingSessionInstance(&sink, &made);
        static const char ticket[] = "TK-fuzz";
        made->Initialize(ticket, sizeof ticket - 1, 0, 0, 0, 0, 77, 0);
        return static_cast<CSession*>(made);
    }();
    return *session;
}
