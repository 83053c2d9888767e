/*
 * Creates TCP and UDP connectors and acceptors through one shared manager. Both methods clear the
 * out pointer, choose the class by type and take the caller's reference last, so a failure leaves
 * null.
 */
#include "connection_manager.h"

#include <new>

#include "netkit/result_codes.h"
#include "netkit/tcp_transport.h"
#include "netkit/udp_transport.h"

CCmConnectionManager* CCmConnectionManager::Instance() {
    static CCmConnectionManager manager;
    return &manager;
}

int CCmConnectionManager::CreateConnectionClient(DWORD type, ICmConnector*& connector) {
    connector = nullptr;
    // Only the low 16 bits choose: 0x10001 still makes a TCP connector, while 3 is refused.
    switch (type & 0xFFFF) {
    case CTYPE_TCP:
        connector = new (std::nothrow) CCmConnectorTcp;
        break;
    case CTYPE_UDP:
        connector = new (std::nothrow) CCmConnectorUdp;
        break;
    default:
        return CM_ERROR_INVALID_ARG;
    }
    if (!connector)
        return CM_ERROR_OUT_OF_MEMORY;
    connector->AddReference();
    return CM_OK;
}

int CCmConnectionManager::CreateConnectionServer(DWORD type, ICmAcceptor*& acceptor) {
    acceptor = nullptr;
    switch (type & 0xFFFF) {
    case CTYPE_TCP:
        acceptor = new (std::nothrow) CCmAcceptorTcp;
        break;
    case CTYPE_UDP:
        acceptor = new (std::nothrow) CCmAcceptorUdp;
        break;
    default:
        return CM_ERROR_INVALID_ARG;
    }
    if (!acceptor)
        return CM_ERROR_OUT_OF_MEMORY;
    acceptor->AddReference();
    return CM_OK;
}
