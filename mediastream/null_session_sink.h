// A session sink that takes every callback and does nothing with it.
#pragma once

#include "streaming_session.h"

class NullSessionSink : public IStreamingSessionSink {
public:
    DWORD OnJoinResult(DWORD) override { return 0; }
    DWORD OnLeaveResult(DWORD) override { return 0; }
    DWORD OnSessionEvent(DWORD) override { return 0; }
    DWORD OnMediaData(const char*, DWORD) override { return 0; }
    DWORD OnTransportType(DWORD) override { return 0; }
};
