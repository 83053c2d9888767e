// Shared plumbing of the framework's transports: reference counting and option plumbing.
#pragma once

#include <windows.h>

#include <string>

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
