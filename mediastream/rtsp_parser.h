// RtspMsgParser: builds an RTSP message from received bytes, as far as they reach.
#pragma once

#include <windows.h>

class CRtspMessage;

class RtspMsgParser {
public:
    // Parses into `toContinue` or, when null, a new message (one reference for the caller in `out`).
    // `consumed` counts the bytes taken into the message.
    static void PreParse(const char* data, DWORD length, DWORD& consumed, CRtspMessage* toContinue,
                         CRtspMessage*& out);
    // A message of the class that the first token names; null when memory runs out.
    static CRtspMessage* CreateMessage(const char* data, DWORD length);

private:
    static void ParseHeaders(CRtspMessage& message, const char*& p, const char* end);
    static void ParseBody(CRtspMessage& message, const char*& p, const char* end);
};
