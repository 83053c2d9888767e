/*
 * Replaces an earlier connect by a new one: the old connector is cancelled before the new one is
 * created, addressed and started.
 */
#include "connect_start.h"

#include "netkit/connection_manager.h"
#include "netkit/result_codes.h"

int StartConnect(CCmConnectionManager* manager, DWORD type, CCmComAutoPtr<ICmConnector>& connector,
                 CCmInetAddr& peer, ICmAcceptorConnectorSink* sink, const char* address, WORD port) {
    if (connector) {
        connector->CancelConnect();
        connector = nullptr;
    }
    ICmConnector* made = nullptr;
    const int result = manager->CreateConnectionClient(type, made);
    if (result != CM_OK)
        return result;
    connector = made;
    // The smart pointer keeps the connector alive from here, so the creation reference is given
    // back.
    made->ReleaseReference();
    peer.Set(address, 0);
    peer.SetPortA(port);
    connector->AsycConnect(sink, peer);
    return CM_OK;
}
