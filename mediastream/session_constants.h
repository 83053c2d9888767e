// Values the streaming session shares between its parts.
#pragma once

#include <windows.h>

// How media reaches the session (and how the streaming server is connected).
enum CMRGT_Type : DWORD {
    CMRGT_NONE = 33,
    CMRGT_SSL = 34,
    CMRGT_HTTP = 35,
    CMRGT_TCP = 36,
    CMRGT_UDP = 37,
};

// The session's receive buffer, lent to the RTSP client.
constexpr DWORD kSessionBufferSize = 16384;
