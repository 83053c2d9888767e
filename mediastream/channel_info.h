// CMmChannelInfo: one channel of a multimedia session.
#pragma once

#include <windows.h>

#include "mm_sid.h"
#include "netkit/cm_string.h"

// Keeps the ids, description and traffic type of one channel together as a plain value. Apart from
// assigning a whole object, only the owner id can be replaced after construction.
class CMmChannelInfo {
public:
    // Three 32-bit ids, the description's 16-bit length and one traffic-type byte.
    static constexpr DWORD kFixedLength = 15;

    CMmChannelInfo() = default;
    CMmChannelInfo(const CMmSID& sessionId, const CMmSID& channelId, const CMmSID& ownerId,
                   const CCmString& description, BYTE trafficType)
        : m_sessionId(sessionId), m_channelId(channelId), m_ownerId(ownerId), m_description(description),
          m_trafficType(trafficType) {}

    const CMmSID& GetSessionId() const { return m_sessionId; }
    const CMmSID& GetChannalId() const { return m_channelId; }
    const CMmSID& GetUserOwnerId() const { return m_ownerId; }
    void SetUserOwnerId(const CMmSID& id) { m_ownerId = id; }
    const CCmString& GetDescription() const { return m_description; }
    BYTE GetTrafficType() const { return m_trafficType; }
    // Computed on each call, so no stored size can disagree with the description. Three 4-byte
    // ids, 2 bytes of length and 1 type byte make 15: an empty description gives 15, one of 10
    // characters gives 25.
    DWORD GetLength() const { return kFixedLength + static_cast<DWORD>(m_description.size()); }

private:
    CMmSID m_sessionId;
    CMmSID m_channelId;
    CMmSID m_ownerId;
    CCmString m_description;
    BYTE m_trafficType = 0;
};
