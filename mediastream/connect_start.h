// Starting an asynchronous connection of the framework's connectors.
#pragma once

#include <windows.h>

#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/transport.h"

class CCmConnectionManager;

// Cancels and drops `connector`'s earlier connect, makes a new connector of `type`, sets `peer`
// to `address`:`port` and starts connecting it with `sink`. The connection manager's result:
// on failure nothing was started.
int StartConnect(CCmConnectionManager* manager, DWORD type, CCmComAutoPtr<ICmConnector>& connector,
                 CCmInetAddr& peer, ICmAcceptorConnectorSink* sink, const char* address, WORD port);
