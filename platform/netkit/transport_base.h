// Shared plumbing of the framework's transports: reference counting and option plumbing.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <system_error>

#include "netkit/reference_control.h"
#include "netkit/transport.h"

class CCmMessageBlock;

// Joins the interface's reference operations to the counted-object base.
template <class Interface>
class CCmCounted : public Interface, public CCmReferenceControlSingleThread {
public:
    DWORD AddReference() override { return CCmReferenceControlSingleThread::AddReference(); }
    DWORD ReleaseReference() override { return CCmReferenceControlSingleThread::ReleaseReference(); }
};

// The unread bytes of a chain, which is then read to its end.
std::string TakeChainedBytes(CCmMessageBlock& data);

// Stops an acceptor's shared state: no more indications, the socket closed, the state let go
// (pending operations keep it until they end).
template <class State, class Socket>
void StopAcceptorState(std::shared_ptr<State>& state, Socket* socket) {
    if (!state)
        return;
    state->owner = nullptr;
    state->sink = nullptr;
    std::error_code ignored;
    socket->close(ignored);
    state.reset();
}
