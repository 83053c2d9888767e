// How a document sends its page commands to the other participants; the sharing view
// implements it (serialises the command in the latest form and queues it as kind 2).
#pragma once

#include <windows.h>

class CPDValueSet;

class IPDStepSender {
public:
    virtual ~IPDStepSender() = default;
    // fields: action, page, document id, target key, step, type.
    virtual void QueuePageCommand(const DWORD fields[6]) = 0;
    // A page's turn to the other participants: the new and the previous rotation.
    virtual void SendPageTurn(DWORD /*documentId*/, int /*page*/, int /*rotation*/, int /*previous*/) {}
    // A remote object to the host node: document id, key, action, the object's values, c.
    virtual void SendObjectPdu(DWORD /*b*/, DWORD /*a*/, BYTE /*action*/, const CPDValueSet* /*set*/, DWORD /*c*/) {}
};
