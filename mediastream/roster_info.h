// CMmRosterInfo: one user of a multimedia session.
#pragma once

#include <windows.h>

#include "mm_sid.h"
#include "netkit/cm_string.h"

class CMmRosterInfo {
public:
    // Four 32-bit values, the name's 16-bit length and the 32-bit role around the name.
    static constexpr DWORD kFixedLength = 22;

    CMmRosterInfo() = default;
    // Leaves the user id at its default; SetUserId supplies it afterwards.
    CMmRosterInfo(DWORD nodeId, DWORD ticketUserId, DWORD ticketSiteId, const CCmString& userName, DWORD role)
        : m_nodeId(nodeId), m_ticketUserId(ticketUserId), m_ticketSiteId(ticketSiteId), m_userName(userName),
          m_role(role) {}

    void SetUserId(const CMmSID& id) { m_userId = id; }
    void SetRole(DWORD role) { m_role = role; }
    DWORD GetNodeId() const { return m_nodeId; }
    DWORD GetTicketUserId() const { return m_ticketUserId; }
    DWORD GetTicketSiteId() const { return m_ticketSiteId; }
    const CMmSID& GetUserId() const { return m_userId; }
    // Returns a reference to the member, so it must not be used after this object is gone.
    const CCmString& GetUserNameA() const { return m_userName; }
    DWORD GetRole() const { return m_role; }
    // The name counts by its size in CCmString units, with no terminator: a name of size 5 gives
    // 22 + 5 = 27. A change to the fixed fields must be matched in kFixedLength.
    DWORD GetLength() const { return kFixedLength + static_cast<DWORD>(m_userName.size()); }

private:
    DWORD m_nodeId = 0;
    DWORD m_ticketUserId = 0;
    DWORD m_ticketSiteId = 0;
    CMmSID m_userId;
    CCmString m_userName;
    DWORD m_role = 0;
};
