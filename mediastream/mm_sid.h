// CMmSID: a multimedia session id: 4-bit type, 8-bit server id, 20-bit sequence.
#pragma once

#include <windows.h>

class CMmSID {
public:
    using IType = DWORD;
    static constexpr IType kFirstValidType = 1;
    static constexpr IType kLastValidType = 6;
    static constexpr DWORD kSequenceMask = 0xFFFFF;
    static constexpr DWORD kServerIdMask = 0xFF;

    CMmSID() = default;
    CMmSID(DWORD value) : m_id(value) {}
    // The parts are not masked: an oversized part runs into its neighbour.
    CMmSID(IType type, DWORD serverId, DWORD sequence) : m_id((((type << 8) | serverId) << 20) | sequence) {}

    void SetId(DWORD value) { m_id = value; }
    void Clear() { m_id = 0; }
    IType GetType() const { return m_id >> 28; }
    DWORD GetServerId() const { return (m_id >> 20) & kServerIdMask; }
    DWORD GetSequence() const { return m_id & kSequenceMask; }
    bool IsValid() const { return GetType() >= kFirstValidType && GetType() <= kLastValidType; }
    operator DWORD() const { return m_id; }
    DWORD GetBuffer() const { return m_id; }

    friend bool operator==(const CMmSID& a, const CMmSID& b) { return a.m_id == b.m_id; }
    // Plain numbers compare with the value as they are; without these the conversion
    // both ways would make `sid == 5` ambiguous. `!=` and the reversed forms follow.
    friend bool operator==(const CMmSID& a, int b) { return a.m_id == static_cast<DWORD>(b); }
    friend bool operator==(const CMmSID& a, unsigned int b) { return a.m_id == b; }
    friend bool operator==(const CMmSID& a, unsigned long b) { return static_cast<unsigned long>(a.m_id) == b; }
    friend bool operator<(const CMmSID& a, const CMmSID& b) { return a.m_id < b.m_id; }
    friend bool operator>(const CMmSID& a, const CMmSID& b) { return a.m_id > b.m_id; }

private:
    DWORD m_id = 0;
};
