// CCmConnectionManager: makes the framework's connectors and acceptors.
#pragma once

#include <windows.h>

#include "netkit/transport.h"

class CCmConnectionManager {
public:
    // Connection types (the low 16 bits; higher bits are packaging flags, accepted and ignored).
    enum CType : DWORD { CTYPE_TCP = 1, CTYPE_UDP = 2 };
    enum CPriority : DWORD { CPRIORITY_HIGH = 1, CPRIORITY_NORMAL = 2 };

    static CCmConnectionManager* Instance();

    // A new connector with one reference for the caller.
    int CreateConnectionClient(DWORD type, ICmConnector*& connector);
    // A new acceptor with one reference for the caller.
    int CreateConnectionServer(DWORD type, ICmAcceptor*& acceptor);
};
